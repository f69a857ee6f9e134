#pragma once

// Error-free transformations and double-double arithmetic, written once for a double and,
// lane by lane, for a vector of doubles (the compiler's vector extension, vector/Lanes.h,
// whose + - * / work lane by lane). The scalar elementary functions and their lane forms
// run these same expressions, so that every lane has the scalar bits. Every expression is
// evaluated as written: the project compiles with -ffp-contract=off and without
// -ffast-math, which the transformations depend on.
//
// Internal linkage throughout: a file built for AVX2 gets its own copy and never lends one
// to code that runs without AVX2.

#include <cstddef>
#include <type_traits>

#include "../../vector/Lanes.h"  // Splat

namespace {

// An unevaluated sum hi + lo of about 106 bits.
template <typename T>
struct DoubleDouble {
  T hi;
  T lo;
};

// a + b = s.hi + s.lo exactly, for any a and b (Knuth).
template <typename T>
[[gnu::always_inline]] inline DoubleDouble<T> TwoSum(T a, T b) {
  const T s = a + b;
  const T bPart = s - a;
  const T aPart = s - bPart;
  return {s, (a - aPart) + (b - bPart)};
}

// a + b exactly, provided |a| >= |b| or a == 0 (Dekker).
template <typename T>
[[gnu::always_inline]] inline DoubleDouble<T> FastTwoSum(T a, T b) {
  const T s = a + b;
  return {s, b - (s - a)};
}

// a * b = p.hi + p.lo exactly (Dekker, with Veltkamp's split into 26-bit halves whose
// products are exact), for |a|, |b| below 2^995 and a product far from underflow.
template <typename T>
[[gnu::always_inline]] inline DoubleDouble<T> TwoProduct(T a, T b) {
  constexpr double Splitter = 134217729.0;  // 2^27 + 1
  const T ta = Splitter * a;
  const T aHi = ta - (ta - a);
  const T aLo = a - aHi;
  const T tb = Splitter * b;
  const T bHi = tb - (tb - b);
  const T bLo = b - bHi;
  const T p = a * b;
  return {p, ((aHi * bHi - p) + aHi * bLo + aLo * bHi) + aLo * bLo};
}

// (n.hi + n.lo) / (d.hi + d.lo), rounded once at the end: the first quotient q is within
// 2 ulps, its remainder n - q*d is computed exactly (TwoProduct; n.hi - p.hi is exact by
// Sterbenz's lemma as p.hi is within a factor 2 of n.hi), and the correction r/d is added.
template <typename T>
[[gnu::always_inline]] inline T Divide(DoubleDouble<T> n, DoubleDouble<T> d) {
  const T inverse = 1.0 / d.hi;
  const T q = n.hi * inverse;
  const DoubleDouble<T> p = TwoProduct(q, d.hi);
  const T r = ((n.hi - p.hi) - p.lo) + n.lo - q * d.lo;
  return q + r * inverse;
}

// c as T: itself, or in every lane.
template <typename T, typename C>
[[gnu::always_inline]] inline T AsLanes(C c) {
  if constexpr (std::is_same_v<C, T>) {
    return c;
  } else {
    return Splat<T>(c);
  }
}

// c[0] + c[1] x + ... + c[N-1] x^(N-1) by Estrin's scheme: neighbouring coefficients paired
// with x, the pairs paired with x^2, and so on. The same polynomial as Horner's rule in a
// chain of about 2 log2(N) dependent operations instead of 2N; the loops unroll fully.
// C, the coefficients' type, is double or T.
template <typename T, typename C, std::size_t N>
[[gnu::always_inline]] inline T Polynomial(const C (&c)[N], T x) {
  if constexpr (N == 1) {
    return AsLanes<T>(c[0]);
  } else {
    T pairs[(N + 1) / 2];
    for (std::size_t i = 0; i + 1 < N; i += 2) pairs[i / 2] = c[i] + x * c[i + 1];
    if constexpr (N % 2 == 1) pairs[N / 2] = AsLanes<T>(c[N - 1]);
    return Polynomial<T>(pairs, x * x);
  }
}

}  // namespace
