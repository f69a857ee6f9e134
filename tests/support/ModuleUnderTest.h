#pragma once

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "EffectHost.h"
#include "ModuleLibrary.h"
#include "PropertyAccess.h"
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

using hostkit::MakePinType;

// A loaded instance that has registered its properties, with the host's record of calls
// cleared, and shorthands for setting and reading properties.
class LoadedInstance {
 public:
  explicit LoadedInstance(hostkit::HostSettings settings = {}) : host(Module(), settings) {
    effect = host.Load();
    effect->RegisterProperties();
    host.ClearCalls();
  }
  void SetDouble(int32_t id, double value) { effect->SetProperty(id, &value, 0); }
  void SetInt(int32_t id, int32_t value) { effect->SetProperty(id, &value, 0); }
  // A range property's minimum, maximum and value.
  std::vector<double> Triple(int32_t rangeId) {
    double triple[3] = {};
    effect->GetProperty(rangeId, triple);
    return {triple[0], triple[1], triple[2]};
  }

  hostkit::EffectHost host;
  ZelEffect* effect = nullptr;
};

// Starts processing with block buffers of the given length.
inline void StartRunning(hostkit::EffectHost& host, int32_t length) {
  host.settings().streamLength = length;
  host.effect()->StartProcessing();
}

// A record built byte by byte at explicit offsets, independent of the module's structs.
class Bytes {
 public:
  explicit Bytes(std::size_t size) : bytes_(size, 0) {}
  Bytes& U8(std::size_t at, uint8_t value) { return Put(at, value); }
  Bytes& I32(std::size_t at, int32_t value) { return Put(at, value); }
  Bytes& F64(std::size_t at, double value) { return Put(at, value); }
  Bytes& Text(std::size_t at, const char* text) {
    std::memcpy(bytes_.data() + at, text, std::strlen(text));
    return *this;
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  template <typename T>
  Bytes& Put(std::size_t at, T value) {
    std::memcpy(bytes_.data() + at, &value, sizeof value);
    return *this;
  }
  std::vector<uint8_t> bytes_;
};

// A call as "code:param", with the id and limits of a limits update.
inline std::string Summary(const hostkit::HostCall& call) {
  std::string text = std::to_string(call.code) + ":" + std::to_string(call.param);
  if (call.code == HostUpdateProperty && call.param == UpdateEditor) {
    const auto record = call.As<PropertyRecord>();
    LimitsEditor limits{};
    std::memcpy(&limits, call.editor.data(), std::min(call.editor.size(), sizeof limits));
    char detail[96];
    std::snprintf(detail, sizeof detail, " id %d max %.10g min %.10g", record.propertyId,
                  limits.maximum, limits.minimum);
    text += detail;
  }
  return text;
}

inline std::vector<std::string> Summaries(const hostkit::EffectHost& host) {
  std::vector<std::string> summaries;
  for (const hostkit::HostCall& call : host.calls()) summaries.push_back(Summary(call));
  return summaries;
}

}  // namespace brimvale_test
