#pragma once

#include <cstdint>
#include <type_traits>

#include "host/ZelEffect.h"
#include "params/PinTypeRecord.h"

// Typed access to an instance's properties, so that no host spells out a property's buffer:
// a value property holds a double, the order and the switches a 32-bit integer, a range
// property three doubles (minimum, maximum, value). Header only and allocation free, for the
// real-time side of a host too.
namespace hostkit {

template <typename T>
T Get(ZelEffect* effect, int32_t id) {
  static_assert(std::is_same_v<T, double> || std::is_same_v<T, int32_t>,
                "properties hold doubles or 32-bit integers");
  T value{};
  effect->GetProperty(id, &value);
  return value;
}

template <typename T>
void Set(ZelEffect* effect, int32_t id, T value) {
  static_assert(std::is_same_v<T, double> || std::is_same_v<T, int32_t>,
                "properties hold doubles or 32-bit integers");
  effect->SetProperty(id, &value, 0);
}

struct RangeValue {
  double minimum = 0.0;
  double maximum = 0.0;
  double value = 0.0;
};

inline RangeValue GetRange(ZelEffect* effect, int32_t rangeId) {
  double triple[3] = {};
  effect->GetProperty(rangeId, triple);
  return {triple[0], triple[1], triple[2]};
}

// Asks for a range's limits; the value element is the one in force, so that the request
// moves the value only as far as the new limits make it. Returns the range as stored.
inline RangeValue SetRange(ZelEffect* effect, int32_t rangeId, double minimum, double maximum) {
  double triple[3] = {minimum, maximum, GetRange(effect, rangeId).value};
  effect->SetProperty(rangeId, triple, 0);
  return GetRange(effect, rangeId);
}

// A pin type of one format whose length and buffer length are `length`, every other byte 0.
inline PinTypeRecord MakePinType(uint32_t format, int32_t length) {
  PinTypeRecord record{};
  record.format = format;
  record.length = length;
  record.bufferLength = length;
  return record;
}

}  // namespace hostkit
