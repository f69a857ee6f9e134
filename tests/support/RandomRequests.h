#pragma once

#include <cstdint>

#include "host/ZelEffect.h"
#include "params/PropertyId.h"

namespace brimvale_test {

// A property request as a host sends it: the id and the value buffer's contents.
struct PropertyRequest {
  int32_t id = 0;
  int32_t integer = 0;           // switches and the order
  double values[3] = {0, 0, 0};  // a double property's value; a range's minimum, maximum, value
};

// One request for any property but the pin type, with values inside their limits and far
// outside them, for the random sessions and the fuzzer alike. Source gives Pick(n), an
// integer in [0, n), and Uniform(low, high), a double in [low, high) (or any other double:
// the fuzzer's source returns raw bit patterns now and then).
template <typename Source>
PropertyRequest RandomPropertyRequest(Source& source) {
  PropertyRequest r;
  const auto chance = [&](int percent) { return source.Pick(100) < percent; };
  // Minimum and maximum from low up to highMinimum and highMaximum, the value from lowValue
  // up to highMaximum.
  const auto range = [&](PropertyId id, double low, double highMinimum, double highMaximum,
                         double lowValue) {
    r.id = id;
    r.values[0] = source.Uniform(low, highMinimum);
    r.values[1] = source.Uniform(low, highMaximum);
    r.values[2] = source.Uniform(lowValue, highMaximum);
  };
  switch (source.Pick(11)) {
    case 0:
      r.id = PropCutoff;
      r.values[0] = source.Uniform(-1000, 40000);
      break;
    case 1:
      r.id = PropQ;
      r.values[0] = source.Uniform(-5, 40);
      break;
    case 2:
      r.id = PropGain;
      r.values[0] = source.Uniform(-100, 100);
      break;
    case 3:
      r.id = PropOrder;
      r.integer = source.Pick(20) - 5;
      break;
    case 4:
      r.id = PropMix;
      r.values[0] = chance(30) ? 0.0 : source.Uniform(-1, 2);
      break;
    case 5:
      r.id = PropFeedback;
      r.values[0] = chance(50) ? 0.0 : source.Uniform(-1, 2);
      break;
    case 6:
      r.id = PropMute;
      r.integer = chance(15) ? 1 + source.Pick(7) : 0;
      break;
    case 7:
      r.id = PropBypass;
      r.integer = chance(15) ? 1 : 0;
      break;
    case 8:
      range(PropCutoffRange, -100, 25000, 30000, 0);
      break;
    case 9:
      range(PropQRange, -2, 30, 30, 0);
      break;
    default:
      range(PropGainRange, -90, 90, 90, -90);
      break;
  }
  return r;
}

// The request's value buffer as SetProperty takes it; a range's buffer gets the clamped ends
// written back.
inline void* RequestBuffer(PropertyRequest& request) {
  const bool integer =
      request.id == PropOrder || request.id == PropMute || request.id == PropBypass;
  return integer ? static_cast<void*>(&request.integer) : static_cast<void*>(request.values);
}

inline void SendRequest(ZelEffect* effect, PropertyRequest request) {
  effect->SetProperty(request.id, RequestBuffer(request), 0);
}

}  // namespace brimvale_test
