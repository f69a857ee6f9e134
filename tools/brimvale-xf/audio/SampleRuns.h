#pragma once

// Runs of samples converted and tested in vector instructions (SSE2; a plain loop
// elsewhere), with the results of the plain loop: the command line's conversions between
// the file's floats and the filter's doubles.

#include <cmath>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace cli {

// Widens count floats to doubles (exact).
inline void Widen(const float* values, std::size_t count, double* out) {
  std::size_t i = 0;
#if defined(__SSE2__)
  for (const std::size_t whole = count - count % 4; i < whole; i += 4) {
    const __m128 four = _mm_loadu_ps(values + i);
    _mm_storeu_pd(out + i, _mm_cvtps_pd(four));
    _mm_storeu_pd(out + i + 2, _mm_cvtps_pd(_mm_movehl_ps(four, four)));
  }
#endif
  for (; i < count; ++i) out[i] = values[i];
}

// Narrows count doubles to floats, rounded to nearest as a cast does.
inline void Narrow(const double* values, std::size_t count, float* out) {
  std::size_t i = 0;
#if defined(__SSE2__)
  for (const std::size_t whole = count - count % 4; i < whole; i += 4) {
    const __m128 low = _mm_cvtpd_ps(_mm_loadu_pd(values + i));
    const __m128 high = _mm_cvtpd_ps(_mm_loadu_pd(values + i + 2));
    _mm_storeu_ps(out + i, _mm_movelh_ps(low, high));
  }
#endif
  for (; i < count; ++i) out[i] = static_cast<float>(values[i]);
}

// Whether every one of count values is within +-1.0 (NaN is not).
inline bool WithinFullScale(const double* values, std::size_t count) {
  std::size_t i = 0;
  bool within = true;
#if defined(__SSE2__)
  const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFF));
  const __m128d one = _mm_set1_pd(1.0);
  __m128d all = _mm_cmpeq_pd(one, one);
  for (const std::size_t whole = count - count % 2; i < whole; i += 2) {
    const __m128d size = _mm_and_pd(_mm_loadu_pd(values + i), magnitude);
    all = _mm_and_pd(all, _mm_cmple_pd(size, one));
  }
  within = _mm_movemask_pd(all) == 3;
#endif
  for (; i < count; ++i) within &= std::fabs(values[i]) <= 1.0;
  return within;
}

}  // namespace cli
