#include "SectionDesigner.h"

#include "DesignFormulas.h"
#include "ElementaryFunctions.h"
#include "RowDesign.h"

void SectionDesigner::PrepareCosines(int32_t n) {
  if (cosineCount_ == n) return;
  for (int32_t i = 0; i < n; ++i) {
    cosines_[i] = Cosine(design::PoleAngle(i, n));
  }
  cosineCount_ = n;
}

// Exact comparisons: a NaN never matches, so it is recomputed every time, as it should.
void SectionDesigner::PreparePoles(double q, int32_t n) {
  if (polesValid_ && q == polesQ_ && n == polesCount_) return;
  PrepareCosines(n);
  const double divisor = design::PoleDivisor(q, NthRoot(q, n));
  for (int32_t i = 0; i < n; ++i) poles_[i] = cosines_[i] / divisor;
  polesQ_ = q;
  polesCount_ = n;
  polesValid_ = true;
}

// Every expression keeps its evaluation order; block processing relies on designs being
// reproducible to the bit.
void SectionDesigner::Design(SectionTaps* taps, int32_t n, int32_t sampleRate, double cutoff,
                             double q) {
  if (n <= 0) return;
  // The terms in a local, which the compiler keeps in registers across the call below (read
  // back from the members, they would wait for the stores of a new cutoff's terms).
  design::CutoffTerms<double> terms{twoK_, fourK2_, eightK2_, eightK2Minus8_};
  if (!termsValid_ || cutoff != termsCutoff_ || sampleRate != termsRate_) {
    const double rate = static_cast<double>(sampleRate);
    audible_ = design::Audible(cutoff, rate);
    terms = design::TermsOf(Tangent(design::PrewarpArgument(cutoff, rate)));
    twoK_ = terms.twoK;
    fourK2_ = terms.fourK2;
    eightK2_ = terms.eightK2;
    eightK2Minus8_ = terms.eightK2Minus8;
    termsCutoff_ = cutoff;
    termsRate_ = sampleRate;
    termsValid_ = true;
  }
  if (!audible_) {
    for (int32_t i = 0; i < n; ++i) taps[i] = SectionTaps{0, 0, 0, 0, 0};
    return;
  }
  if (!polesValid_ || q != polesQ_ || n != polesCount_) PreparePoles(q, n);
  for (int32_t i = 0; i < n; ++i) {
    const design::SectionRow<double> row = design::SectionRowOf(poles_[i], terms, true);
    // b2 is the same quotient as b0.
    taps[i] = SectionTaps{row.b0, row.b1, row.b0, row.a1, row.a2};
  }
}

void SectionDesigner::DesignRows(TapRowsRef rows, int32_t count, int32_t n, int32_t sampleRate,
                                 const double* cutoff, std::ptrdiff_t cutoffStride, const double* q,
                                 std::ptrdiff_t qStride) {
  if (n <= 0 || count <= 0) return;
#if defined(__SSE2__)
  const bool cutoffFixed = cutoffStride == 0;
  RowDesignJob job{rows,   count,       n,       static_cast<double>(sampleRate),
                   cutoff, cutoffFixed, nullptr, nullptr};
  if (qStride == 0) {
    PreparePoles(q[0], n);
    job.poles = poles_;
  } else {
    // Q's roots are taken in the lanes.
    PrepareCosines(n);
    job.poles = cosines_;
    job.q = q;
  }
  ::DesignRows(job);
#else
  for (int32_t i = 0; i < count; ++i) {
    SectionTaps row[MaxSections];
    Design(row, n, sampleRate, cutoff[i * cutoffStride], q[i * qStride]);
    rows.Put(i, row, n);
  }
#endif
}
