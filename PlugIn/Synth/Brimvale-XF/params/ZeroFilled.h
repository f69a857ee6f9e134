#pragma once

#include <cstring>
#include <type_traits>

// A record the module hands to the host: every byte zero, padding included, before any
// field is set.
template <typename T>
T ZeroFilled() {
  static_assert(std::is_trivially_copyable_v<T>);
  T record;
  std::memset(&record, 0, sizeof record);
  return record;
}
