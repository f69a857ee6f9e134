#include "FeedForwardCheck.h"

#include <cstring>

#include "../../vector/ProcessorIndex.h"
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

bool HighWordSafe(const double& sample) {
  uint64_t bits;
  std::memcpy(&bits, &sample, sizeof bits);
  const auto high = static_cast<uint32_t>(bits >> 32);
  return (high & HighExponentBits) != HighExponentBits && high != MinusZeroHighWord;
}

}  // namespace

namespace feed_forward_entries {

bool Portable(const double* samples, int32_t count) {
  bool safe = true;
  for (int32_t i = 0; i < count; ++i) safe &= HighWordSafe(samples[i]);
  return safe;
}

#if defined(__SSE2__)
// Four samples a step: their high words gathered into one register.
bool Sse2(const double* samples, int32_t count) {
  const __m128i exponent = _mm_set1_epi32(static_cast<int32_t>(HighExponentBits));
  const __m128i minusZero = _mm_set1_epi32(static_cast<int32_t>(MinusZeroHighWord));
  __m128i bad = _mm_setzero_si128();
  int32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128 a = _mm_castpd_ps(_mm_loadu_pd(samples + i));
    const __m128 b = _mm_castpd_ps(_mm_loadu_pd(samples + i + 2));
    const __m128i high = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
    bad = _mm_or_si128(bad, _mm_cmpeq_epi32(_mm_and_si128(high, exponent), exponent));
    bad = _mm_or_si128(bad, _mm_cmpeq_epi32(high, minusZero));
  }
  return _mm_movemask_epi8(bad) == 0 && Portable(samples + i, count - i);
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
