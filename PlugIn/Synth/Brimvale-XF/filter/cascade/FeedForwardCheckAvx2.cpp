// Built with -mavx2: intrinsics and code of internal linkage only (see LaneCascadeAvx2.cpp);
// the tail goes to the baseline entry, which is safe in that direction.

#include "FeedForwardCheck.h"

#if defined(__SSE2__)
#include <immintrin.h>

namespace feed_forward_entries {

// Eight samples a step: their high words gathered into one register (in an order of their
// own, which an OR over all of them does not care about).
bool Avx2(const double* samples, int32_t count) {
  const __m256i exponent = _mm256_set1_epi32(static_cast<int32_t>(HighExponentBits));
  const __m256i minusZero = _mm256_set1_epi32(static_cast<int32_t>(MinusZeroHighWord));
  __m256i bad = _mm256_setzero_si256();
  int32_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256 a = _mm256_castpd_ps(_mm256_loadu_pd(samples + i));
    const __m256 b = _mm256_castpd_ps(_mm256_loadu_pd(samples + i + 4));
    const __m256i high = _mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
    bad = _mm256_or_si256(bad, _mm256_cmpeq_epi32(_mm256_and_si256(high, exponent), exponent));
    bad = _mm256_or_si256(bad, _mm256_cmpeq_epi32(high, minusZero));
  }
  return _mm256_movemask_epi8(bad) == 0 && Portable(samples + i, count - i);
}

}  // namespace feed_forward_entries

#endif
