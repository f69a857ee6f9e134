#pragma once

// Tangent (ElementaryFunctions.h) on every lane of a vector of doubles, with the bits of the
// scalar function in every lane: the same IEEE operations in the same order, each lane on
// its own. The scalar function's branches become masks: both sides are computed and each
// lane selects its own (the zero keeping its sign, NaN outside |x| <= 5*pi/8, the three
// ranges of the reduction, the sign). Discarded lanes may raise floating-point exception
// flags; no value depends on them.
//
// V is a vector of doubles as the compiler's vector extension defines it (__m128d, __m256d):
// its + - * / and comparisons work lane by lane, and no fused multiply-add is formed (the
// project builds with -ffp-contract=off, and the files that include this one never enable
// FMA). Everything here has internal linkage, so that a file built for AVX2 gets its own
// copy and never lends one to code that runs without AVX2.

#include <bit>
#include <cstddef>
#include <limits>

#include "TangentConstants.h"

namespace {
namespace lanes {

// The mask type of V's comparisons: all bits set in a lane where the comparison holds.
template <typename V>
using Mask = decltype(V{} < V{});

template <typename V>
constexpr int Width = sizeof(V) / sizeof(double);

// Whether m holds in some lane.
template <typename V>
bool AnyLane(Mask<V> m) {
  bool any = false;
  for (int j = 0; j < Width<V>; ++j) any |= m[j] != 0;
  return any;
}

// m ? a : b, lane by lane, by bits alone.
template <typename V>
V Select(Mask<V> m, V a, V b) {
  return std::bit_cast<V>((m & std::bit_cast<Mask<V>>(a)) | (~m & std::bit_cast<Mask<V>>(b)));
}

// Every lane c.
template <typename V>
V Splat(double c) {
  V v;
  for (std::size_t j = 0; j < sizeof(V) / sizeof(double); ++j) v[j] = c;
  return v;
}

template <typename V>
struct Double2 {
  V hi;
  V lo;
};

template <typename V>
Double2<V> Select(Mask<V> m, Double2<V> a, Double2<V> b) {
  return {Select(m, a.hi, b.hi), Select(m, a.lo, b.lo)};
}

// The scalar file's TwoSum, FastTwoSum, TwoProduct, Divide and Polynomial, expression for
// expression.
template <typename V>
Double2<V> TwoSum(V a, V b) {
  const V s = a + b;
  const V bPart = s - a;
  const V aPart = s - bPart;
  return {s, (a - aPart) + (b - bPart)};
}

template <typename V>
Double2<V> FastTwoSum(V a, V b) {
  const V s = a + b;
  return {s, b - (s - a)};
}

template <typename V>
Double2<V> TwoProduct(V a, V b) {
  constexpr double Splitter = 134217729.0;  // 2^27 + 1
  const V ta = Splitter * a;
  const V aHi = ta - (ta - a);
  const V aLo = a - aHi;
  const V tb = Splitter * b;
  const V bHi = tb - (tb - b);
  const V bLo = b - bHi;
  const V p = a * b;
  return {p, ((aHi * bHi - p) + aHi * bLo + aLo * bHi) + aLo * bLo};
}

template <typename V>
V Divide(Double2<V> n, Double2<V> d) {
  const V inverse = 1.0 / d.hi;
  const V q = n.hi * inverse;
  const Double2<V> p = TwoProduct(q, d.hi);
  const V r = ((n.hi - p.hi) - p.lo) + n.lo - q * d.lo;
  return q + r * inverse;
}

// Polynomial with vector coefficients, for the pairs of Estrin's scheme.
template <typename V, std::size_t N>
V PolynomialOf(const V (&c)[N], V x) {
  if constexpr (N == 1) {
    return c[0];
  } else {
    V pairs[(N + 1) / 2];
    for (std::size_t i = 0; i + 1 < N; i += 2) pairs[i / 2] = c[i] + x * c[i + 1];
    if constexpr (N % 2 == 1) pairs[N / 2] = c[N - 1];
    return PolynomialOf(pairs, x * x);
  }
}

template <typename V, std::size_t N>
V Polynomial(const double (&c)[N], V x) {
  if constexpr (N == 1) {
    return Splat<V>(c[0]);
  } else {
    V pairs[(N + 1) / 2];
    for (std::size_t i = 0; i + 1 < N; i += 2) pairs[i / 2] = c[i] + x * c[i + 1];
    if constexpr (N % 2 == 1) pairs[N / 2] = Splat<V>(c[N - 1]);
    return PolynomialOf(pairs, x * x);
  }
}

template <typename V>
Double2<V> MinusQuarterPis(V x, V k) {
  using namespace tangent_constants;
  const Double2<V> d = TwoSum(x - k * PiOver4Hi, -(k * PiOver4Mid));
  return {d.hi, d.lo - k * PiOver4Lo};
}

template <typename V>
V TanTail(Double2<V> d) {
  const V z = d.hi * d.hi;
  const V r = Polynomial(tangent_constants::TanTailR, z);
  return d.hi * (z * r) + (d.lo + d.lo * z);
}

template <typename V>
[[gnu::always_inline]] inline V Tangent(V x) {
  using namespace tangent_constants;
  const V zero{};
  const Mask<V> negative = x < zero;
  const V a = Select(negative, -x, x);
  const Mask<V> small = a <= PiOver8;
  const Mask<V> nearPole = a > ThreePiOver8;
  // [0, pi/8]: tan d with d = x; beyond: d = x - pi/4 or x - pi/2.
  const Double2<V> d = Select(small, Double2<V>{a, zero},
                              MinusQuarterPis(a, Select(nearPole, Splat<V>(2.0), Splat<V>(1.0))));
  const V tail = TanTail(d);
  V value = a + tail;
  // The quotient only where a lane needs it (the design's cutoffs are mostly below rate/8).
  if (AnyLane<V>(~small)) {
    const Double2<V> t = FastTwoSum(d.hi, tail);
    const Double2<V> num = TwoSum(Splat<V>(1.0), t.hi);
    const Double2<V> den = TwoSum(Splat<V>(1.0), -t.hi);
    const V quotient =
        Divide(Select(nearPole, Double2<V>{Splat<V>(-1.0), zero}, {num.hi, num.lo + t.lo}),
               Select(nearPole, t, {den.hi, den.lo - t.lo}));
    value = Select(small, value, quotient);
  }
  const V signedValue = Select(negative, -value, value);
  const V inDomain =
      Select(a <= FivePiOver8, signedValue, Splat<V>(std::numeric_limits<double>::quiet_NaN()));
  return Select(x == zero, x, inDomain);
}

}  // namespace lanes
}  // namespace
