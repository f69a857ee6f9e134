#include "VectorImplementations.h"
#include "VectorPrimitives.h"

#if defined(__SSE2__)
#include <emmintrin.h>

namespace vector_entries {

int32_t CopySse2(const void* from, void* to, int32_t length) {
  if (from == nullptr || to == nullptr) return StatusNullPointer;
  if (length <= 0) return StatusSizeError;
  const auto* in = static_cast<const double*>(from);
  auto* out = static_cast<double*>(to);
  int32_t i = 0;
  for (; i + 4 <= length; i += 4) {
    const __m128d a = _mm_loadu_pd(in + i);
    const __m128d b = _mm_loadu_pd(in + i + 2);
    _mm_storeu_pd(out + i, a);
    _mm_storeu_pd(out + i + 2, b);
  }
  return i < length ? CopyPortable(in + i, out + i, length - i) : StatusOk;
}

}  // namespace vector_entries

#endif
