// An LV2 plugin that hosts the Brimvale-XF module, found in the same bundle, and drives
// it only through its exports and effect interface. run() allocates nothing, locks
// nothing and calls nothing that could: property changes are SetProperty calls whose
// notices go to a callback that only returns, and an order change (which rebuilds the
// module's sections) is prepared off the audio thread by the worker as a second instance
// that run() swaps in at a block boundary.

#include <dlfcn.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "ModuleFacts.h"
#include "PortTable.h"
#include "host/EntryPoints.h"
#include "params/PropertyId.h"

namespace {

using namespace bridge;

constexpr double FullScale = 32768.0;  // the 16-bit resolution the bridge announces
constexpr uint32_t FloatPins = FormatMarker | FormatFloat;
// Float pin types are accepted for blocks longer than this.
constexpr uint32_t MinimumPinLength = 17;

// The module asks for block length, sample rate, resolution and the stream's pin type only
// while an instance is made or started, which the bridge does outside run(); the answers
// come from the bridge being set up on this thread. Everything else is only announced.
struct Answers {
  int32_t blockLength;
  int32_t sampleRate;
};
thread_local const Answers* answering = nullptr;

int32_t BridgeHost(ZelEffect*, int32_t code, int32_t param, intptr_t address) {
  if (answering == nullptr) return 0;
  switch (code) {
    case 11:
      return param == 0 ? answering->blockLength : answering->sampleRate;
    case 17:
      return 1;
    case 8: {
      auto* record = reinterpret_cast<PinTypeRecord*>(address);
      record->format = FloatPins;
      record->length = answering->blockLength;
      record->bufferLength = answering->blockLength;
      return 0;
    }
    default:
      return 0;
  }
}

// The control values that map onto module properties.
struct Settings {
  float value[PortCount];
};

struct Bridge {
  void* library = nullptr;
  LoadEffectFunction load = nullptr;
  UnLoadEffectFunction unload = nullptr;
  Answers answers{};
  ZelEffect* effect = nullptr;
  bool active = false;

  LV2_Worker_Schedule* worker = nullptr;
  bool orderPending = false;  // a new instance is being made
  int32_t order = 4;          // the order of `effect`

  const float* ports[PortCount] = {};
  float* output = nullptr;
  Settings applied{};       // what the module was last told
  float* scaledCv[3] = {};  // CV samples scaled to full scale, one block each

  ZelEffect* retired = nullptr;  // an instance the worker could not take back

