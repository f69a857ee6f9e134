#pragma once

#include <cstring>
#include <type_traits>

namespace hostkit {

// A value read out of raw record or sample bytes, which carry no alignment promise.
template <typename T>
T LoadBytes(const void* bytes) {
  static_assert(std::is_trivially_copyable_v<T>);
  T value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

}  // namespace hostkit
