// RowDesign.h's AVX2 entries. This file alone is built with -mavx2 (never FMA); it is
// entered only when the processor index says AVX2 is there.

#include <immintrin.h>

#include "RowDesignLanes.h"

namespace {

struct Avx2 {
  static __m256d Sqrt(__m256d v) { return _mm256_sqrt_pd(v); }
  // Four samples' taps, each row as {b0, b1, b2 = b0, a1} and a2: the 4 x 4 transpose of
  // (b0, b1, b0, a1) by unpacking within 128-bit halves and exchanging halves.
  static void Store(SectionTaps* row, std::ptrdiff_t stride, __m256d b0, __m256d b1, __m256d a1,
                    __m256d a2) {
    const __m256d b0b1Even = _mm256_unpacklo_pd(b0, b1);  // samples 0 and 2
    const __m256d b0b1Odd = _mm256_unpackhi_pd(b0, b1);   // samples 1 and 3
    const __m256d b0a1Even = _mm256_unpacklo_pd(b0, a1);
    const __m256d b0a1Odd = _mm256_unpackhi_pd(b0, a1);
    const __m128d a2Low = _mm256_castpd256_pd128(a2);
    const __m128d a2High = _mm256_extractf128_pd(a2, 1);
    double* at[4];
    for (int j = 0; j < 4; ++j) at[j] = reinterpret_cast<double*>(row + j * stride);
    _mm256_storeu_pd(at[0], _mm256_permute2f128_pd(b0b1Even, b0a1Even, 0x20));
    _mm256_storeu_pd(at[1], _mm256_permute2f128_pd(b0b1Odd, b0a1Odd, 0x20));
    _mm256_storeu_pd(at[2], _mm256_permute2f128_pd(b0b1Even, b0a1Even, 0x31));
    _mm256_storeu_pd(at[3], _mm256_permute2f128_pd(b0b1Odd, b0a1Odd, 0x31));
    _mm_storel_pd(at[0] + 4, a2Low);
    _mm_storeh_pd(at[1] + 4, a2Low);
    _mm_storel_pd(at[2] + 4, a2High);
    _mm_storeh_pd(at[3] + 4, a2High);
  }
};

}  // namespace

void DesignRowsAvx2(const RowDesignJob& job) {
  lanes::DesignRowsIn<__m256d, Avx2>(job);
}

void TangentsAvx2(const double* x, double* out, int32_t count) {
  lanes::TangentsIn<__m256d>(x, out, count);
}
