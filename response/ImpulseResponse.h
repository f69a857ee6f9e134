#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace response {

// An impulse amplitude that is not a power of two, so that a filter's rounding errors for
// it differ from those for a unit impulse.
inline constexpr double CheckAmplitude = 3.0;

// Runs a fresh instance of the filter being measured, with the settings being measured,
// over block in place as a single block (a filter that takes a later all-zero block for
// silence would cut the ringing short otherwise). Full scale is 1.
using BlockRun = std::function<void(std::vector<double>& block)>;

// The two impulse responses the analysis compares: to a unit impulse, and to an impulse of
// CheckAmplitude, each from its own run.
struct ImpulsePair {
  std::vector<double> unit;
  std::vector<double> check;
};

// Both impulse responses, length samples each. Throws std::invalid_argument for a length
// below 4 or a run that changes the block's length.
ImpulsePair MeasureImpulses(const BlockRun& run, int32_t length);

}  // namespace response
