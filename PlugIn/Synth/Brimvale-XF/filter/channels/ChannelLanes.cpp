// The baseline entries of ChannelLaneJob.h: the plain code, one channel at a time, and two
// channels to an SSE2 register.

#include "ChannelLanes.h"

namespace {
using Lanes2 = double __attribute__((vector_size(16)));
}  // namespace

void ChannelLanes1(const ChannelLaneJob& job) {
  channel_lanes::Run<double>(job);
}

void ChannelLanes2Sse2(const ChannelLaneJob& job) {
  channel_lanes::Run<Lanes2>(job);
}
