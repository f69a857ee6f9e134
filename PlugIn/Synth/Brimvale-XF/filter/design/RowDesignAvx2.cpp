// RowDesign.h's AVX2 entries. This file alone is built with -mavx2 (never FMA); it is
// entered only when the processor index says AVX2 is there.

#include <immintrin.h>

#include "RowDesignLanes.h"

namespace {

struct Avx2 {
  static __m256d Sqrt(__m256d v) { return _mm256_sqrt_pd(v); }
};

}  // namespace

void DesignRowsAvx2(const RowDesignJob& job) {
  lanes::DesignRowsIn<__m256d, Avx2>(job);
}

void TangentsAvx2(const double* x, double* out, int32_t count) {
  lanes::TangentsIn<__m256d>(x, out, count);
}

void RootsAvx2(const double* q, double* out, int32_t count, int32_t n) {
  lanes::RootsIn<__m256d>(q, out, count, n);
}
