#pragma once

// Tangent (ElementaryFunctions.h) on every lane of a vector of doubles, with the bits of the
// scalar function in every lane: the reduction, the kernel and the double-double steps are
// the scalar function's own templates (TangentKernel.h, DoubleDouble.h), each lane on its
// own. The scalar function's branches become masks: both sides are computed and each
// lane selects its own (the zero keeping its sign, NaN outside |x| <= 5*pi/8, the three
// ranges of the reduction, the sign). Discarded lanes may raise floating-point exception
// flags; no value depends on them.
//
// V is a vector of doubles as vector/Lanes.h defines it (Doubles<W>), or a Twin of two: its
// + - * / and comparisons work lane by lane, and no fused multiply-add is formed.
// Everything here has internal linkage, for the reason vector/Lanes.h gives.

#include <bit>
#include <cstddef>
#include <limits>
#include <type_traits>

#include "../../vector/Lanes.h"
#include "DoubleDouble.h"
#include "TangentKernel.h"

namespace {
namespace lanes {

// vector/Lanes.h's, beside the overloads for a Twin below.
using ::AnyLane;
using ::Select;

// Two vectors as one value: every operation is done on the first and then on the second,
// so that two independent chains of latencies are interleaved instruction by instruction
// (the tangent's chain is long, and the processor's window holds too few whole chains to
// overlap them on its own). Each lane still computes what it computes alone.
template <typename V>
struct Twin {
  V first, second;
  static Twin Splat(double c) {
    const V v = ::Splat<V>(c);
    return {v, v};
  }
};

template <typename V>
struct IsTwin : std::false_type {};
template <typename V>
struct IsTwin<Twin<V>> : std::true_type {};

#define BRIMVALE_TWIN_OPERATOR(op)                                          \
  template <typename V>                                                     \
  [[gnu::always_inline]] inline Twin<V> operator op(Twin<V> x, Twin<V> y) { \
    return {x.first op y.first, x.second op y.second};                      \
  }                                                                         \
  template <typename V>                                                     \
  [[gnu::always_inline]] inline Twin<V> operator op(double x, Twin<V> y) {  \
    return {x op y.first, x op y.second};                                   \
  }                                                                         \
  template <typename V>                                                     \
  [[gnu::always_inline]] inline Twin<V> operator op(Twin<V> x, double y) {  \
    return {x.first op y, x.second op y};                                   \
  }
BRIMVALE_TWIN_OPERATOR(+)
BRIMVALE_TWIN_OPERATOR(-)
BRIMVALE_TWIN_OPERATOR(*)
BRIMVALE_TWIN_OPERATOR(/)
#undef BRIMVALE_TWIN_OPERATOR

#define BRIMVALE_TWIN_COMPARISON(op)                                                     \
  template <typename V>                                                                  \
  [[gnu::always_inline]] inline auto operator op(Twin<V> x, Twin<V> y) {                 \
    return Twin<decltype(x.first op y.first)>{x.first op y.first, x.second op y.second}; \
  }                                                                                      \
  template <typename V>                                                                  \
  [[gnu::always_inline]] inline auto operator op(Twin<V> x, double y) {                  \
    return Twin<decltype(x.first op y)>{x.first op y, x.second op y};                    \
  }
BRIMVALE_TWIN_COMPARISON(<)
BRIMVALE_TWIN_COMPARISON(<=)
BRIMVALE_TWIN_COMPARISON(>)
BRIMVALE_TWIN_COMPARISON(==)
#undef BRIMVALE_TWIN_COMPARISON

template <typename V>
[[gnu::always_inline]] inline Twin<V> operator-(Twin<V> x) {
  return {-x.first, -x.second};
}
// The masks' operations.
template <typename M>
[[gnu::always_inline]] inline Twin<M> operator&(Twin<M> x, Twin<M> y) {
  return {x.first & y.first, x.second & y.second};
}
template <typename M>
[[gnu::always_inline]] inline Twin<M> operator|(Twin<M> x, Twin<M> y) {
  return {x.first | y.first, x.second | y.second};
}
template <typename M>
[[gnu::always_inline]] inline Twin<M> operator~(Twin<M> x) {
  return {~x.first, ~x.second};
}

// Whether m holds in some lane of either vector: both halves are tested first, then their
// two truth values combined.
template <typename M>
[[gnu::always_inline]] inline bool AnyLane(Twin<M> m) {
  const bool first = AnyLane(m.first);
  const bool second = AnyLane(m.second);
  return first || second;
}

template <typename V>
Twin<V> Select(Twin<Mask<V>> m, Twin<V> a, Twin<V> b) {
  return {Select<V>(m.first, a.first, b.first), Select<V>(m.second, a.second, b.second)};
}

template <typename V>
DoubleDouble<V> Select(Mask<V> m, DoubleDouble<V> a, DoubleDouble<V> b) {
  return {Select(m, a.hi, b.hi), Select(m, a.lo, b.lo)};
}

template <typename V>
[[gnu::always_inline]] inline V Tangent(V x) {
  using namespace tangent_constants;
  const V zero{};
  const Mask<V> negative = x < zero;
  const V a = Select(negative, -x, x);
  const Mask<V> small = a <= PiOver8;
  if (!AnyLane(~small)) {
    // Every lane's |x| within pi/8 (NaN's is not), where d is a with a zero low part: the
    // low part's terms in TanTail add +0, which changes nothing but the sign of a zero tail,
    // and the full path returns a zero x as itself. Here the value is positive for a nonzero
    // x and a zero of x's own sign for a zero x, so x's sign bit completes every lane.
    const V z = a * a;
    const V value = a + a * (z * Polynomial(TanTailR, z));
    const Mask<V> signBit = std::bit_cast<Mask<V>>(x) & std::bit_cast<Mask<V>>(Splat<V>(-0.0));
    return std::bit_cast<V>(std::bit_cast<Mask<V>>(value) | signBit);
  }
  const Mask<V> nearPole = a > ThreePiOver8;
  // [0, pi/8]: tan d with d = x; beyond: d = x - pi/4 or x - pi/2.
  const DoubleDouble<V> d =
      Select(small, DoubleDouble<V>{a, zero},
             MinusQuarterPis(a, Select(nearPole, Splat<V>(2.0), Splat<V>(1.0))));
  const V tail = TanTail(d);
  V value = a + tail;
  // The quotient only where a lane needs it (the design's cutoffs are mostly below rate/8).
  if (AnyLane(~small)) {
    const DoubleDouble<V> t = FastTwoSum(d.hi, tail);
    const DoubleDouble<V> num = TwoSum(Splat<V>(1.0), t.hi);
    const DoubleDouble<V> den = TwoSum(Splat<V>(1.0), -t.hi);
    const V quotient =
        Divide(Select(nearPole, DoubleDouble<V>{Splat<V>(-1.0), zero}, {num.hi, num.lo + t.lo}),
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
