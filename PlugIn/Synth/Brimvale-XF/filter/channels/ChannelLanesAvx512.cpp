// ChannelLaneJob.h's AVX-512 entry: eight channels to a register. This file alone is built
// with -mavx512f (never FMA); it is entered only when the processor index says AVX-512 is
// there, with the operating system saving its registers.

#include "ChannelLanes.h"

namespace {
using Lanes8 = double __attribute__((vector_size(64)));
}  // namespace

void ChannelLanes8Avx512(const ChannelLaneJob& job) {
  channel_lanes::Run<Lanes8>(job);
}
