/*
 * Fills a job's rows of section taps several samples at a time, with lane templates that the AVX2
 * build instantiates too. DesignRows chooses between the two builds on every call, from the
 * processor index, while the tangent entry here is the SSE2 one alone.
 */
#include "RowDesign.h"

#include "../vector/ProcessorIndex.h"

#if defined(__SSE2__)
#include <emmintrin.h>

#include "RowDesignLanes.h"

namespace {

struct Sse2 {
  static __m128d Sqrt(__m128d v) { return _mm_sqrt_pd(v); }
  // Two samples' taps, each row as {b0, b1}, {b2 = b0, a1} and a2.
  static void Store(SectionTaps* row, std::ptrdiff_t stride, __m128d b0, __m128d b1, __m128d a1,
                    __m128d a2) {
    auto* first = reinterpret_cast<double*>(row);
    auto* second = reinterpret_cast<double*>(row + stride);
    _mm_storeu_pd(first, _mm_unpacklo_pd(b0, b1));
    _mm_storeu_pd(first + 2, _mm_unpacklo_pd(b0, a1));
    // A row is five doubles, so a2 is stored alone: a two-lane store here would write past the
    // row's end.
    _mm_storel_pd(first + 4, a2);
    _mm_storeu_pd(second, _mm_unpackhi_pd(b0, b1));
    _mm_storeu_pd(second + 2, _mm_unpackhi_pd(b0, a1));
    _mm_storeh_pd(second + 4, a2);
  }
};

}  // namespace

void DesignRowsSse2(const RowDesignJob& job) {
  lanes::DesignRowsIn<__m128d, Sse2>(job);
}

void TangentsSse2(const double* x, double* out, int32_t count) {
  lanes::TangentsIn<__m128d>(x, out, count);
}

void DesignRows(const RowDesignJob& job) {
#if defined(__x86_64__) || defined(__i386__)
  if (ProcessorIndex() >= ProcessorAvx2) {
    DesignRowsAvx2(job);
    return;
  }
#endif
  DesignRowsSse2(job);
}
#endif
