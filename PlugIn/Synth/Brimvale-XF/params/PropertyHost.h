#pragma once

#include <cstdint>

#include "PropertyRecord.h"

// The host's side of the property exchange, as the property rules reach it; every call is
// synchronous. Nothing here knows the effect instance.
class PropertyHost {
 public:
  virtual void Changed(int32_t id) = 0;                             // notice, code 29
  virtual void Update(int32_t mask, PropertyRecord& record) = 0;    // partial update, code 30
  virtual void Register(int32_t flag, PropertyRecord& record) = 0;  // registration, code 27

 protected:
  ~PropertyHost() = default;
};
