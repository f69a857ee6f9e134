#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "HostCall.h"
#include "ModuleLibrary.h"
#include "params/EditorRecords.h"
#include "params/PinTypeRecord.h"
#include "params/PropertyRecord.h"

namespace hostkit {

// What the host answers when the module asks.
struct HostSettings {
  int32_t blockLength = 512;   // code 11, param 0
  int32_t sampleRate = 48000;  // code 11, param 1
  int32_t resolution = 1;      // code 17; 2 selects the 32-bit full scale
  // Code 8: the pin type the host streams with. The length defaults to blockLength.
  uint32_t streamFormat = FormatDouble;
  std::optional<int32_t> streamLength;
  // Code 9: the pin description copied out as the Pin Type property. Defaults to the
  // stream format and length.
  std::optional<PinTypeRecord> pinDescription;
  int32_t answer129 = 0;
  int32_t answer130 = 0;
};

// A property as the host holds it after registration (code 27) and partial updates
// (code 30).
struct PropertyDescription {
  int32_t registrationFlag = 0;  // param of the code-27 call
  PropertyRecord record{};       // as registered; its editor address is cleared
  std::vector<uint8_t> editor;   // the editor record's bytes; empty when none
};

// A host for one effect instance: it creates the instance through the module's LoadEffect,
// answers its callbacks from HostSettings, records every call, and keeps the property
// descriptions the instance registers. The instance is destroyed with the host.
class EffectHost {
 public:
  explicit EffectHost(const ModuleLibrary& module, HostSettings settings = {});
  ~EffectHost();
  EffectHost(const EffectHost&) = delete;
  EffectHost& operator=(const EffectHost&) = delete;

  // Creates the instance; whatever LoadEffect throws passes through. Returns it, or null.
  ZelEffect* Load(int32_t hostParam1 = 0, int32_t hostParam2 = 0);
  // Destroys the instance (if any) through UnLoadEffect and returns its answer (1).
  int32_t Unload();

  ZelEffect* effect() const { return effect_; }
  HostSettings& settings() { return settings_; }
  const std::vector<HostCall>& calls() const { return calls_; }
  std::vector<int32_t> CallCodes() const;
  void ClearCalls() { calls_.clear(); }
  // Runs after each call is recorded and before it is answered, so that a test can look at
  // the instance at that moment.
  void OnCall(std::function<void(const HostCall&)> observer) { observer_ = std::move(observer); }
  // Registered properties by id, in the order in which they were first registered.
  const std::vector<int32_t>& registrationOrder() const { return registrationOrder_; }
  const std::map<int32_t, PropertyDescription>& properties() const { return properties_; }

  // The callback given to the module; finds the host of the calling instance.
  static int32_t Callback(ZelEffect* effect, int32_t code, int32_t param, intptr_t address);

 private:
  int32_t Answer(int32_t code, int32_t param, intptr_t address);
  void Register(int32_t flag, const PropertyRecord& record);
  void Update(int32_t mask, const PropertyRecord& record);
  PinTypeRecord StreamPinType() const;

  const ModuleLibrary& module_;
  HostSettings settings_;
  ZelEffect* effect_ = nullptr;
  std::vector<HostCall> calls_;
  std::function<void(const HostCall&)> observer_;
  std::vector<int32_t> registrationOrder_;
  std::map<int32_t, PropertyDescription> properties_;
};

}  // namespace hostkit
