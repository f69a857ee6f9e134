#pragma once

#include <cstdint>

// Property ids: the number that names a property in every exchange with the host, and the
// param of every property-changed notice (callback code 29).
enum PropertyId : int32_t {
  PropPinType = 0,
  PropBypass = 1,
  PropMute = 2,
  PropCutoff = 3,
  PropQ = 4,
  PropGain = 5,
  PropOrder = 6,
  PropGainRange = 7,
  PropCutoffRange = 8,
  PropQRange = 9,
  PropMix = 10,
  PropFeedback = 11,
};

constexpr int32_t PropertyCount = 12;
