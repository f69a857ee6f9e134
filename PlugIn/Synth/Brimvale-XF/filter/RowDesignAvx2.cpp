// RowDesign.h's AVX2 entries. This file alone is built with -mavx2 (never FMA); it is
// entered only when the processor index says AVX2 is there.

#include <immintrin.h>

#include "RowDesignLanes.h"

void DesignRowsAvx2(const RowDesignJob& job) {
  lanes::DesignRowsIn<__m256d>(job, [](__m256d v) { return _mm256_sqrt_pd(v); });
}

void TangentsAvx2(const double* x, double* out, int32_t count) {
  lanes::TangentsIn<__m256d>(x, out, count);
}
