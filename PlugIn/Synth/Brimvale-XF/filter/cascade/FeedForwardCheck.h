#pragma once

#include <cstdint>

// Whether the pipelined kernels may take a span of block samples as they are. They skip the
// feedback step, which is exact when x + 0 * previous equals x: for every finite x but
// -0.0. The test reads the high 32 bits of each sample only: a span is refused when one
// of them marks an infinity or a NaN, or is 0x80000000, which -0.0 has (and, needlessly
// but harmlessly, the negative subnormals closer to zero than 2^-1042, which then take the
// step-by-step way and get the same bits). Bit tests only, so that no floating-point
// exception flag is raised, not even by a signalling NaN. Every entry gives the same answer.
bool FeedForwardSafe(const double* samples, int32_t count);

// The high word's exponent field, all ones for infinities and NaN, and -0.0's high word.
constexpr uint32_t HighExponentBits = 0x7FF00000u;
constexpr uint32_t MinusZeroHighWord = 0x80000000u;

namespace feed_forward_entries {
bool Portable(const double* samples, int32_t count);
#if defined(__SSE2__)
bool Sse2(const double* samples, int32_t count);
// Only to be called when ProcessorIndex() >= ProcessorAvx2.
bool Avx2(const double* samples, int32_t count);
#endif
}  // namespace feed_forward_entries
