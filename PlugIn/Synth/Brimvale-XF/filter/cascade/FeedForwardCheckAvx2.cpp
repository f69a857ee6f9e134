// Built with -mavx2: code of internal linkage only besides the entry (see
// LaneCascadeAvx2.cpp); the tail goes to the baseline entry, which is safe in that direction.

#include "FeedForwardCheck.h"

#if defined(__SSE2__)
#include "FeedForwardLanes.h"

namespace feed_forward_entries {

// Eight samples a step.
bool Avx2(const double* samples, int32_t count) {
  return feed_forward_lanes::Safe<4>(samples, count);
}

}  // namespace feed_forward_entries

#endif