  ~Bridge() {
    if (effect != nullptr) unload(effect);
    if (retired != nullptr) unload(retired);
    for (float* buffer : scaledCv) delete[] buffer;
    if (library != nullptr) dlclose(library);
  }
};

// A message to the worker: make an instance for these settings, or destroy one.
struct WorkRequest {
  enum Kind : int32_t { Make, Destroy } kind;
  Settings settings;
  ZelEffect* retired;
};

struct WorkResponse {
  ZelEffect* effect;
  int32_t order;
  Settings settings;  // what the new instance was made with
};

float PortValue(const Bridge& b, Port port) {
  return b.ports[port] != nullptr ? *b.ports[port] : b.applied.value[port];
}

void SetDouble(ZelEffect* effect, int32_t id, double value) {
  effect->SetProperty(id, &value, 0);
}
void SetInt(ZelEffect* effect, int32_t id, int32_t value) {
  effect->SetProperty(id, &value, 0);
}
void SetRange(ZelEffect* effect, int32_t id, double minimum, double maximum) {
  double triple[3];
  effect->GetProperty(id, triple);
  triple[0] = minimum;
  triple[1] = maximum;
  effect->SetProperty(id, triple, 0);
}

// Tells the module every setting that differs from what it was last told: the ranges
// before the values, so that a value is clamped into the range set beside it. Never the
// order, which only changes by a new instance.
void ApplyChanges(ZelEffect* effect, const Settings& next, Settings& applied, bool all) {
  const auto changed = [&](Port port) { return all || next.value[port] != applied.value[port]; };
  const auto range = [&](Port low, Port high, int32_t id) {
    if (changed(low) || changed(high)) SetRange(effect, id, next.value[low], next.value[high]);
  };
  range(PortCutoffMin, PortCutoffMax, PropCutoffRange);
  range(PortQMin, PortQMax, PropQRange);
  range(PortGainMin, PortGainMax, PropGainRange);
  const struct {
    Port port;
    int32_t id;
  } values[] = {{PortCutoff, PropCutoff},
                {PortQ, PropQ},
                {PortGain, PropGain},
                {PortMix, PropMix},
                {PortFeedback, PropFeedback}};
  for (const auto& v : values) {
    if (changed(v.port)) SetDouble(effect, v.id, next.value[v.port]);
  }
  if (changed(PortMute)) SetInt(effect, PropMute, next.value[PortMute] > 0.5f ? 1 : 0);
  if (changed(PortEnabled)) SetInt(effect, PropBypass, next.value[PortEnabled] > 0.5f ? 0 : 1);
  const Port kept[] = {PortCutoff, PortQ,       PortGain,      PortMix,       PortFeedback,
                       PortMute,   PortEnabled, PortCutoffMin, PortCutoffMax, PortQMin,
                       PortQMax,   PortGainMin, PortGainMax};
  for (Port port : kept) applied.value[port] = next.value[port];
}

int32_t OrderOf(const Settings& s) {
  return static_cast<int32_t>(std::lround(std::clamp(s.value[PortOrder], 0.0f, 20.0f)));
}

// Not for the audio thread: makes, registers and starts an instance with these settings.
ZelEffect* MakeInstance(const Bridge& b, const Settings& settings, bool start) {
  answering = &b.answers;
  ZelEffect* effect = nullptr;
  try {
    effect = b.load(&BridgeHost, 0, 0);
    if (effect != nullptr) {
      effect->RegisterProperties();
      PinTypeRecord type{};
      type.format = FloatPins;
      type.length = b.answers.blockLength;
      type.bufferLength = b.answers.blockLength;
      effect->SetPinType(0, 0, &type);
      SetInt(effect, PropOrder, OrderOf(settings));
      Settings applied{};
      ApplyChanges(effect, settings, applied, true);
      if (start) effect->StartProcessing();
    }
  } catch (const std::bad_alloc&) {
    if (effect != nullptr) b.unload(effect);
    effect = nullptr;
  }
  answering = nullptr;
  return effect;
}

Settings CurrentSettings(const Bridge& b) {
  Settings s = b.applied;
  for (uint32_t port = PortCutoff; port < PortCount; ++port)
    s.value[port] = PortValue(b, static_cast<Port>(port));
  return s;
}

LV2_Handle Instantiate(const LV2_Descriptor*, double rate, const char* bundle,
                       const LV2_Feature* const* features) {
  auto* b = new (std::nothrow) Bridge();
  if (b == nullptr) return nullptr;
  LV2_URID_Map* map = nullptr;
  const LV2_Options_Option* options = nullptr;
  for (int i = 0; features != nullptr && features[i] != nullptr; ++i) {
    if (std::strcmp(features[i]->URI, LV2_URID__map) == 0) {
      map = static_cast<LV2_URID_Map*>(features[i]->data);
    } else if (std::strcmp(features[i]->URI, LV2_WORKER__schedule) == 0) {
      b->worker = static_cast<LV2_Worker_Schedule*>(features[i]->data);
    } else if (std::strcmp(features[i]->URI, LV2_OPTIONS__options) == 0) {
      options = static_cast<const LV2_Options_Option*>(features[i]->data);
    }
  }
  uint32_t blockLength = DefaultBlockLength;
  if (map != nullptr && options != nullptr) {
    const LV2_URID maxBlock = map->map(map->handle, LV2_BUF_SIZE__maxBlockLength);
    const LV2_URID intType = map->map(map->handle, "http://lv2plug.in/ns/ext/atom#Int");
    for (const LV2_Options_Option* o = options; o->key != 0; ++o) {
      if (o->key == maxBlock && o->type == intType && o->size == sizeof(int32_t)) {
        const int32_t value = *static_cast<const int32_t*>(o->value);
        if (value > 0) blockLength = static_cast<uint32_t>(value);
      }
    }
  }
  b->answers = {static_cast<int32_t>(std::max(blockLength, MinimumPinLength)),
                static_cast<int32_t>(std::lround(rate))};

  const std::string path = std::string(bundle) + "/Brimvale-XF.so";
  b->library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (b->library != nullptr) {
    b->load = reinterpret_cast<LoadEffectFunction>(dlsym(b->library, "LoadEffect"));
    b->unload = reinterpret_cast<UnLoadEffectFunction>(dlsym(b->library, "UnLoadEffect"));
  }
  for (float*& buffer : b->scaledCv) buffer = new (std::nothrow) float[b->answers.blockLength]();
  if (b->load == nullptr || b->unload == nullptr || !b->scaledCv[0] || !b->scaledCv[1] ||
      !b->scaledCv[2]) {
    delete b;
    return nullptr;
  }
  // The defaults the Turtle file gives, until the host connects its control ports.
  Settings defaults{};
  {
    answering = &b->answers;
    ZelEffect* probe = b->load(&BridgeHost, 0, 0);
    probe->RegisterProperties();
    const ModuleFacts facts = ReadModuleFacts(probe);
    b->unload(probe);
    answering = nullptr;
    for (const PortInfo& p : PortTable)
      defaults.value[p.index] = float(RangeOf(facts, p.range).value);
  }
  b->applied = defaults;
  b->effect = MakeInstance(*b, defaults, false);
  if (b->effect == nullptr) {
    delete b;
    return nullptr;
  }
  b->order = OrderOf(defaults);
  return b;
}

void ConnectPort(LV2_Handle handle, uint32_t port, void* data) {
  auto* b = static_cast<Bridge*>(handle);
  if (port >= PortCount) return;
  if (port == PortOutput) {
    b->output = static_cast<float*>(data);
  } else {
    b->ports[port] = static_cast<const float*>(data);
  }
}

// Outside the audio thread: a changed order is taken here directly.
void Activate(LV2_Handle handle) {
  auto* b = static_cast<Bridge*>(handle);
  const Settings settings = CurrentSettings(*b);
  if (OrderOf(settings) != b->order) {
    answering = &b->answers;
    SetInt(b->effect, PropOrder, OrderOf(settings));
    answering = nullptr;
    b->order = OrderOf(settings);
  }
  answering = &b->answers;
  ApplyChanges(b->effect, settings, b->applied, false);
  b->effect->StartProcessing();
  answering = nullptr;
  b->active = true;
}

void Deactivate(LV2_Handle handle) {
  auto* b = static_cast<Bridge*>(handle);
  b->effect->StopProcessing();
  b->active = false;
}

void Run(LV2_Handle handle, uint32_t samples) {
  auto* b = static_cast<Bridge*>(handle);
  if (!b->active || b->ports[PortInput] == nullptr || b->output == nullptr) return;
  const Settings next = CurrentSettings(*b);
  ApplyChanges(b->effect, next, b->applied, false);
  if (OrderOf(next) != b->order && !b->orderPending && b->worker != nullptr) {
    WorkRequest request{WorkRequest::Make, next, nullptr};
    if (b->worker->schedule_work(b->worker->handle, sizeof request, &request) ==
        LV2_WORKER_SUCCESS) {
      b->orderPending = true;
    }
  }

  const Port cv[3] = {PortCutoffCv, PortQCv, PortGainCv};
  const Port cvOn[3] = {PortCutoffCvOn, PortQCvOn, PortGainCvOn};
  bool modulated[3];
  for (int i = 0; i < 3; ++i)
    modulated[i] = b->ports[cv[i]] != nullptr && next.value[cvOn[i]] > 0.5f;

  const uint32_t chunkLength = static_cast<uint32_t>(b->answers.blockLength);
  for (uint32_t done = 0; done < samples;) {
    const uint32_t n = std::min(chunkLength, samples - done);
    PinTypeRecord pins[5] = {};
    for (auto& pin : pins) {
      pin.format = FloatPins;
      pin.length = static_cast<int32_t>(n);
      pin.bufferLength = pin.length;
    }
    pins[0].data = const_cast<float*>(b->ports[PortInput] + done);
    for (int i = 0; i < 3; ++i) {
      if (!modulated[i]) continue;
      const float* from = b->ports[cv[i]] + done;
      for (uint32_t s = 0; s < n; ++s) b->scaledCv[i][s] = static_cast<float>(from[s] * FullScale);
      pins[1 + i].data = b->scaledCv[i];
    }
    pins[4].data = b->output + done;
    PinTypeRecord* inputs[4] = {&pins[0], &pins[1], &pins[2], &pins[3]};
    PinTypeRecord* outputs[1] = {&pins[4]};
    b->effect->ProcessBlock(inputs, outputs, 0);
    done += n;
  }
}

void Cleanup(LV2_Handle handle) {
  delete static_cast<Bridge*>(handle);
}

LV2_Worker_Status Work(LV2_Handle handle, LV2_Worker_Respond_Function respond,
                       LV2_Worker_Respond_Handle respondHandle, uint32_t size, const void* data) {
  auto* b = static_cast<Bridge*>(handle);
  if (size != sizeof(WorkRequest)) return LV2_WORKER_ERR_UNKNOWN;
  WorkRequest request;
  std::memcpy(&request, data, sizeof request);
  if (request.kind == WorkRequest::Destroy) {
    if (request.retired != nullptr) b->unload(request.retired);
    return LV2_WORKER_SUCCESS;
  }
  WorkResponse response{MakeInstance(*b, request.settings, true), OrderOf(request.settings),
                        request.settings};
  respond(respondHandle, sizeof response, &response);
  return LV2_WORKER_SUCCESS;
}

// On the audio thread, between two run() calls: the prepared instance takes over and the
// old one goes back to the worker to be destroyed.
LV2_Worker_Status WorkResponseHandler(LV2_Handle handle, uint32_t size, const void* data) {
  auto* b = static_cast<Bridge*>(handle);
  b->orderPending = false;
  if (size != sizeof(WorkResponse)) return LV2_WORKER_ERR_UNKNOWN;
  WorkResponse response;
  std::memcpy(&response, data, sizeof response);
  if (response.effect == nullptr) return LV2_WORKER_ERR_NO_SPACE;
  ZelEffect* retired = b->effect;
  b->effect = response.effect;
  b->order = response.order;
  // Settings that changed while the instance was being made.
  Settings made = response.settings;
  ApplyChanges(b->effect, b->applied, made, false);
  WorkRequest request{WorkRequest::Destroy, {}, retired};
  if (b->worker->schedule_work(b->worker->handle, sizeof request, &request) != LV2_WORKER_SUCCESS) {
    // Nowhere to destroy it off this thread: it waits for cleanup rather than being freed
    // here.
    if (b->retired == nullptr) {
      b->retired = retired;
    } else {
      b->unload(retired);
    }
  }
  return LV2_WORKER_SUCCESS;
}

const void* ExtensionData(const char* uri) {
  static const LV2_Worker_Interface worker{Work, WorkResponseHandler, nullptr};
  if (std::strcmp(uri, LV2_WORKER__interface) == 0) return &worker;
  return nullptr;
}

const LV2_Descriptor descriptor = {PluginUri, Instantiate, ConnectPort, Activate,
                                   Run,       Deactivate,  Cleanup,     ExtensionData};

}  // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
  return index == 0 ? &descriptor : nullptr;
}
