#pragma once

#include <cstdint>

#include "../params/PropertyTable.h"

// The longest cascade: one section per two orders of the highest order.
constexpr int32_t MaxSections = MaximumOrder / 2;

// One second-order section: H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2).
// a0 is always 1 and never read; it is kept so the record has the host-visible six fields.
// A new record passes its input unchanged.
struct BiquadCoefficients {
  double b0 = 1.0;
  double b1 = 0.0;
  double b2 = 0.0;
  double a0 = 1.0;
  double a1 = 0.0;
  double a2 = 0.0;
};

// A section's history: x1, x2 its last two inputs and y1, y2 its last two outputs, the
// first of each pair the more recent.
struct BiquadState {
  double x1 = 0.0;
  double x2 = 0.0;
  double y1 = 0.0;
  double y2 = 0.0;
};
