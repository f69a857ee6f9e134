// An LV2 plugin that hosts the Brimvale-XF module, found in the same bundle, and drives
// it only through its exports and effect interface. run() allocates, frees, locks and logs
// nothing: property changes are SetProperty calls whose notices go to a callback that only
// returns, and every instance is made and destroyed off the audio thread, by the worker
// (order changes, the spare for a runaway's recovery, destruction, log messages) or in
// instantiate, activate, deactivate and cleanup.

#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/log/logger.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <new>

#include "Channel.h"
#include "ModuleFacts.h"
#include "ModuleLink.h"
#include "PortTable.h"

namespace {

using namespace bridge;

constexpr double FullScale = 32768.0;  // the 16-bit resolution the bridge announces
// Float pin types are accepted for blocks longer than this.
constexpr uint32_t MinimumPinLength = 17;
// Room the retired list must have before new instances are asked for: every instance
// that can exist at once (heard, fading in, spare, and the three a job can bring).
constexpr int RetiredReserve = 8;

struct Bridge {
  ModuleLink* link = nullptr;
  ModuleFacts facts{};
  Timing timing{};
  LV2_Worker_Schedule* worker = nullptr;
  LV2_Log_Logger logger{};
  bool active = false;

  const float* ports[PortCount] = {};
  float* output = nullptr;
  Settings current{};        // the ports as last read
  double* scaledCv[3] = {};  // CV samples scaled to full scale, one block each
  Channel channel;

  // Without a worker: a fresh instance of every other order, made at activation, so that
  // the first change to each order within an activation is taken at once. Some hosts only
  // connect and set the control ports after activating (ffmpeg's lv2 filter does).
  struct Prepared {
    int32_t order;
    ZelEffect* effect;
    Settings made;
  };
  Prepared prepared[8] = {};

  bool orderJob = false, spareJob = false;  // asked of the worker, not answered yet
  bool reportPending = false;               // a runaway to report through the worker
  uint32_t runawaysReported = 0;            // without a worker: reported at activation

  ~Bridge() {
    if (link != nullptr) {
      channel.Destroy(*link);
      for (Prepared& p : prepared) link->Unload(p.effect);
    }
    for (double* buffer : scaledCv) delete[] buffer;
    delete link;
  }
};

// A job for the worker. Everything is optional; the instances made are answered.
struct WorkRequest {
  int32_t channel;
  int32_t makeOrder;   // > 0: an instance of this order to fade in, and a spare of it
  int32_t spareOrder;  // > 0: a spare of this order
  int32_t report;      // a runaway to report
  Settings settings;   // what to make them with
  int32_t retiredCount;
  ZelEffect* retired[Channel::RetiredSlots];  // to destroy
};

struct WorkResponse {
  int32_t channel;
  int32_t makeOrder, spareOrder;
  ZelEffect* effect;
  ZelEffect* spareOfEffect;
  ZelEffect* spare;
  Settings settings;
};

bool Logging(const Bridge& b) {
  return b.logger.log != nullptr;
}

Settings ReadPorts(const Bridge& b) {
  Settings s = b.current;
  for (const PortInfo& p : PortTable) {
    if (p.kind == PortKind::Control && b.ports[p.index] != nullptr) {
      s.value[p.index] = *b.ports[p.index];
    }
  }
  return s;
}

LV2_Handle Instantiate(const LV2_Descriptor*, double rate, const char* bundle,
                       const LV2_Feature* const* features) {
  auto* b = new (std::nothrow) Bridge();
  if (b == nullptr) return nullptr;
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
  blockLength = std::max(blockLength, MinimumPinLength);
  b->link = new (std::nothrow) ModuleLink(bundle, static_cast<int32_t>(blockLength),
                                          static_cast<int32_t>(std::lround(rate)));
  if (b->link == nullptr || !b->link->Loaded() || !b->channel.Init(*b->link)) {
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
  // The defaults the Turtle file gives, until the host connects its control ports.
  for (const PortInfo& p : PortTable) {
    b->current.value[p.index] = float(RangeOf(b->facts, p.range).value);
  }
  b->channel.Reset(*b->link, b->current, b->facts.OrderFor(b->current.value[PortOrder]), false);
  if (!b->channel.HasInstance()) {
    delete b;
    return nullptr;
  }
  if (b->worker == nullptr && Logging(*b)) {
    lv2_log_note(&b->logger,
                 "Brimvale-XF: this host offers no worker, so the filter is prepared for every "
                 "order at activation; changing back to an order already left takes effect at "
                 "the next activation\n");
  }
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
      if (p.effect != nullptr && p.order != o) {
        b->link->Unload(p.effect);
        p.effect = nullptr;
      }
      p.order = o;
      if (o == order) {
        b->link->Unload(p.effect);
        p.effect = nullptr;
      } else if (p.effect == nullptr) {
        p.effect = b->link->Make(b->current, o, true);
        p.made = b->current;
      } else {
        b->link->Start(p.effect);
      }
    }
  }
  if (b->worker == nullptr && before != order && Logging(*b)) {
    lv2_log_note(&b->logger, "Brimvale-XF: Order %d (was %d) taken at activation\n", order, before);
  }
  ReportRunawaysWithoutWorker(b);
  b->active = true;
}

void Deactivate(LV2_Handle handle) {
  auto* b = static_cast<Bridge*>(handle);
  b->channel.Stop(*b->link);
  ReportRunawaysWithoutWorker(b);
  b->active = false;
}

