// Built with -mavx2: intrinsics and code of internal linkage only, so that nothing of this
// file can stand in for a baseline caller's function at link time; the tail goes to the
// baseline entry, which is safe in that direction.

#include "VectorImplementations.h"
#include "VectorPrimitives.h"

#if defined(__SSE2__)
#include <immintrin.h>

namespace vector_entries {

int32_t CopyAvx2(const void* from, void* to, int32_t length) {
  if (from == nullptr || to == nullptr) return StatusNullPointer;
  if (length <= 0) return StatusSizeError;
  const auto* in = static_cast<const double*>(from);
  auto* out = static_cast<double*>(to);
  int32_t i = 0;
  for (; i + 8 <= length; i += 8) {
    const __m256d a = _mm256_loadu_pd(in + i);
    const __m256d b = _mm256_loadu_pd(in + i + 4);
    _mm256_storeu_pd(out + i, a);
    _mm256_storeu_pd(out + i + 4, b);
  }
  return i < length ? CopySse2(in + i, out + i, length - i) : StatusOk;
}

}  // namespace vector_entries

#endif
