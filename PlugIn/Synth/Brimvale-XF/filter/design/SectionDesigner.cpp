#include "SectionDesigner.h"

#include <algorithm>
#include <numbers>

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

void SectionDesigner::PreparePower(double q, int32_t n) {
  if (powerValid_ && q == powerQ_ && n == powerCount_) return;
  power_ = NthRoot(q, n);
  powerQ_ = q;
  powerCount_ = n;
  powerValid_ = true;
}

// Every expression keeps its evaluation order; block processing relies on designs being
// reproducible to the bit.
void SectionDesigner::Design(SectionTaps* taps, int32_t n, int32_t sampleRate, double cutoff,
                             double q) {
  if (n <= 0) return;
  // Exact comparisons: a NaN never matches, so it is recomputed every time, as it should.
  if (!termsValid_ || cutoff != termsCutoff_ || sampleRate != termsRate_) {
    const double rate = static_cast<double>(sampleRate);
    silent_ = !design::Audible(cutoff, rate);
    const auto terms = design::TermsOf(Tangent(design::PrewarpArgument(cutoff, rate)));
    twoK_ = terms.twoK;
    fourK2_ = terms.fourK2;
    eightK2_ = terms.eightK2;
    eightK2Minus8_ = terms.eightK2Minus8;
    termsCutoff_ = cutoff;
    termsRate_ = sampleRate;
    termsValid_ = true;
  }
  if (silent_) {
    for (int32_t i = 0; i < n; ++i) taps[i] = SectionTaps{0, 0, 0, 0, 0};
    return;
  }
  PrepareCosines(n);
  const bool resonant = q > 0.0;
  if (resonant) PreparePower(q, n);
  const design::CutoffTerms<double> terms{twoK_, fourK2_, eightK2_, eightK2Minus8_};
  for (int32_t i = 0; i < n; ++i) {
    double p = cosines_[i];
    if (resonant) p = p / power_;
    const design::SectionQuotients<double> quotients = design::QuotientsOf(p, terms);
    // b2 is the same quotient as b0.
    taps[i] = SectionTaps{quotients.b0, terms.eightK2 / quotients.d, quotients.b0, quotients.a1,
                          quotients.a2};
  }
}

void SectionDesigner::DesignRows(TapRows& rows, int32_t count, int32_t n, int32_t sampleRate,
                                 const double* cutoff, std::ptrdiff_t cutoffStride, const double* q,
                                 std::ptrdiff_t qStride) {
  if (n <= 0 || count <= 0) return;
#if defined(__SSE2__)
  PrepareCosines(n);
  double poles[MaxSections];
  const bool cutoffFixed = cutoffStride == 0;
  RowDesignJob job{&rows,  count,       n,     static_cast<double>(sampleRate),
                   cutoff, cutoffFixed, poles, nullptr};
  if (qStride == 0) {
    const bool resonant = q[0] > 0.0;
    if (resonant) PreparePower(q[0], n);
    for (int32_t i = 0; i < n; ++i) poles[i] = resonant ? cosines_[i] / power_ : cosines_[i];
    ::DesignRows(job);
    return;
  }
  // Q's roots are taken in the lanes.
  std::copy_n(cosines_, n, poles);
  job.q = q;
  ::DesignRows(job);
#else
  for (int32_t i = 0; i < count; ++i) {
    SectionTaps row[MaxSections];
    Design(row, n, sampleRate, cutoff[i * cutoffStride], q[i * qStride]);
    rows.Put(i, row, n);
  }
#endif
}
