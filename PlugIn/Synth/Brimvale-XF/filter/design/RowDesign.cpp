#include "RowDesign.h"

#include "../../vector/ProcessorIndex.h"

#if defined(__SSE2__)
#include <emmintrin.h>

#include "RowDesignLanes.h"

namespace {

struct Sse2 {
  static __m128d Sqrt(__m128d v) { return _mm_sqrt_pd(v); }
};

}  // namespace

void DesignRowsSse2(const RowDesignJob& job) {
  lanes::DesignRowsIn<__m128d, Sse2>(job);
}

void TangentsSse2(const double* x, double* out, int32_t count) {
  lanes::TangentsIn<__m128d>(x, out, count);
}

void RootsSse2(const double* q, double* out, int32_t count, int32_t n) {
  lanes::RootsIn<__m128d>(q, out, count, n);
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
