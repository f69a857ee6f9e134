#include "VectorImplementations.h"
#include "VectorPrimitives.h"

#if defined(__SSE2__)
#include <emmintrin.h>

namespace vector_entries {

// MINPD and MAXPD are the sequential loop's own comparisons, lane by lane: minpd(a, b) is
// a < b ? a : b and maxpd(a, b) is a > b ? a : b, the second operand whenever either is
// NaN or both are zeros. With the sample as the first operand and the running value as the
// second, each lane is one of the four streams MinMaxFromStreams combines.
int32_t MinMaxSse2(const double* data, int32_t length, double* minOut, double* maxOut) {
  if (data == nullptr || minOut == nullptr || maxOut == nullptr) return StatusNullPointer;
  if (length <= 0) return StatusSizeError;
  const __m128d first = _mm_set1_pd(data[0]);
  __m128d lo01 = first, lo23 = first, hi01 = first, hi23 = first;
  int32_t i = 0;
  for (; i + 4 <= length; i += 4) {
    const __m128d x01 = _mm_loadu_pd(data + i);
    const __m128d x23 = _mm_loadu_pd(data + i + 2);
    lo01 = _mm_min_pd(x01, lo01);
    lo23 = _mm_min_pd(x23, lo23);
    hi01 = _mm_max_pd(x01, hi01);
    hi23 = _mm_max_pd(x23, hi23);
  }
  double lo[4], hi[4];
  _mm_storeu_pd(lo, lo01);
  _mm_storeu_pd(lo + 2, lo23);
  _mm_storeu_pd(hi, hi01);
  _mm_storeu_pd(hi + 2, hi23);
  MinMaxFromStreams(data, length, i, lo, hi, minOut, maxOut);
  return StatusOk;
}

}  // namespace vector_entries

#endif
