/*
 * Acts as the host for one loaded effect: it creates the instance, answers the instance's
 * callbacks and keeps copies of what they carried. Load hands the static Callback to the module; a
 * call then goes through HostOf to the owning host's Answer, which records it, runs the observer
 * and only then replies from the settings. Registrations and updates feed a property table built
 * from copied bytes. The instance map is shared by all hosts under registryMutex, while
 * loadingHost is kept per thread.
 */
#include "EffectHost.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "PropertyAccess.h"

namespace hostkit {

namespace {

// Callbacks carry only the instance, so hosts are found by instance. The constructor
// already calls back before LoadEffect has returned the instance; those calls belong to
// the host that is loading on this thread.
std::mutex registryMutex;
std::unordered_map<ZelEffect*, EffectHost*> registry;
thread_local EffectHost* loadingHost = nullptr;

// The map is asked first, so a known instance keeps its host even while another one loads on this
// thread. An unknown instance is entered on its first call during a load; outside a load the
// result is null, which Callback turns into the answer 0.
EffectHost* HostOf(ZelEffect* effect) {
  std::lock_guard lock(registryMutex);
  if (auto found = registry.find(effect); found != registry.end()) return found->second;
  if (loadingHost != nullptr && effect != nullptr) {
    registry[effect] = loadingHost;
    return loadingHost;
  }
  return nullptr;
}

void Forget(ZelEffect* effect) {
  std::lock_guard lock(registryMutex);
  registry.erase(effect);
}

// Editors announce their own size; a larger one than this is not believed.
constexpr std::size_t MaxEditorSize = 4096;

std::vector<uint8_t> CopyBytes(const void* address, std::size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(address);
  return std::vector<uint8_t>(bytes, bytes + size);
}

std::vector<uint8_t> CopyEditor(const void* editor) {
  if (editor == nullptr) return {};
  EditorHeader header;
  std::memcpy(&header, editor, sizeof header);
  // A negative size becomes 0 before the conversion to unsigned, where -1 would turn huge and
  // clamp to 4096. The lower bound keeps the header whole: 0 gives sizeof header, 10000 gives
  // 4096.
  const auto size = std::clamp<std::size_t>(header.editorSize < 0 ? 0 : header.editorSize,
                                            sizeof header, MaxEditorSize);
  return CopyBytes(editor, size);
}

bool CarriesPinType(int32_t code) {
  return code == HostOutputPinType || code == HostInputPinType || code == HostQueryPinType ||
         code == HostDescribePin;
}

bool CarriesProperty(int32_t code) {
  return code == HostRegisterProperty || code == HostUpdateProperty;
}

}  // namespace

EffectHost::EffectHost(const ModuleLibrary& module, HostSettings settings)
    : module_(module), settings_(std::move(settings)) {}

EffectHost::~EffectHost() {
  Unload();
}

ZelEffect* EffectHost::Load(int32_t hostParam1, int32_t hostParam2) {
  Unload();
  loadingHost = this;
  try {
    effect_ = module_.loadEffect()(&EffectHost::Callback, hostParam1, hostParam2);
  } catch (...) {
    // Left set, loadingHost would claim the next unknown instance that calls on this thread, so
    // both ways out clear it.
    loadingHost = nullptr;
    throw;
  }
  loadingHost = nullptr;
  // Enters an instance that made no call during its creation. Until LoadEffect returns, effect()
  // is still null, even inside an observer.
  if (effect_ != nullptr) {
    std::lock_guard lock(registryMutex);
    registry[effect_] = this;
  }
  return effect_;
}

int32_t EffectHost::Unload() {
  if (effect_ == nullptr) return 1;
  const int32_t answer = module_.unloadEffect()(effect_);
  // Forgotten only after the module's unload returns, so that calls made during destruction still
  // find this host. The entry has to go because a later instance may get the same address.
  Forget(effect_);
  effect_ = nullptr;
  return answer;
}

std::vector<int32_t> EffectHost::CallCodes() const {
  std::vector<int32_t> codes;
  for (const HostCall& call : calls_) codes.push_back(call.code);
  return codes;
}

int32_t EffectHost::Callback(ZelEffect* effect, int32_t code, int32_t param, intptr_t address) {
  EffectHost* host = HostOf(effect);
  return host != nullptr ? host->Answer(code, param, address) : 0;
}

PinTypeRecord EffectHost::StreamPinType() const {
  return MakePinType(settings_.streamFormat,
                     settings_.streamLength.value_or(settings_.blockLength));
}

int32_t EffectHost::Answer(int32_t code, int32_t param, intptr_t address) {
  auto* pointer = reinterpret_cast<void*>(address);
  HostCall call{code, param, address, {}, {}};
  if (pointer != nullptr && CarriesPinType(code)) {
    call.record = CopyBytes(pointer, sizeof(PinTypeRecord));
  } else if (pointer != nullptr && CarriesProperty(code)) {
    call.record = CopyBytes(pointer, sizeof(PropertyRecord));
    call.editor = CopyEditor(static_cast<const PropertyRecord*>(pointer)->editor);
  }
  calls_.push_back(std::move(call));
  // The settings are read after the observer has run, so a change it makes through settings()
  // already applies to this call's answer.
  if (observer_) observer_(calls_.back());

  switch (code) {
    case HostQueryTiming:
      if (param == 0) return settings_.blockLength;
      if (param == 1) return settings_.sampleRate;
      return 0;
    case HostQueryResolution:
      return settings_.resolution;
    case HostQueryPinType:
      if (pointer != nullptr) {
        const PinTypeRecord record = StreamPinType();
        std::memcpy(pointer, &record, sizeof record);
      }
      return 0;
    case HostDescribePin:
      if (pointer != nullptr) {
        const PinTypeRecord record = settings_.pinDescription.value_or(StreamPinType());
        std::memcpy(pointer, &record, sizeof record);
      }
      return 0;
    case HostRegisterProperty:
      if (pointer != nullptr) Register(param, *static_cast<const PropertyRecord*>(pointer));
      return 0;
    case HostUpdateProperty:
      if (pointer != nullptr) Update(param, *static_cast<const PropertyRecord*>(pointer));
      return 0;
    case HostForward129:
      return settings_.answer129;
    case HostForward130:
      return settings_.answer130;
    default:
      return 0;
  }
}

void EffectHost::Register(int32_t flag, const PropertyRecord& record) {
  PropertyDescription description;
  description.registrationFlag = flag;
  description.record = record;
  description.record.editor = nullptr;
  // Read from the caller's record, as the stored one has just lost its address.
  description.editor = CopyEditor(record.editor);
  const int32_t id = record.propertyId;
  // Tested before operator[] below inserts the id. Registering 5, 7 and 5 again leaves the order
  // 5, 7 with the newer description for 5.
  if (properties_.find(id) == properties_.end()) registrationOrder_.push_back(id);
  properties_[id] = std::move(description);
}

// Takes over just the live flag and the editor, each only if its mask bit is set; an id that was
// never registered is ignored. A null editor with UpdateEditor set empties the stored bytes.
void EffectHost::Update(int32_t mask, const PropertyRecord& record) {
  const auto found = properties_.find(record.propertyId);
  if (found == properties_.end()) return;
  PropertyDescription& description = found->second;
  if ((mask & UpdateLive) != 0) description.record.live = record.live;
  if ((mask & UpdateEditor) != 0) description.editor = CopyEditor(record.editor);
}

}  // namespace hostkit
