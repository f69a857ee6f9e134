#pragma once

#include <cstdint>

#include "Biquad.h"
#include "CascadeKernels.h"

// DesignSections with its work shared between calls, for a cutoff or Q that changes every
// sample. It computes exactly what DesignSections computes, operation for operation, but
// keeps what did not change since the last call: the pole cosines depend only on the
// section index and count, q^(1/n) only on q and n, and the pre-warped terms only on the
// cutoff and the rate. Plain data; allocates nothing.
class SectionDesigner {
 public:
  static constexpr int32_t MaxSections = 5;

  // Writes the same bits as DesignSections(coefficients, n, rate, cutoff, q), into an array
  // of n records. n must not exceed MaxSections.
  void Design(BiquadCoefficients* coefficients, int32_t n, int32_t sampleRate, double cutoff,
              double q);
  // The same design as the five coefficients the cascade reads (a0 is always 1).
  void Design(SectionTaps* taps, int32_t n, int32_t sampleRate, double cutoff, double q);

 private:
  int32_t cosineCount_ = 0;  // n the cosines are for; 0: none yet
  double cosines_[MaxSections] = {};
  bool powerValid_ = false;
  int32_t powerCount_ = 0;
  double powerQ_ = 0.0;
  double power_ = 0.0;  // pow(q, 1/n)
  bool termsValid_ = false;
  double termsCutoff_ = 0.0;
  int32_t termsRate_ = 0;
  bool silent_ = false;
  double twoK_ = 0.0, fourK2_ = 0.0, eightK2_ = 0.0, eightK2Minus8_ = 0.0;
};
