#pragma once

#include <cstddef>
#include <cstdint>

#include "../SectionTypes.h"

// The section design of many samples at once, one row of taps per sample, computed in
// vector lanes across samples. Each row has the bits SectionDesigner::Design gives for its
// sample's cutoff and Q: the same operations in the same order, lane by lane (IEEE
// division and square root are correctly rounded in every lane, the tangent is
// TangentLanes.h). SectionDesigner::DesignRows prepares a job and calls DesignRows.
struct RowDesignJob {
  TapRowsRef rows;       // sample i's taps, sections 0 .. sections - 1
  int32_t count;         // samples, up to rows.capacity
  int32_t sections;      // 1 to MaxSections
  double rate;           // the sample rate in Hz, > 0
  const double* cutoff;  // count cutoffs in Hz, or one for every sample (cutoffFixed)
  bool cutoffFixed;
  // Per section: the pole's cosine, already divided by Q^(1/n) when Q is the same for every
  // sample (q null).
  const double* poles;
  // Per sample: Q, whose n-th root is taken in the lanes (n = sections); where Q is not
  // above 0 the divisor is 1, which designs as Q 1.
  const double* q;
};

// Chooses the widest entry the processor index allows.
void DesignRows(const RowDesignJob& job);

// The entries, for DesignRows and the tests: two samples to an SSE2 register, four to an
// AVX2 one (call only when ProcessorIndex() >= ProcessorAvx2).
void DesignRowsSse2(const RowDesignJob& job);
void DesignRowsAvx2(const RowDesignJob& job);

// Tangent and n-th root (n >= 3 other than 4, the roots by logarithm and exponential) of
// count values, lane by lane, for the tests of the lane forms.
void TangentsSse2(const double* x, double* out, int32_t count);
void TangentsAvx2(const double* x, double* out, int32_t count);
void RootsSse2(const double* q, double* out, int32_t count, int32_t n);
void RootsAvx2(const double* q, double* out, int32_t count, int32_t n);
