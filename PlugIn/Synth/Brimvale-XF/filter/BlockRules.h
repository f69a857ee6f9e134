#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

// The per-block rules an instance applies to its channel, shared by the instance's block
// (block/) and the bank of channels (channels/) so that both decide alike. Internal linkage,
// as every routine of the signal path has, so that no copy built for another instruction
// set can stand in for these.
namespace {
namespace block_rules {

inline double FiniteOrZero(double value) {
  return std::isfinite(value) ? value : 0.0;
}

// What a modulated block leaves in force: its last value, brought within the limits; a NaN
// gives back the value from before the block.
inline double WithinLimits(double value, double before, double minimum, double maximum) {
  if (std::isnan(value)) value = before;
  if (value < minimum) value = minimum;
  if (value > maximum) value = maximum;
  return value;
}

// Whether sample i's cutoff or Q differs from sample i - 1's (as !=: a NaN always differs).
inline bool DiffersFromPrevious(const double* cutoffs, const double* qs, int32_t i) {
  return (cutoffs[i] != cutoffs[i - 1]) | (qs[i] != qs[i - 1]);
}

// Whether the filter is to be skipped for a block of `count` samples `stride` apart: the
// block's minimum and maximum, by strict comparisons, are both zero. That is when the first
// sample is a zero of either sign and no later one is a nonzero number (a NaN is passed
// over by the comparisons). The scan stops at the first sample that settles it, so for
// sound it reads one or two.
inline bool Silent(const double* samples, std::ptrdiff_t stride, int32_t count) {
  if (!(samples[0] == 0.0)) return false;
  for (int32_t i = 1; i < count; ++i) {
    const double x = samples[i * stride];
    if (x < 0.0 || x > 0.0) return false;
  }
  return true;
}

}  // namespace block_rules
}  // namespace
