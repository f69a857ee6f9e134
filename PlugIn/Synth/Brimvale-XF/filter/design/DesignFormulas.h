#pragma once

// The section design's formulas, written once for a double and for a vector of doubles
// (vector/Lanes.h, whose operators work lane by lane): SectionDesigner::Design evaluates
// them for one cutoff, RowDesignLanes.h for a vector of samples, so that both give the same
// bits. Internal linkage, for the reason vector/Lanes.h gives.

#include <numbers>
#include <type_traits>

#include "../../vector/Lanes.h"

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
inline Mask<T> Audible(T cutoff, double rate) {
  return (cutoff < rate * 0.5) & (cutoff > 0.0);
}

// The angle of section i's pole pair (0 <= i < n) on the analog Butterworth circle of order
// 2n, whose cosine the section's damping is.
inline double PoleAngle(int i, int n) {
  return static_cast<double>((2 * (i + 1) + 2 * n) - 1) * std::numbers::pi /
         static_cast<double>(4 * n);
}

// What the pole cosines are divided by for a Q: its n-th root `root` where Q is above 0, and
// exactly 1 (which leaves the cosine as it is, the design of Q = 1) for Q not above 0 or NaN.
template <typename T>
inline T PoleDivisor(T q, T root) {
  return Select(q > 0.0, root, Splat<T>(1.0));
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

// A section's taps (b2 is b0), all +0.0 where the cutoff is not audible.
template <typename T>
struct SectionRow {
  T b0, b1, a1, a2;
};

// The taps of the section with pole term p, for a cutoff's terms and its Audible(): the one
// place where a section is designed, for one sample or a vector of them.
template <typename T>
[[gnu::always_inline]] inline SectionRow<T> SectionRowOf(T p, const CutoffTerms<T>& terms,
                                                         Mask<T> audible) {
  const SectionQuotients<T> parts = QuotientsOf(p, terms);
  const T d = parts.d;
  // b1 = eightK2 / d is 2 b0, bit for bit, as long as no rounding falls below the normal
  // range: eightK2 = (2 twoK) twoK is 2 fourK2, and doubling commutes with rounding to
  // nearest for normal results. An audible cutoff has d >= 4 (p <= 0), so fourK2 > b0, and
  // a quotient of at least 2^-1021 makes both roundings normal. Only vanishing cutoffs (far
  // below 1 Hz) or a vanishing Q give smaller ones; they divide. The test needs no
  // quotient, so it does not wait for one: a quotient below 2^-1021 means
  // fourK2 < 2^-1021 d, and d 2^-1020 is exact for d >= 4 (or infinite). Vectors, whose
  // divider is the row design's bottleneck, double; one sample divides, as its divider is
  // free while the design waits on its chain of latencies, which the doubling would
  // lengthen (a design of five sections ran 9 % slower with it).
  T b1;
  if constexpr (std::is_same_v<T, double>) {
    b1 = terms.eightK2 / d;
  } else {
    b1 = AnyLane(audible & (terms.fourK2 < d * 0x1p-1020)) ? terms.eightK2 / d : 2.0 * parts.b0;
  }
  const T zero{};
  return {Select(audible, parts.b0, zero), Select(audible, b1, zero),
          Select(audible, parts.a1, zero), Select(audible, parts.a2, zero)};
}

}  // namespace design
}  // namespace
