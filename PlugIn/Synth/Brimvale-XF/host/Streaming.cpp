// The start and stop of streaming: the block buffers exist exactly between the two.

#include "../params/PropertyId.h"
#include "../params/PropertyRecord.h"
#include "PlugIn.h"
#include "ZeroFilled.h"

namespace {

// The properties whose reported values block processing may change while it runs.
constexpr PropertyId liveProperties[] = {PropCutoff,    PropCutoffRange, PropGain,
                                         PropGainRange, PropQ,           PropQRange};

}  // namespace

void PlugIn::StartProcessing() {
  fullScale = CallHost(HostQueryResolution, 1, 0) == HostResolution32 ? FullScale32 : FullScale16;
  invFullScale = 1.0 / fullScale;
  lastOutput = 0.0;
  auto streamType = ZeroFilled<PinTypeRecord>();
  CallHost(HostQueryPinType, 0, reinterpret_cast<intptr_t>(&streamType));
  // Buffers left by a start without a stop would otherwise leak.
  FreeBlockBuffers();
  AllocateBlockBuffers(streamType.length);
  if (sectionStates != nullptr) {
    for (int32_t i = 0; i < sectionCount; ++i) {
      if (sectionStates[i] != nullptr) *sectionStates[i] = BiquadState{};
    }
  }
  SendLiveUpdates(1);
  running = 1;
}

void PlugIn::StopProcessing() {
  running = 0;
  FreeBlockBuffers();
  SendLiveUpdates(0);
}

void PlugIn::SendLiveUpdates(uint8_t live) {
  auto update = ZeroFilled<PropertyRecord>();
  update.live = live;
  for (PropertyId id : liveProperties) {
    update.propertyId = id;
    CallHost(HostUpdateProperty, UpdateLive, reinterpret_cast<intptr_t>(&update));
  }
}
