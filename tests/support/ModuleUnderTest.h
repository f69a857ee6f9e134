#pragma once

#include "EffectHost.h"
#include "ModuleLibrary.h"
#include "host/PlugIn.h"

namespace brimvale_test {

// The built module, opened once per test program.
inline const hostkit::ModuleLibrary& Module() {
  static const hostkit::ModuleLibrary module(hostkit::DefaultModulePath());
  return module;
}

// The instance's own fields. The instance lives in the loaded module; its layout is the
// one this header declares.
inline PlugIn& Fields(ZelEffect* effect) {
  return *static_cast<PlugIn*>(effect);
}

// Bytes of a record, for comparing what the module wrote or passed.
template <typename T>
std::vector<uint8_t> BytesOf(const T& value) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
  return std::vector<uint8_t>(bytes, bytes + sizeof(T));
}

inline PinTypeRecord MakePinType(uint32_t format, int32_t length) {
  PinTypeRecord record{};
  record.format = format;
  record.length = length;
  record.bufferLength = length;
  return record;
}

// Puts an instance into the running state with block buffers of the given length.
inline void StartRunning(ZelEffect* effect, int32_t length) {
  PlugIn& plugin = Fields(effect);
  plugin.running = 1;
  PinTypeRecord type = MakePinType(FormatDouble, length);
  effect->SetPinType(0, 0, &type);
}

}  // namespace brimvale_test
