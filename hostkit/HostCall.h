#pragma once

#include <cstdint>
#include <vector>

#include "RecordBytes.h"

namespace hostkit {

// One call the module made to the host, with copies of the records it passed, taken on
// entry (before the host wrote anything into them).
struct HostCall {
  int32_t code = 0;
  int32_t param = 0;
  intptr_t address = 0;
  std::vector<uint8_t> record;  // PinTypeRecord or PropertyRecord bytes; empty when none
  std::vector<uint8_t> editor;  // the PropertyRecord's editor record; empty when none

  // The copied record viewed as T (T must be the record type that was copied).
  template <typename T>
  T As() const;
};

template <typename T>
T HostCall::As() const {
  return record.size() >= sizeof(T) ? LoadBytes<T>(record.data()) : T{};
}

}  // namespace hostkit
