/*
 * Tests a block for NaN and infinity by adding one exponent step to each sample's magnitude bits
 * and collecting the carries into bit 63. AllFinite picks the widest loop the processor index
 * allows, and the vector loops hand their collected bits to FiniteTail, which adds the samples
 * left over and gives the verdict for the whole block. Nothing stops early, so a bad sample costs
 * no less time than a good block.
 */
#include "SampleScan.h"

#include "vector/ProcessorIndex.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace hostkit {

namespace {

bool FiniteTail(const double* samples, std::size_t from, std::size_t count, uint64_t beyond) {
  for (std::size_t i = from; i < count; ++i) {
    uint64_t bits;
    std::memcpy(&bits, samples + i, sizeof bits);
    // The sign has to be masked off first, or a plain -1.0 would already have bit 63 set and pass
    // for an infinity.
    beyond |= (bits & SampleMagnitude) + SampleExponentStep;
  }
  return (beyond >> 63) == 0;
}

#if defined(__SSE2__) && defined(__GNUC__)
// Four doubles a step, entered only where the processor has AVX2 and the module's processor
// cap allows it (so that the tests held to SSE2 run the other loop).
__attribute__((target("avx2"))) bool FiniteAvx2(const double* samples, std::size_t count) {
  const __m256i magnitude = _mm256_set1_epi64x(static_cast<int64_t>(SampleMagnitude));
  const __m256i step = _mm256_set1_epi64x(static_cast<int64_t>(SampleExponentStep));
  // Two accumulators, so that neither half of a step waits for the other's OR.
  __m256i a = _mm256_setzero_si256(), b = _mm256_setzero_si256();
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(samples + i));
    const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(samples + i + 4));
    a = _mm256_or_si256(a, _mm256_add_epi64(_mm256_and_si256(x, magnitude), step));
    b = _mm256_or_si256(b, _mm256_add_epi64(_mm256_and_si256(y, magnitude), step));
  }
  uint64_t lanes[4];
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes), _mm256_or_si256(a, b));
  // Of 21 samples the loop takes 0 to 15 and the tail 16 to 20; below 8 the tail takes them all,
  // starting from zero lanes.
  return FiniteTail(samples, i, count, lanes[0] | lanes[1] | lanes[2] | lanes[3]);
}
#endif

}  // namespace

bool AllFinite(const double* samples, std::size_t count) {
#if defined(__SSE2__) && defined(__GNUC__)
  // This test must come before the call: AVX2 instructions on a processor without them end the
  // program.
  if (ProcessorIndex() >= ProcessorAvx2) return FiniteAvx2(samples, count);
  const __m128i magnitude = _mm_set1_epi64x(static_cast<int64_t>(SampleMagnitude));
  const __m128i step = _mm_set1_epi64x(static_cast<int64_t>(SampleExponentStep));
  __m128i a = _mm_setzero_si128(), b = _mm_setzero_si128();
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + i));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + i + 2));
    a = _mm_or_si128(a, _mm_add_epi64(_mm_and_si128(x, magnitude), step));
    b = _mm_or_si128(b, _mm_add_epi64(_mm_and_si128(y, magnitude), step));
  }
  uint64_t lanes[2];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), _mm_or_si128(a, b));
  return FiniteTail(samples, i, count, lanes[0] | lanes[1]);
#else
  return FiniteTail(samples, 0, count, 0);
#endif
}

}  // namespace hostkit
