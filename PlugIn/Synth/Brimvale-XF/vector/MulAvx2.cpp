// Built with -mavx2 (never -mfma): intrinsics and code of internal linkage only, so that
// nothing of this file can stand in for a baseline caller's function at link time; the
// tail goes to the portable entry, which is safe in that direction.

#include "VectorImplementations.h"
#include "VectorPrimitives.h"

#if defined(__SSE2__)
#include <immintrin.h>

namespace vector_entries {

// Four products an instruction, each the one IEEE multiplication of the portable loop.
int32_t MulAvx2(const double* factors, double* data, int32_t length) {
  if (factors == nullptr || data == nullptr) return StatusNullPointer;
  if (length <= 0) return StatusSizeError;
  int32_t i = 0;
  for (; i + 8 <= length; i += 8) {
    const __m256d a = _mm256_mul_pd(_mm256_loadu_pd(factors + i), _mm256_loadu_pd(data + i));
    const __m256d b =
        _mm256_mul_pd(_mm256_loadu_pd(factors + i + 4), _mm256_loadu_pd(data + i + 4));
    _mm256_storeu_pd(data + i, a);
    _mm256_storeu_pd(data + i + 4, b);
  }
  return i < length ? MulPortable(factors + i, data + i, length - i) : StatusOk;
}

}  // namespace vector_entries

#endif
