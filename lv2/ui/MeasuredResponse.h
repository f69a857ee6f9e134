#pragma once

#include <cstdint>

#include "FrequencyResponse.h"

namespace ui {

// What the window draws for one set of control values: the module's response bin by bin
// (from the response library's analysis, with its floor) and the values the module
// stored after its ranges clamped what the ports asked.
struct MeasuredResponse {
  response::FrequencyResponse spectrum;
  double cutoffHz = 0.0;
  double q = 0.0;
  int32_t order = 0;
  bool muted = false;
  bool bypassed = false;

  // The curve between bins, interpolated linearly; NaN where a neighbouring bin is below
  // the computation's floor (the curve is cut there rather than drawn through noise) or
  // outside 0 Hz to half the rate.
  double MagnitudeAt(double hz) const;
  double PhaseAt(double hz) const;  // degrees, unwrapped
};

}  // namespace ui
