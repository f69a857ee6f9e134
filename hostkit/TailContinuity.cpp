/*
 * Counts the carried output samples that lie below EndLevel in a row and ends the tail when a
 * block finishes with that run at the hold or longer.
 */
#include "TailContinuity.h"

#include <cmath>

namespace hostkit {

void TailContinuity::SetRate(int32_t sampleRate) {
  hold_ = static_cast<uint64_t>(std::ceil(HoldSeconds * (sampleRate > 0 ? sampleRate : 1)));
}

void TailContinuity::AfterCarried(const double* level, double* out, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const double magnitude = std::fabs(level[i]);
    if (magnitude < Threshold) out[i] = 0.0;
    // Not "< EndLevel": a NaN counts as sound.
    quiet_ = magnitude < EndLevel ? quiet_ + 1 : 0;
  }
  if (quiet_ >= hold_) alive_ = false;
}

}  // namespace hostkit
