#pragma once

// The section design's formulas, written once for a double and for a vector of doubles (the
// compiler's vector extension, whose operators work lane by lane): SectionDesigner::Design
// evaluates them for one cutoff, RowDesignLanes.h for a vector of samples, so that both give
// the same bits. Internal linkage, for the reason TangentLanes.h gives.

#include <numbers>

namespace {
namespace design {

// The tangent's argument for a cutoff in Hz at `rate` Hz: the bilinear transform's
// pre-warping, k = tan(pi cutoff / rate).
template <typename T>
inline T PrewarpArgument(T cutoff, double rate) {
  return cutoff * std::numbers::pi / rate;
}

// Whether a cutoff leaves anything in the passband: below half the rate and above 0 Hz (a
// NaN is neither). A bool for a double, a lane mask for a vector.
template <typename T>
inline auto Audible(T cutoff, double rate) {
  return (cutoff < rate * 0.5) & (cutoff > 0.0);
}

// The angle of section i's pole pair (0 <= i < n) on the analog Butterworth circle of order
// 2n, whose cosine the section's damping is.
inline double PoleAngle(int i, int n) {
  return static_cast<double>((2 * (i + 1) + 2 * n) - 1) * std::numbers::pi /
         static_cast<double>(4 * n);
}

// What every section of one cutoff shares, from the pre-warped k.
template <typename T>
struct CutoffTerms {
  T twoK;
  T fourK2;         // (2k)^2: the numerator of b0 (and b2)
  T eightK2;        // 2 (2k)^2: the numerator of b1
  T eightK2Minus8;  // the numerator of a1
};

template <typename T>
inline CutoffTerms<T> TermsOf(T k) {
  const T twoK = 2.0 * k;
  const T eightK2 = twoK * 2.0 * twoK;
  return {twoK, twoK * twoK, eightK2, eightK2 - 8.0};
}

// One section's quotients for its pole term p (the pole's cosine, divided by Q^(1/n)): b0
// (which b2 repeats), a1 and a2, and the denominator d that b1 = eightK2 / d shares.
template <typename T>
struct SectionQuotients {
  T b0, a1, a2, d;
};

template <typename T>
inline SectionQuotients<T> QuotientsOf(T p, const CutoffTerms<T>& t) {
  const T eightKp = (4.0 * p) * t.twoK;
  const T d = t.fourK2 - eightKp + 4.0;
  return {t.fourK2 / d, t.eightK2Minus8 / d, (t.fourK2 + eightKp + 4.0) / d, d};
}

}  // namespace design
}  // namespace
