#include "VectorImplementations.h"
#include "VectorPrimitives.h"

#if defined(__SSE2__)
#include "Lanes.h"

namespace vector_entries {

// The sequential loop's own comparisons, lane by lane (x < lo ? x : lo is the running
// value whenever either is NaN or both are zeros; the compiler makes MINPD and MAXPD of
// them, whose definition this is). Each lane is one of the four streams MinMaxFromStreams
// combines.
int32_t MinMaxSse2(const double* data, int32_t length, double* minOut, double* maxOut) {
  if (data == nullptr || minOut == nullptr || maxOut == nullptr) return StatusNullPointer;
  if (length <= 0) return StatusSizeError;
  using V = Doubles<2>;
  const V first = Splat<V>(data[0]);
  V lo01 = first, lo23 = first, hi01 = first, hi23 = first;
  int32_t i = 0;
  for (; i + 4 <= length; i += 4) {
    const V x01 = Load<V>(data + i);
    const V x23 = Load<V>(data + i + 2);
    lo01 = x01 < lo01 ? x01 : lo01;
    lo23 = x23 < lo23 ? x23 : lo23;
    hi01 = x01 > hi01 ? x01 : hi01;
    hi23 = x23 > hi23 ? x23 : hi23;
  }
  double lo[4], hi[4];
  Store(lo01, lo);
  Store(lo23, lo + 2);
  Store(hi01, hi);
  Store(hi23, hi + 2);
  MinMaxFromStreams(data, length, i, lo, hi, minOut, maxOut);
  return StatusOk;
}

}  // namespace vector_entries

#endif
