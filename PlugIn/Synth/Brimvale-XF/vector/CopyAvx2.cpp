// Built with -mavx2: code of internal linkage only besides the entry, so that nothing of this
// file can stand in for a baseline caller's function at link time; the tail goes to the
// baseline entry, which is safe in that direction.

#include "VectorImplementations.h"
#include "VectorPrimitives.h"

#if defined(__SSE2__)
#include "Lanes.h"

namespace vector_entries {

int32_t CopyAvx2(const void* from, void* to, int32_t length) {
  if (from == nullptr || to == nullptr) return StatusNullPointer;
  if (length <= 0) return StatusSizeError;
  const auto* in = static_cast<const double*>(from);
  auto* out = static_cast<double*>(to);
  int32_t i = 0;
  for (; i + 8 <= length; i += 8) {
    const auto a = Load<Doubles<4>>(in + i);
    const auto b = Load<Doubles<4>>(in + i + 4);
    Store(a, out + i);
    Store(b, out + i + 4);
  }
  return i < length ? CopySse2(in + i, out + i, length - i) : StatusOk;
}

}  // namespace vector_entries

#endif
