// ChannelLaneJob.h's AVX2 entries: two channels to a register (SSE2's width, with AVX2's
// broadcasts from memory), four, and eight as a pair of registers (the AVX-512 width, for
// processors without it). This file alone is built with -mavx2 (never FMA); it is entered
// only when the processor index says AVX2 is there.

#include "ChannelLanes.h"

namespace {
using Lanes2 = Doubles<2>;
using Lanes4 = Doubles<4>;
using Lanes8 = channel_lanes::Pair<Lanes4>;
}  // namespace

void ChannelLanes4Avx2(const ChannelLaneJob& job) {
  channel_lanes::Run<Lanes4>(job);
}

void ChannelLanes8Avx2(const ChannelLaneJob& job) {
  channel_lanes::Run<Lanes8>(job);
}

void ChannelLanes2Avx2(const ChannelLaneJob& job) {
  channel_lanes::Run<Lanes2>(job);
}
