#pragma once

#include <cstdint>
#include <vector>

#include "FrequencyResponse.h"
#include "ImpulseResponse.h"

namespace response {

// The response of the impulse responses of a pair (ImpulseResponse.h). Divided by
// CheckAmplitude the two spectra differ only by the computation's rounding (the filter's
// and the transforms'), and their largest difference sets the floor. readAtHz: the
// frequencies of the readings. Throws std::invalid_argument unless both impulse responses
// have the same length, 4 or more.
FrequencyResponse Analyse(const ImpulsePair& impulses, int32_t sampleRate,
                          const std::vector<double>& readAtHz);

// Both steps: the impulse responses of run (length samples), then their analysis.
FrequencyResponse Measure(const BlockRun& run, int32_t length, int32_t sampleRate,
                          const std::vector<double>& readAtHz);

}  // namespace response
