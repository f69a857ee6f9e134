#pragma once

#include <cstddef>
#include <cstdint>

#include "../SectionTypes.h"

// Designs n second-order sections of a resonant low-pass: the bilinear transform, with
// pre-warping, of the analog Butterworth low-pass of order 2n, one section per conjugate
// pole pair. Q scales the damping of every section by Q^(-1/n), so the sections' quality
// factors multiply up to Q: Q = 1 is plain Butterworth, and the cascade's gain at the
// cutoff is Q / sqrt(2) for any n.
//
// A cutoff at or above half the sample rate, at or below 0 Hz, or NaN gives silent
// sections (all-zero numerators): a low-pass with nothing in its passband passes nothing.
// q <= 0 or NaN designs as q = 1. sampleRate must be positive.
//
// The work is shared between calls, for a cutoff or Q that changes every sample: the pole
// cosines depend only on the section index and count, their quotients by q^(1/n) only on q
// and n, and the pre-warped terms only on the cutoff and the rate; what did not change since
// the last call is kept. Every design is still the same to the bit as a design from
// scratch. Each section's taps come from DesignFormulas.h's SectionRowOf, the lane design's
// own code run on one sample. Plain data; allocates nothing.
class SectionDesigner {
 public:
  // Writes taps[0 .. n-1], the five coefficients the cascade reads for each section (a0 is
  // always 1), and nothing else. n must not exceed MaxSections; n <= 0 writes nothing.
  void Design(SectionTaps* taps, int32_t n, int32_t sampleRate, double cutoff, double q);

  // One design per sample, count <= rows.capacity of them: the taps of sample i in rows
  // (sections 0 .. n - 1) get what Design gives for cutoff[i * cutoffStride] and
  // q[i * qStride] (each stride 1, or 0: one value for every sample), to the bit, worked out
  // several samples at a time in vector lanes (RowDesign.h). Keeps what Design keeps between
  // calls for the pole cosines and a Q that stays.
  void DesignRows(TapRowsRef rows, int32_t count, int32_t n, int32_t sampleRate,
                  const double* cutoff, std::ptrdiff_t cutoffStride, const double* q,
                  std::ptrdiff_t qStride);

 private:
  void PrepareCosines(int32_t n);
  // poles_ for q and n: each cosine divided by DesignFormulas.h's PoleDivisor.
  void PreparePoles(double q, int32_t n);

  int32_t cosineCount_ = 0;  // n the cosines are for; 0: none yet
  double cosines_[MaxSections] = {};
  bool polesValid_ = false;
  int32_t polesCount_ = 0;
  double polesQ_ = 0.0;
  double poles_[MaxSections] = {};
  bool termsValid_ = false;
  double termsCutoff_ = 0.0;
  int32_t termsRate_ = 0;
  bool audible_ = false;
  // The cutoff terms of DesignFormulas.h.
  double twoK_ = 0.0, fourK2_ = 0.0, eightK2_ = 0.0, eightK2Minus8_ = 0.0;
};
