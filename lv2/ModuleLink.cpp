#include "ModuleLink.h"

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <new>
#include <string>

#include "PropertyAccess.h"
#include "params/PropertyId.h"

namespace bridge {
namespace {

constexpr uint32_t FloatPins = FormatMarker | FormatFloat;

// The ends of the range of each port's value, looked up once.
constexpr auto RangeEndsOf = [] {
  std::array<RangeEnds, PortCount> ends{};
  for (const PortInfo& p : PortTable) ends[p.index] = EndsOf(p.range);
  return ends;
}();

// The module asks for block length, sample rate, resolution and the stream's pin type only
// while an instance is made or started, which the bridge does outside run(); the answers
// come from the link doing that on this thread. Everything else is only announced and
// answered with 0, which is all that happens on the audio thread.
thread_local const ModuleLink* answering = nullptr;
thread_local int32_t answerBlockLength = 0, answerSampleRate = 0;

int32_t BridgeHost(ZelEffect*, int32_t code, int32_t param, intptr_t address) {
  if (answering == nullptr) return 0;
  switch (code) {
    case HostQueryTiming:
      return param == 0 ? answerBlockLength : answerSampleRate;
    case HostQueryResolution:
      return 1;  // the 16-bit full scale
    case HostQueryPinType: {
      auto* record = reinterpret_cast<PinTypeRecord*>(address);
      record->format = FloatPins;
      record->length = answerBlockLength;
      record->bufferLength = answerBlockLength;
      return 0;
    }
    default:
      return 0;
  }
}

// Answers the module's questions for the scope of one call from a non-real-time thread.
class Answering {
 public:
  Answering(const ModuleLink* link, int32_t blockLength, int32_t sampleRate) {
    answering = link;
    answerBlockLength = blockLength;
    answerSampleRate = sampleRate;
  }
  ~Answering() { answering = nullptr; }
};

}  // namespace

ModuleLink::ModuleLink(const char* bundle, int32_t blockLength, int32_t sampleRate)
    : blockLength_(blockLength), sampleRate_(sampleRate) {
  const std::string path = std::string(bundle) + "/Brimvale-XF.so";
  library_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library_ == nullptr) return;
  load_ = reinterpret_cast<LoadEffectFunction>(dlsym(library_, "LoadEffect"));
  unload_ = reinterpret_cast<UnLoadEffectFunction>(dlsym(library_, "UnLoadEffect"));
}

ModuleLink::~ModuleLink() {
  for (ZelEffect* effect : live_) unload_(effect);
  if (library_ != nullptr) dlclose(library_);
}

void ModuleLink::Track(ZelEffect* effect) const {
  const std::lock_guard<std::mutex> hold(liveLock_);
  try {
    live_.push_back(effect);
  } catch (const std::bad_alloc&) {
    // Untracked, it can only leak if the host drops the worker's answer.
  }
}

ZelEffect* ModuleLink::MakeBare() const {
  const Answering scope(this, blockLength_, sampleRate_);
  ZelEffect* effect = nullptr;
  try {
    effect = load_(&BridgeHost, 0, 0);
    if (effect != nullptr) effect->RegisterProperties();
  } catch (const std::bad_alloc&) {
    if (effect != nullptr) unload_(effect);
    effect = nullptr;
  }
  if (effect != nullptr) Track(effect);
  return effect;
}

ZelEffect* ModuleLink::Make(const Settings& settings, int32_t order, bool start) const {
  ZelEffect* effect = MakeBare();
  if (effect == nullptr) return nullptr;
  const Answering scope(this, blockLength_, sampleRate_);
  try {
    PinTypeRecord type{};
    type.format = FloatPins;
    type.length = blockLength_;
    type.bufferLength = blockLength_;
    effect->SetPinType(0, 0, &type);
    hostkit::Set<int32_t>(effect, PropOrder, order);
    Settings applied{};
    ApplyChanges(effect, settings, applied, true);
    if (start) effect->StartProcessing();
  } catch (const std::bad_alloc&) {
    Unload(effect);
    effect = nullptr;
  }
  return effect;
}

void ModuleLink::Unload(ZelEffect* effect) const {
  if (effect == nullptr) return;
  {
    const std::lock_guard<std::mutex> hold(liveLock_);
    live_.erase(std::remove(live_.begin(), live_.end(), effect), live_.end());
  }
  unload_(effect);
}

void ModuleLink::Start(ZelEffect* effect) const {
  const Answering scope(this, blockLength_, sampleRate_);
  if (effect != nullptr) effect->StartProcessing();
}

void ModuleLink::Stop(ZelEffect* effect) const {
  if (effect != nullptr) effect->StopProcessing();
}

void ModuleLink::SetOrder(ZelEffect* effect, int32_t order) const {
  const Answering scope(this, blockLength_, sampleRate_);
  if (effect != nullptr) hostkit::Set<int32_t>(effect, PropOrder, order);
}

void ApplyChanges(ZelEffect* effect, const Settings& next, Settings& applied, bool all) {
  const auto changed = [&](Port port) { return all || next.value[port] != applied.value[port]; };
  // Every value port in table order, each after its range.
  for (const PortInfo& p : PortTable) {
    if (p.role != PortRole::Value) continue;
    bool rangeChanged = false;
    if (p.range != NoProperty) {
      const RangeEnds ends = RangeEndsOf[p.index];
      rangeChanged = changed(ends.minimum) || changed(ends.maximum);
      if (rangeChanged) {
        hostkit::SetRange(effect, p.range, next.value[ends.minimum], next.value[ends.maximum]);
      }
    }
    if (rangeChanged || changed(p.index)) {
      hostkit::Set<double>(effect, p.property, next.value[p.index]);
    }
  }
  applied = next;
}

}  // namespace bridge
