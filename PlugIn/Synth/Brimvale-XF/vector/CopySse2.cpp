/*
 * Copies doubles four at a time through two-lane vectors and leaves the last one to three to
 * CopyPortable.
 */
#include "VectorImplementations.h"
#include "VectorPrimitives.h"

#if defined(__SSE2__)
#include "Lanes.h"

namespace vector_entries {

int32_t CopySse2(const void* from, void* to, int32_t length) {
  if (from == nullptr || to == nullptr) return StatusNullPointer;
  if (length <= 0) return StatusSizeError;
  const auto* in = static_cast<const double*>(from);
  auto* out = static_cast<double*>(to);
  int32_t i = 0;
  for (; i + 4 <= length; i += 4) {
    const auto a = Load<Doubles<2>>(in + i);
    const auto b = Load<Doubles<2>>(in + i + 2);
    Store(a, out + i);
    Store(b, out + i + 2);
  }
  // With length 8 nothing remains, and CopyPortable given a count of 0 would return
  // StatusSizeError, hence the test.
  return i < length ? CopyPortable(in + i, out + i, length - i) : StatusOk;
}

}  // namespace vector_entries

#endif
