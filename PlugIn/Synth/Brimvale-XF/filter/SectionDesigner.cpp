/*
 * Computes low-pass section taps and keeps the intermediate results that only change with some of
 * the inputs. Design reuses three caches: cosines keyed by n, the root of Q by Q and n, and the
 * cutoff terms by cutoff and rate. With SSE2, DesignRows takes only the first two from here and
 * leaves the tangent to the lanes; otherwise it calls Design for each sample. Calls write the
 * caches, so threads must not share a designer unsynchronised.
 */
#include "SectionDesigner.h"

#include <algorithm>
#include <numbers>

#include "ElementaryFunctions.h"
#include "RowDesign.h"

namespace {
constexpr double Pi = std::numbers::pi;
}

void SectionDesigner::PrepareCosines(int32_t n) {
  // n must not exceed MaxSections, the length of cosines_. For n = 2 the angles are 5/8 and 7/8 of
  // pi, with cosines of about -0.383 and -0.924.
  if (cosineCount_ == n) return;
  for (int32_t i = 0; i < n; ++i) {
    const double theta =
        static_cast<double>((2 * (i + 1) + 2 * n) - 1) * Pi / static_cast<double>(4 * n);
    cosines_[i] = Cosine(theta);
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
    const double k = Tangent(cutoff * Pi / rate);
    // The negated comparisons make a NaN cutoff silent as well, along with 0 Hz and exactly half
    // the rate.
    silent_ = !(cutoff < rate * 0.5) || !(cutoff > 0.0);
    twoK_ = 2.0 * k;
    fourK2_ = twoK_ * twoK_;
    eightK2_ = twoK_ * 2.0 * twoK_;
    eightK2Minus8_ = eightK2_ - 8.0;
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
  for (int32_t i = 0; i < n; ++i) {
    double p = cosines_[i];
    if (resonant) p = p / power_;
    const double eightKp = (4.0 * p) * twoK_;
    // The cosines are negative and twoK_ is positive here, so d is at least 4 and the divisions
    // below never meet a zero.
    const double d = fourK2_ - eightKp + 4.0;
    SectionTaps& c = taps[i];
    c.b0 = fourK2_ / d;
    c.b1 = eightK2_ / d;
    c.b2 = c.b0;  // the same quotient as b0
    c.a1 = eightK2Minus8_ / d;
    c.a2 = (fourK2_ + eightKp + 4.0) / d;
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
    // With one Q for the whole block the root is taken once and divided in here, the same quotient
    // Design forms, so the lanes use the poles as they are.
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
