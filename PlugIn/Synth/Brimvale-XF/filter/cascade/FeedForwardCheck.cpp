/*
 * Scans a block for samples that rule out skipping the feedback step, in AVX2 or SSE2 lanes where
 * built for them, the leftovers going through the portable loop.
 */
#include "FeedForwardCheck.h"

#include <cstring>

#include "../../vector/ProcessorIndex.h"
#if defined(__SSE2__)
#include "FeedForwardLanes.h"
#endif

namespace {

bool HighWordSafe(const double& sample) {
  uint64_t bits;
  std::memcpy(&bits, &sample, sizeof bits);
  const auto high = static_cast<uint32_t>(bits >> 32);
  // -0.0 has a zero exponent field, so only the second test catches it; 1.0, high word 0x3FF00000,
  // passes both.
  return (high & HighExponentBits) != HighExponentBits && high != MinusZeroHighWord;
}

}  // namespace

namespace feed_forward_entries {

bool Portable(const double* samples, int32_t count) {
  bool safe = true;
  // A count of 0 gives true, so a lane entry without leftovers keeps its own verdict.
  for (int32_t i = 0; i < count; ++i) safe &= HighWordSafe(samples[i]);
  return safe;
}

#if defined(__SSE2__)
// Four samples a step.
bool Sse2(const double* samples, int32_t count) {
  return feed_forward_lanes::Safe<2>(samples, count);
}
#endif

}  // namespace feed_forward_entries

bool FeedForwardSafe(const double* samples, int32_t count) {
#if defined(__SSE2__)
  if (ProcessorIndex() >= ProcessorAvx2) return feed_forward_entries::Avx2(samples, count);
  return feed_forward_entries::Sse2(samples, count);
#else
  return feed_forward_entries::Portable(samples, count);
#endif
}
