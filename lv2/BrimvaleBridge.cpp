// An LV2 plugin that hosts the Brimvale-XF module, found in the same bundle, and drives
// it through its exports and effect interface: every setting goes to an instance of it.
// The stereo plugins filter their two channels, which share every setting, in the vector
// lanes of the module's channel bank, with the parameters that instance holds (Channel.h).
// run() allocates, frees, locks and logs nothing: property changes are SetProperty calls
// whose notices go to a callback that only returns, and every filter is made and destroyed
// off the audio thread, by the worker (order changes, the spare for a runaway's recovery,
// destruction, log messages) or in instantiate, activate, deactivate and cleanup.

#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/log/logger.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <iterator>
#include <new>
#include <utility>

#include "Channel.h"
#include "Glide.h"
#include "GlidePins.h"
#include "ModuleFacts.h"
#include "ModuleLink.h"
#include "PortTable.h"
#include "SoundingCutoff.h"

namespace {

using namespace bridge;

// Room the retired list must have before new filters are asked for: every filter that can
// exist at once (heard, fading in, spare, and the three a job can bring).
constexpr int RetiredReserve = 8;

struct Bridge {
  const Variant* variant = nullptr;
  uint32_t channels = 1;
  ModuleLink* link = nullptr;
  ModuleFacts facts{};
  Timing timing{};
  double rate = 48000;
  LV2_Worker_Schedule* worker = nullptr;
  LV2_Log_Logger logger{};
  bool active = false;

  const float* ports[PortCount] = {};  // controls and CV, by port
  const float* input[MaxChannels] = {};
  float* output[MaxChannels] = {};
  Settings current{};        // the ports as last read
  double* scaledCv[3] = {};  // CV samples scaled to full scale, one block each
  // Cutoff, Q and gain glide to each new value through the pins the CV would use (when
  // the CV does not); pins[i] holds a block of glide[i] in the pin's full scale.
  Glide glide[3];
  GlideAim aim[3];  // where each glide is heading
  // Mix and feedback have no pins: while they glide, blocks go to the module in steps of
  // StepLength samples, each with the glide's value at its middle.
  Glide mixGlide, feedbackGlide;
  bool fresh = true;  // nothing run since activation: new values are taken at once
  // Every channel's settings, fades and guard move together: they see the same controls.
  Channel channel;

  // Without a worker: a fresh filter of every other order, made at activation, so that the
  // first change to each order within an activation is taken at once. Some hosts only
  // connect and set the control ports after activating (ffmpeg's lv2 filter does).
  struct Prepared {
    int32_t order;
    Engine engine;
    Settings made;
  };
  Prepared prepared[8] = {};

  bool orderJob = false, spareJob = false;  // asked of the worker, not answered yet
  // Set by the worker when the host could not take an answer (its queue full): the job is
  // then asked again. Lock-free, read and cleared on the audio thread.
  std::atomic<bool> orderAnswerLost{false}, spareAnswerLost{false};
  bool reportPending = false;     // a runaway to report through the worker
  uint32_t runawaysReported = 0;  // without a worker: reported at activation

