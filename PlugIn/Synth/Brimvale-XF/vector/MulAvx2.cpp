// Built with -mavx2 (never -mfma): code of internal linkage only besides the entry, so that
// nothing of this file can stand in for a baseline caller's function at link time; the
// tail goes to the portable entry, which is safe in that direction.

#include "VectorImplementations.h"
#include "VectorPrimitives.h"

#if defined(__SSE2__)
#include "Lanes.h"

namespace vector_entries {

// Four products an instruction, each the one IEEE multiplication of the portable loop.
int32_t MulAvx2(const double* factors, double* data, int32_t length) {
  if (factors == nullptr || data == nullptr) return StatusNullPointer;
  if (length <= 0) return StatusSizeError;
  int32_t i = 0;
  for (; i + 8 <= length; i += 8) {
    using V = Doubles<4>;
    const V a = Load<V>(factors + i) * Load<V>(data + i);
    const V b = Load<V>(factors + i + 4) * Load<V>(data + i + 4);
    Store(a, data + i);
    Store(b, data + i + 4);
  }
  return i < length ? MulPortable(factors + i, data + i, length - i) : StatusOk;
}

}  // namespace vector_entries

#endif