// Without a worker: before a block, an order change to an order prepared at activation.
void TakePreparedOrder(Bridge* b) {
  Channel& c = b->channel;
  const int32_t order = b->facts.OrderFor(b->current.value[PortOrder]);
  if (order == c.HeadingOrder() || c.ChangingOrder() || c.Recovering() ||
      !c.RetiredRoom(RetiredReserve)) {
    return;
  }
  for (Bridge::Prepared& p : b->prepared) {
    if (p.effect != nullptr && p.order == order) {
      c.TakeOrderChange(p.effect, nullptr, order, p.made, b->timing);
      p.effect = nullptr;
      return;
    }
  }
}

// After a block: what the channel needs from the worker, in one job.
void ScheduleWork(Bridge* b) {
  Channel& c = b->channel;
  b->reportPending |= c.TakeRunawayReport();
  if (b->worker == nullptr) return;
  WorkRequest r{};
  const int32_t order = b->facts.OrderFor(b->current.value[PortOrder]);
  const bool room = c.RetiredRoom(RetiredReserve);
  if (order != c.HeadingOrder() && !b->orderJob && !c.ChangingOrder() && !c.Recovering() && room) {
    r.makeOrder = order;
  } else if (!c.HasSpare() && !b->spareJob && !b->orderJob && room) {
    r.spareOrder = c.HeadingOrder();
  }
  r.report = b->reportPending ? 1 : 0;
  r.retiredCount = c.RetiredCount();
  std::copy_n(c.Retired(), r.retiredCount, r.retired);
  if (r.makeOrder == 0 && r.spareOrder == 0 && r.report == 0 && r.retiredCount == 0) return;
  r.settings = b->current;
  if (b->worker->schedule_work(b->worker->handle, sizeof r, &r) != LV2_WORKER_SUCCESS) return;
  b->orderJob |= r.makeOrder != 0;
  b->spareJob |= r.spareOrder != 0;
  b->reportPending = false;
  c.ClearRetired();
}

void Run(LV2_Handle handle, uint32_t samples) {
  auto* b = static_cast<Bridge*>(handle);
  if (!b->active || b->ports[PortInput] == nullptr || b->output == nullptr) return;
  b->current = ReadPorts(*b);
  if (b->worker == nullptr) TakePreparedOrder(b);

  const Port cv[3] = {PortCutoffCv, PortQCv, PortGainCv};
  const Port cvOn[3] = {PortCutoffCvOn, PortQCvOn, PortGainCvOn};
  bool modulated[3];
  for (int i = 0; i < 3; ++i) {
    modulated[i] = b->ports[cv[i]] != nullptr && On(b->current.value[cvOn[i]]);
  }
  const uint32_t chunkLength = static_cast<uint32_t>(b->link->BlockLength());
  for (uint32_t done = 0; done < samples;) {
    const uint32_t n = std::min(chunkLength, samples - done);
    const double* scaled[3] = {};
    for (int i = 0; i < 3; ++i) {
      if (!modulated[i]) continue;
      const float* from = b->ports[cv[i]] + done;
      for (uint32_t s = 0; s < n; ++s) b->scaledCv[i][s] = from[s] * FullScale;
      scaled[i] = b->scaledCv[i];
    }
    b->channel.Process(b->ports[PortInput] + done, b->output + done, n, scaled, b->current,
                       b->timing);
    done += n;
  }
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
  for (int i = 0; i < request.retiredCount; ++i) b->link->Unload(request.retired[i]);
  if (request.report != 0 && Logging(*b)) {
    lv2_log_warning(&b->logger,
                    "Brimvale-XF: the filter ran away (output beyond +24 dBFS or not finite) and "
                    "was faded out and restarted; lower Feedback, Q or the CV depth\n");
  }
  if (request.makeOrder == 0 && request.spareOrder == 0) return LV2_WORKER_SUCCESS;
  WorkResponse response{};
  response.channel = request.channel;
  response.makeOrder = request.makeOrder;
  response.spareOrder = request.spareOrder;
  response.settings = request.settings;
  if (request.makeOrder != 0) {
    response.effect = b->link->Make(request.settings, request.makeOrder, true);
    response.spareOfEffect = b->link->Make(request.settings, request.makeOrder, true);
  }
  if (request.spareOrder != 0) {
    response.spare = b->link->Make(request.settings, request.spareOrder, true);
  }
  respond(respondHandle, sizeof response, &response);
  return LV2_WORKER_SUCCESS;
}

// On the audio thread, between two run() calls: the channel takes the new instances, and
// whatever they replace is retired, to be destroyed by the worker after the next run().
LV2_Worker_Status WorkResponseHandler(LV2_Handle handle, uint32_t size, const void* data) {
  auto* b = static_cast<Bridge*>(handle);
  if (size != sizeof(WorkResponse)) return LV2_WORKER_ERR_UNKNOWN;
  WorkResponse response;
  std::memcpy(&response, data, sizeof response);
  if (response.makeOrder != 0) {
    b->orderJob = false;
    b->channel.TakeOrderChange(response.effect, response.spareOfEffect, response.makeOrder,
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

const LV2_Descriptor descriptor = {PluginUri, Instantiate, ConnectPort, Activate,
                                   Run,       Deactivate,  Cleanup,     ExtensionData};

}  // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
  return index == 0 ? &descriptor : nullptr;
}