  ~Bridge() {
    if (link != nullptr) {
      channel.Destroy(*link);
      for (Prepared& p : prepared) p.engine.Unload(*link);
    }
    for (double* buffer : scaledCv) delete[] buffer;
    delete link;
  }
};

// A job for the worker. Everything is optional; the filters made are answered.
struct WorkRequest {
  int32_t makeOrder;   // > 0: a filter of this order to fade in, and a spare of it
  int32_t spareOrder;  // > 0: a spare of this order
  int32_t report;      // a runaway to report
  Settings settings;   // what to make them with
  int32_t retiredCount;
  Engine retired[Channel::RetiredSlots];  // to destroy
};

struct WorkResponse {
  int32_t makeOrder, spareOrder;
  Engine engine, spareOfEngine, spare;
  Settings settings;
};

bool Logging(const Bridge& b) {
  return b.logger.log != nullptr;
}

// The glide time constant of each of the two smoothers: the value is within 1 % of a step's
// target after 20 ms and arrives after some 50 ms.
constexpr double GlideSeconds = 0.003;

// The steps in which mix and feedback glide: every sample its own block while they move.
// Steps of 16 samples left a staircase at -56 dBFS above 6 kHz (mix 0 to 1 on a 1.5 kHz
// tone) and of 4 at -60; single samples give -110 dBFS, for some 1 % of a core while a
// host moves the mix every block, and nothing once it stands.
constexpr uint32_t StepLength = 1;

// The glide's value at the middle of the next `samples` samples, having moved past them.
float Advance(Glide& glide, uint32_t samples) {
  double middle = glide.Target();
  for (uint32_t k = 0; k < samples; ++k) {
    const double value = glide.Next();
    if (k == samples / 2) middle = value;
  }
  return static_cast<float>(middle);
}

// The ports as the module is to have them: the cutoff held below half the rate.
Settings ReadPorts(const Bridge& b) {
  Settings s = b.current;
  for (const PortInfo& p : PortTable) {
    if (p.kind == PortKind::Control && b.ports[p.index] != nullptr) {
      s.value[p.index] = *b.ports[p.index];
    }
  }
  return Sounding(s, b.rate);
}

LV2_Handle Instantiate(const LV2_Descriptor* descriptor, double rate, const char* bundle,
                       const LV2_Feature* const* features) {
  auto* b = new (std::nothrow) Bridge();
  if (b == nullptr) return nullptr;
  for (const Variant& v : Variants) {
    if (std::strcmp(v.uri, descriptor->URI) == 0) b->variant = &v;
  }
  if (b->variant == nullptr) {
    delete b;
    return nullptr;
  }
  b->channels = b->variant->channels;
  LV2_URID_Map* map = nullptr;
  LV2_Log_Log* log = nullptr;
  const LV2_Options_Option* options = nullptr;
  for (int i = 0; features != nullptr && features[i] != nullptr; ++i) {
    if (std::strcmp(features[i]->URI, LV2_URID__map) == 0) {
      map = static_cast<LV2_URID_Map*>(features[i]->data);
    } else if (std::strcmp(features[i]->URI, LV2_WORKER__schedule) == 0) {
      b->worker = static_cast<LV2_Worker_Schedule*>(features[i]->data);
    } else if (std::strcmp(features[i]->URI, LV2_OPTIONS__options) == 0) {
      options = static_cast<const LV2_Options_Option*>(features[i]->data);
    } else if (std::strcmp(features[i]->URI, LV2_LOG__log) == 0) {
      log = static_cast<LV2_Log_Log*>(features[i]->data);
    }
  }
  if (map != nullptr && log != nullptr) lv2_log_logger_init(&b->logger, map, log);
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
  // The module takes float pins only from this length on; longer host blocks go to it in
  // chunks of at most ChunkLength (PortTable.h).
  blockLength = std::clamp(blockLength, static_cast<uint32_t>(MinConvertedPinLength), ChunkLength);
  b->link = new (std::nothrow) ModuleLink(bundle, static_cast<int32_t>(blockLength),
                                          static_cast<int32_t>(std::lround(rate)));
  if (b->link == nullptr || !b->link->Loaded()) {
    delete b;
    return nullptr;
  }
  if (!b->channel.Init(*b->link, b->channels, static_cast<int32_t>(std::lround(rate)))) {
    delete b;
    return nullptr;
  }
  for (double*& buffer : b->scaledCv) buffer = new (std::nothrow) double[blockLength]();
  ZelEffect* probe = b->link->MakeBare();
  if (probe == nullptr || !b->scaledCv[0] || !b->scaledCv[1] || !b->scaledCv[2]) {
    b->link->Unload(probe);
    delete b;
    return nullptr;
  }
  b->facts = ReadModuleFacts(probe);
  b->link->Unload(probe);
  b->timing = Timing::ForRate(rate);
  b->rate = rate;
  for (Glide& g : b->glide) g.SetTime(GlideSeconds, rate);
  b->mixGlide.SetTime(GlideSeconds, rate);
  b->feedbackGlide.SetTime(GlideSeconds, rate);
  // The defaults the Turtle file gives, until the host connects its control ports.
  for (const PortInfo& p : PortTable) {
    b->current.value[p.index] = float(RangeOf(b->facts, p).value);
  }
  b->current = Sounding(b->current, rate);
  b->channel.Reset(*b->link, b->current, b->facts.OrderFor(b->current.value[PortOrder]), false);
  if (!b->channel.HasFilter()) {
    delete b;
    return nullptr;
  }
  b->channel.KeepLeftBehind(b->worker == nullptr);
  if (b->worker == nullptr && Logging(*b)) {
    lv2_log_note(&b->logger,
                 "Brimvale-XF: this host offers no worker, so the filter is prepared for every "
                 "order at activation\n");
  }
  return b;
}

void ConnectPort(LV2_Handle handle, uint32_t index, void* data) {
  auto* b = static_cast<Bridge*>(handle);
  if (index >= PortCountIn(*b->variant)) return;
  const PortAt at = PortOf(*b->variant, index);
  if (at.port == PortInput) {
    b->input[at.channel] = static_cast<const float*>(data);
  } else if (at.port == PortOutput) {
    b->output[at.channel] = static_cast<float*>(data);
  } else {
    b->ports[at.port] = static_cast<const float*>(data);
  }
}

void ReportRunawaysWithoutWorker(Bridge* b) {
  const uint32_t runaways = b->channel.RunawayCount();
  if (b->worker == nullptr && runaways != b->runawaysReported && Logging(*b)) {
    lv2_log_warning(&b->logger,
                    "Brimvale-XF: the filter ran away %u times (output beyond +24 dBFS or not "
                    "finite) and was faded out and restarted; lower Feedback, Q or the CV "
                    "depth\n",
                    runaways - b->runawaysReported);
  }
  b->runawaysReported = runaways;
}

// Outside the audio thread: a changed order is taken here directly, on fresh instances.
void Activate(LV2_Handle handle) {
  auto* b = static_cast<Bridge*>(handle);
  b->current = ReadPorts(*b);
  const int32_t before = b->channel.HeadingOrder();
  const int32_t order = b->facts.OrderFor(b->current.value[PortOrder]);
  b->channel.Reset(*b->link, b->current, order, true);
  if (b->worker == nullptr) {
    int slot = 0;
    for (int32_t o : b->facts.Orders()) {
      if (slot == int(std::size(b->prepared))) break;
      Bridge::Prepared& p = b->prepared[slot++];
      Engine& engine = p.engine;
      if (engine.Filled() && (p.order != o || o == order)) engine.Unload(*b->link);
      if (o != order) {
        if (!engine.Filled()) {
          engine = b->channel.MakeEngine(*b->link, b->current, o, true);
        } else {
          // Kept from the last activation: bring it to the settings of this one.
          Settings applied = p.made;
          engine.Apply(b->current, applied);
          engine.Start(*b->link);
        }
      }
      p.order = o;
      p.made = b->current;
    }
  }
  if (b->worker == nullptr && before != order && Logging(*b)) {
    lv2_log_note(&b->logger, "Brimvale-XF: Order %d (was %d) taken at activation\n", order, before);
  }
  ReportRunawaysWithoutWorker(b);
  b->fresh = true;
  b->active = true;
}

void Deactivate(LV2_Handle handle) {
  auto* b = static_cast<Bridge*>(handle);
  b->channel.Stop(*b->link);
  // The orders prepared for a host without a worker are kept for the next activation, which
  // starts them again; stopped, they hold no block buffers meanwhile.
  for (Bridge::Prepared& p : b->prepared) p.engine.Stop(*b->link);
  ReportRunawaysWithoutWorker(b);
  b->active = false;
}

// Whether the retired list has room for what a new job may bring.
bool RetiredRoom(const Bridge* b) {
  return b->channel.RetiredRoom(RetiredReserve);
}

// Without a worker: before a block, an order change to an order prepared at activation.
void TakePreparedOrder(Bridge* b) {
  const Channel& c = b->channel;
  const int32_t order = b->facts.OrderFor(b->current.value[PortOrder]);
  if (order == c.HeadingOrder() || c.ChangingOrder() || c.Recovering() || !RetiredRoom(b)) {
    return;
  }
  for (Bridge::Prepared& p : b->prepared) {
    if (!p.engine.Filled() || p.order != order) continue;
    b->channel.TakeOrderChange(std::exchange(p.engine, Engine{}), Engine{}, order, p.made,
                               b->timing);
    return;
  }
}

// Without a worker, after a block: the filter an order change left behind becomes the
// prepared filter of its order again, so that a change back is taken at once (its state is
// cleared when it is taken).
void ReclaimLeftBehind(Bridge* b) {
  const Channel::LeftBehind left = b->channel.TakeLeftBehind();
  if (!left.engine.Filled()) return;
  Bridge::Prepared* slot = nullptr;
  for (Bridge::Prepared& p : b->prepared) {
    if (p.order == left.order && !p.engine.Filled()) slot = &p;
  }
  if (slot == nullptr) {
    b->channel.Discard(left.engine);
    return;
  }
  slot->engine = left.engine;
  slot->made = left.applied;
}

// After a block: what the channel needs from the worker, in one job.
void ScheduleWork(Bridge* b) {
  b->reportPending |= b->channel.TakeRunawayReport();
  if (b->worker == nullptr) return;
  if (b->orderAnswerLost.exchange(false, std::memory_order_acquire)) b->orderJob = false;
  if (b->spareAnswerLost.exchange(false, std::memory_order_acquire)) b->spareJob = false;
  const Channel& c = b->channel;
  WorkRequest r{};
  const int32_t order = b->facts.OrderFor(b->current.value[PortOrder]);
  const bool room = RetiredRoom(b);
  if (order != c.HeadingOrder() && !b->orderJob && !c.ChangingOrder() && !c.Recovering() && room) {
    r.makeOrder = order;
  } else if (!c.HasSpare() && !b->spareJob && !b->orderJob && room) {
    r.spareOrder = c.HeadingOrder();
  }
  r.report = b->reportPending ? 1 : 0;
  std::copy_n(c.Retired(), c.RetiredCount(), r.retired);
  r.retiredCount = c.RetiredCount();
  if (r.makeOrder == 0 && r.spareOrder == 0 && r.report == 0 && r.retiredCount == 0) return;
  r.settings = b->current;
  if (b->worker->schedule_work(b->worker->handle, sizeof r, &r) != LV2_WORKER_SUCCESS) return;
  b->orderJob |= r.makeOrder != 0;
  b->spareJob |= r.spareOrder != 0;
  b->reportPending = false;
  b->channel.ClearRetired();
}

void Run(LV2_Handle handle, uint32_t samples) {
  auto* b = static_cast<Bridge*>(handle);
  if (!b->active) return;
  for (uint32_t c = 0; c < b->channels; ++c) {
    if (b->input[c] == nullptr || b->output[c] == nullptr) return;
  }
  b->current = ReadPorts(*b);
  if (b->worker == nullptr) TakePreparedOrder(b);

  const Port cv[3] = {PortCutoffCv, PortQCv, PortGainCv};
  const Port cvOn[3] = {PortCutoffCvOn, PortQCvOn, PortGainCvOn};
  bool modulated[3];
  for (int i = 0; i < 3; ++i) {
    modulated[i] = b->ports[cv[i]] != nullptr && On(b->current.value[cvOn[i]]);
  }
  // A glide heads for the new value; the CV, when it moves the value, owns the pin. Before
  // anything is heard the value is taken at once.
  for (int i = 0; i < 3; ++i) {
    double target = 0.0;
    if (!b->aim[i].Target(b->current, i, target)) {
      // No glide through this range: the setting as the module takes it.
      b->glide[i].Jump(b->glide[i].Target());
      continue;
    }
    if (modulated[i] || b->fresh) {
      b->glide[i].Jump(target);
    } else {
      b->glide[i].Toward(target);
    }
  }
  const struct {
    Glide& glide;
    Port port;
  } stepped[] = {{b->mixGlide, PortMix}, {b->feedbackGlide, PortFeedback}};
  for (const auto& g : stepped) {
    const float target = b->current.value[g.port];
    if (std::isnan(target)) {
      g.glide.Jump(g.glide.Target());  // refused by the module: what is in force stays
    } else if (b->fresh) {
      g.glide.Jump(target);
    } else {
      g.glide.Toward(target);
    }
  }
  b->fresh = false;
  const uint32_t chunkLength = static_cast<uint32_t>(b->link->BlockLength());
  for (uint32_t done = 0; done < samples;) {
    const uint32_t n = std::min(chunkLength, samples - done);
    const double* scaled[3] = {};
    for (int i = 0; i < 3; ++i) {
      if (modulated[i]) {
        const float* from = b->ports[cv[i]] + done;
        for (uint32_t s = 0; s < n; ++s) b->scaledCv[i][s] = from[s] * FullScale16;
        scaled[i] = b->scaledCv[i];
      } else if (b->glide[i].Moving()) {
        for (uint32_t s = 0; s < n; ++s) {
          b->scaledCv[i][s] = PinSample(b->current, i, b->glide[i].Next());
        }
        scaled[i] = b->scaledCv[i];
        // A pin leaves its last sample in force; once arrived, the setting is sent again,
        // so that it is the setting's exactly.
        if (!b->glide[i].Moving()) {
          b->channel.Reapply(ModulatedPort[i]);
        }
      }
    }
    const bool stepping = b->mixGlide.Moving() || b->feedbackGlide.Moving();
    const uint32_t step = stepping ? StepLength : n;
    for (uint32_t at = 0; at < n; at += step) {
      const uint32_t m = std::min(step, n - at);
      Settings stepped;  // the ports with this step's mix and feedback
      if (stepping) {
        stepped = b->current;
        stepped.value[PortMix] = Advance(b->mixGlide, m);
        stepped.value[PortFeedback] = Advance(b->feedbackGlide, m);
      }
      const Settings& settings = stepping ? stepped : b->current;
      const double* pins[3] = {};
      for (int i = 0; i < 3; ++i) pins[i] = scaled[i] == nullptr ? nullptr : scaled[i] + at;
      const float* in[MaxChannels] = {};
      float* out[MaxChannels] = {};
      for (uint32_t c = 0; c < b->channels; ++c) {
        in[c] = b->input[c] + done + at;
        out[c] = b->output[c] + done + at;
      }
      b->channel.Process(in, out, m, pins, settings, b->timing);
    }
    done += n;
  }
  if (b->worker == nullptr) ReclaimLeftBehind(b);
  ScheduleWork(b);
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
  for (int i = 0; i < request.retiredCount; ++i) request.retired[i].Unload(*b->link);
  if (request.report != 0 && Logging(*b)) {
    lv2_log_warning(&b->logger,
                    "Brimvale-XF: the filter ran away (its output grew without bound) and was "
                    "faded out and restarted; lower Feedback, Q or the CV depth\n");
  }
  if (request.makeOrder == 0 && request.spareOrder == 0) return LV2_WORKER_SUCCESS;
  WorkResponse response{};
  response.makeOrder = request.makeOrder;
  response.spareOrder = request.spareOrder;
  response.settings = request.settings;
  const auto make = [&](int32_t order) {
    return b->channel.MakeEngine(*b->link, request.settings, order, true);
  };
  if (request.makeOrder != 0) {
    response.engine = make(request.makeOrder);
    response.spareOfEngine = make(request.makeOrder);
  }
  if (request.spareOrder != 0) response.spare = make(request.spareOrder);
  if (respond(respondHandle, sizeof response, &response) != LV2_WORKER_SUCCESS) {
    // Nothing will take these: destroy them here, and have the audio thread ask again.
    for (Engine* made : {&response.engine, &response.spareOfEngine, &response.spare}) {
      made->Unload(*b->link);
    }
    if (request.makeOrder != 0) b->orderAnswerLost.store(true, std::memory_order_release);
    if (request.spareOrder != 0) b->spareAnswerLost.store(true, std::memory_order_release);
  }
  return LV2_WORKER_SUCCESS;
}

// On the audio thread, between two run() calls: the channels take the new filters, and
// whatever they replace is retired, to be destroyed by the worker after the next run().
LV2_Worker_Status WorkResponseHandler(LV2_Handle handle, uint32_t size, const void* data) {
  auto* b = static_cast<Bridge*>(handle);
  if (size != sizeof(WorkResponse)) return LV2_WORKER_ERR_UNKNOWN;
  WorkResponse response;
  std::memcpy(&response, data, sizeof response);
  if (response.makeOrder != 0) {
    b->orderJob = false;
    b->channel.TakeOrderChange(response.engine, response.spareOfEngine, response.makeOrder,
                               response.settings, b->timing);
  }
  if (response.spareOrder != 0) {
    b->spareJob = false;
    b->channel.TakeSpare(response.spare, response.spareOrder, response.settings);
  }
  return LV2_WORKER_SUCCESS;
}

const void* ExtensionData(const char* uri) {
  static const LV2_Worker_Interface worker{Work, WorkResponseHandler, nullptr};
  if (std::strcmp(uri, LV2_WORKER__interface) == 0) return &worker;
  return nullptr;
}

const LV2_Descriptor descriptors[] = {
    {Variants[0].uri, Instantiate, ConnectPort, Activate, Run, Deactivate, Cleanup, ExtensionData},
    {Variants[1].uri, Instantiate, ConnectPort, Activate, Run, Deactivate, Cleanup, ExtensionData},
    {Variants[2].uri, Instantiate, ConnectPort, Activate, Run, Deactivate, Cleanup, ExtensionData},
    {Variants[3].uri, Instantiate, ConnectPort, Activate, Run, Deactivate, Cleanup, ExtensionData}};
static_assert(std::size(descriptors) == std::size(Variants));

}  // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
  return index < std::size(descriptors) ? &descriptors[index] : nullptr;
}
