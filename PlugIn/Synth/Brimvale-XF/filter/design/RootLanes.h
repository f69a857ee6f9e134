#pragma once

// NthRoot (ElementaryFunctions.h) on every lane of a vector of doubles, for the n whose
// root goes by logarithm and exponential (n >= 3 other than 4), with the scalar function's
// bits in every lane: the same expressions (LogExpKernel.h), the logarithm's reduction and
// the final scaling by 2^k lane by lane, the rest in vectors. Lanes holding anything but a
// normal positive number (zero, a subnormal, infinity, a negative number or NaN) take the
// scalar function. Internal linkage, for the reason TangentLanes.h gives.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>

#include "ElementaryFunctions.h"
#include "LogExpKernel.h"
#include "TangentLanes.h"

namespace {
namespace lanes {

// Lane j of v (a Twin's lanes counted from its first vector's on), read and written.
template <typename V>
[[gnu::always_inline]] inline double Lane(const V& v, int j) {
  if constexpr (IsTwin<V>::value) {
    constexpr int Half = Width<V> / 2;
    return j < Half ? v.first[j] : v.second[j - Half];
  } else {
    return v[j];
  }
}

template <typename V>
[[gnu::always_inline]] inline void SetLane(V& v, int j, double x) {
  if constexpr (IsTwin<V>::value) {
    constexpr int Half = Width<V> / 2;
    if (j < Half) {
      v.first[j] = x;
    } else {
      v.second[j - Half] = x;
    }
  } else {
    v[j] = x;
  }
}

// A vector of each lane's value of f, built in registers: through memory, lanes written
// one by one and read as a vector would wait on every store.
template <typename V, typename F, std::size_t... J>
[[gnu::always_inline]] inline V LanesOf(F f, std::index_sequence<J...>) {
  return V{f(static_cast<int>(J))...};
}

template <typename V, typename F>
[[gnu::always_inline]] inline V LanesOf(F f) {
  if constexpr (IsTwin<V>::value) {
    using Half = decltype(V{}.first);
    constexpr int W = Width<Half>;
    return {LanesOf<Half>(f, std::make_index_sequence<W>{}),
            LanesOf<Half>([&](int j) { return f(j + W); }, std::make_index_sequence<W>{})};
  } else {
    return LanesOf<V>(f, std::make_index_sequence<Width<V>>{});
  }
}

inline bool NormalPositive(double x) {
  return x >= 0x1p-1022 && x <= std::numeric_limits<double>::max();
}

// V is a vector of doubles or a Twin of two.
template <typename V>
V NthRoot(V q, int32_t n) {
  constexpr int W = Width<V>;
  LogParts<double> lane[W];
  bool others = false;  // a lane that is not a normal positive number
  for (int j = 0; j < W; ++j) {
    const bool normal = NormalPositive(Lane(q, j));
    others |= !normal;
    lane[j] = LogReduce(normal ? Lane(q, j) : 1.0);
  }
  const LogParts<V> parts{LanesOf<V>([&](int j) { return lane[j].mHi; }),
                          LanesOf<V>([&](int j) { return lane[j].mLo; }),
                          LanesOf<V>([&](int j) { return lane[j].c; }),
                          LanesOf<V>([&](int j) { return lane[j].e; }),
                          LanesOf<V>([&](int j) { return lane[j].minusLnHi; }),
                          LanesOf<V>([&](int j) { return lane[j].minusLnLo; })};
  // A normal q has |ln q| / n below 250, far inside ExpOf's range, and 2^k a normal double:
  // none of the scalar exponential's special cases applies.
  const ExpParts<V> e = ExpOfParts(LogOverN(LogOfParts(parts), n));
  V root =
      e.value * LanesOf<V>([&](int j) { return PowerOfTwo(static_cast<int32_t>(Lane(e.k, j))); });
  if (others) {
    for (int j = 0; j < W; ++j) {
      if (!NormalPositive(Lane(q, j))) SetLane(root, j, ::NthRoot(Lane(q, j), n));
    }
  }
  return root;
}

}  // namespace lanes
}  // namespace
