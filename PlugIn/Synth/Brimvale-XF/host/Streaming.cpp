// The start and stop of streaming: the block buffers exist exactly between the two.

#include "../params/ZeroFilled.h"
#include "PlugIn.h"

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
  MarkLive(1);
  running = 1;
}

void PlugIn::StopProcessing() {
  running = 0;
  FreeBlockBuffers();
  MarkLive(0);
}
