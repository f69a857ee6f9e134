#pragma once

// Vectors of doubles in the compiler's vector extension, and the few helpers every lane
// routine of the module shares: its + - * / and comparisons work lane by lane, lane moves
// are __builtin_shufflevector, and everything here is written once for any width. A plain
// double counts as a vector of one lane, so that a routine written over V also runs on one
// value (its masks are then bools).
//
// No operation here fuses or reorders arithmetic (the project builds with
// -ffp-contract=off, and no file that includes this one enables FMA), so every lane computes
// exactly what the scalar expression computes. Internal linkage throughout: a file built for
// AVX2 gets its own copy of every function and never lends one to code that runs without
// AVX2.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

// The instructions some helpers name, as GCC's builtins; another compiler (the fuzzing
// build's) takes the plain forms, which give the same bits.
#if defined(__GNUC__) && !defined(__clang__) && defined(__SSE2__)
#define BRIMVALE_LANES_SSE2 1
#else
#define BRIMVALE_LANES_SSE2 0
#endif
#if BRIMVALE_LANES_SSE2 && defined(__AVX__)
#define BRIMVALE_LANES_AVX 1
#else
#define BRIMVALE_LANES_AVX 0
#endif

namespace {

namespace lane_types {
template <int W>
struct Of {
  typedef double Doubles __attribute__((vector_size(8 * W)));
  typedef int64_t Words __attribute__((vector_size(8 * W)));
  typedef uint32_t HalfWords __attribute__((vector_size(8 * W)));
};
}  // namespace lane_types

// W doubles (W = 2, 4, 8), and W 64-bit lane masks (all bits set where a comparison holds).
// A width the file's instruction set has no register for is lowered to several registers;
// GCC then notes (-Wpsabi) at the lines that instantiate a function taking such a vector by
// value that its calling convention changed, which matters to nothing here (no such
// function crosses a file), so such a file is compiled with -Wno-psabi.
template <int W>
using Doubles = typename lane_types::Of<W>::Doubles;
template <int W>
using Words = typename lane_types::Of<W>::Words;
// 2 W 32-bit words: the halves of W doubles, the low half of each first.
template <int W>
using HalfWords = typename lane_types::Of<W>::HalfWords;

// The mask type of V's comparisons: bool for a double.
template <typename V>
using Mask = decltype(V{} < V{});

// Lanes of V: 1 for a double.
template <typename V>
constexpr int Width = sizeof(V) / sizeof(double);

// c in every lane (c itself for a double; a type of its own may say how, with V::Splat).
template <typename V>
[[gnu::always_inline]] inline V Splat(double c) {
  if constexpr (std::is_same_v<V, double>) {
    return c;
  } else if constexpr (requires { V::Splat(c); }) {
    return V::Splat(c);
  } else {
    V v;
    for (int j = 0; j < Width<V>; ++j) v[j] = c;
    return v;
  }
}

// Width<V> doubles from `from` and to `to`, neither aligned.
// A type of its own may say how, with V::Load and V::Store.
template <typename V>
[[gnu::always_inline]] inline V Load(const double* from) {
  if constexpr (requires { V::Load(from); }) {
    return V::Load(from);
  } else {
    V v;
    std::memcpy(&v, from, sizeof v);
    return v;
  }
}

template <typename V>
[[gnu::always_inline]] inline void Store(const V& v, double* to) {
  if constexpr (requires { V::Store(v, to); }) {
    V::Store(v, to);
  } else {
    std::memcpy(to, &v, sizeof v);
  }
}

// The first `count` lanes (0 <= count <= Width<V>) from `from`, the others `fill`; and the
// first `count` lanes to `to`, nothing else touched.
template <typename V>
[[gnu::always_inline]] inline V LoadFirst(const double* from, int count, double fill) {
  double lanes[Width<V>];
  for (int j = 0; j < Width<V>; ++j) lanes[j] = j < count ? from[j] : fill;
  return Load<V>(lanes);
}

template <typename V>
[[gnu::always_inline]] inline void StoreFirst(const V& v, double* to, int count) {
  std::memcpy(to, &v, static_cast<std::size_t>(count) * sizeof(double));
}

// A mask with lane j set where on[j].
template <typename V>
[[gnu::always_inline]] inline Mask<V> MaskOf(const bool (&on)[Width<V>]) {
  if constexpr (std::is_same_v<V, double>) {
    return on[0];
  } else {
    Mask<V> m{};
    for (int j = 0; j < Width<V>; ++j) m[j] = on[j] ? -1 : 0;
    return m;
  }
}

// m ? a : b, lane by lane, by bits alone: no lane's value is computed or rounded. For two
// and four lanes the instructions are named: written as bit operations, the compiler makes
// b ^ ((a ^ b) & m) of them, three steps in a row from a to the result where SSE2's and,
// and-not and or take two and AVX's blend one (in a chain of latencies, such as a history
// kept while a lane idles, the difference shows).
template <typename V>
[[gnu::always_inline]] inline V Select(Mask<V> m, V a, V b) {
  if constexpr (std::is_same_v<V, double>) {
    return m ? a : b;
  } else {
#if BRIMVALE_LANES_AVX
    if constexpr (std::is_same_v<V, Doubles<4>>)
      return std::bit_cast<V>(__builtin_ia32_blendvpd256(std::bit_cast<Doubles<4>>(b),
                                                         std::bit_cast<Doubles<4>>(a),
                                                         std::bit_cast<Doubles<4>>(m)));
#endif
#if BRIMVALE_LANES_SSE2
    if constexpr (std::is_same_v<V, Doubles<2>>) {
      const Doubles<2> mask = std::bit_cast<Doubles<2>>(m);
      return std::bit_cast<V>(
          __builtin_ia32_orpd(__builtin_ia32_andpd(mask, std::bit_cast<Doubles<2>>(a)),
                              __builtin_ia32_andnpd(mask, std::bit_cast<Doubles<2>>(b))));
    }
#endif
    return std::bit_cast<V>((m & std::bit_cast<Mask<V>>(a)) | (~m & std::bit_cast<Mask<V>>(b)));
  }
}

// The correctly rounded square root of every lane, as IEEE defines it (the instruction for
// two and four lanes, which the vector extension has no operator for).
template <typename V>
[[gnu::always_inline]] inline V Sqrt(V v) {
#if BRIMVALE_LANES_SSE2
  if constexpr (std::is_same_v<V, Doubles<2>>) return __builtin_ia32_sqrtpd(v);
#endif
#if BRIMVALE_LANES_AVX
  if constexpr (std::is_same_v<V, Doubles<4>>) return __builtin_ia32_sqrtpd256(v);
#endif
  if constexpr (std::is_same_v<V, double>) {
    return __builtin_sqrt(v);
  } else {
    for (int j = 0; j < Width<V>; ++j) v[j] = __builtin_sqrt(v[j]);
    return v;
  }
}

// Whether m holds in some lane: for two or four 64-bit lanes the lanes' sign bits in one
// instruction (the four-lane form only in a file built for AVX, the only kind that makes
// vectors of four), which the compiler does not find on its own.
template <typename M>
[[gnu::always_inline]] inline bool AnyLane(M m) {
  if constexpr (std::is_integral_v<M>) {
    return m != 0;  // a double's mask (bool, or bools combined by & and |)
  } else {
    constexpr int W = sizeof(M) / sizeof(m[0]);
#if BRIMVALE_LANES_SSE2
    if constexpr (std::is_same_v<M, Mask<Doubles<2>>>)
      return __builtin_ia32_movmskpd(std::bit_cast<Doubles<2>>(m)) != 0;
#endif
#if BRIMVALE_LANES_AVX
    if constexpr (std::is_same_v<M, Mask<Doubles<4>>>)
      return __builtin_ia32_movmskpd256(std::bit_cast<Doubles<4>>(m)) != 0;
#endif
    bool any = false;
    for (int j = 0; j < W; ++j) any |= m[j] != 0;
    return any;
  }
}

namespace lane_moves {
template <typename V, std::size_t... J>
[[gnu::always_inline]] inline V Below(V below, V v, std::index_sequence<J...>) {
  constexpr int W = Width<V>;
  return __builtin_shufflevector(below, v, (W - 1 + static_cast<int>(J))...);
}
template <typename V, std::size_t... J>
[[gnu::always_inline]] inline V In(double first, V v, std::index_sequence<J...>) {
  constexpr int W = Width<V>;
  const V bottom = {first};  // first in lane 0; what the others hold is not taken
  return __builtin_shufflevector(bottom, v, 0, (W + static_cast<int>(J))...);
}
}  // namespace lane_moves

// Every lane moved up one: {below[W - 1], v[0], ..., v[W - 2]}, the top lane of `below`
// entering at the bottom.
template <typename V>
[[gnu::always_inline]] inline V ShiftUp(V below, V v) {
  return lane_moves::Below(below, v, std::make_index_sequence<Width<V>>{});
}

// {first, v[0], ..., v[W - 2]}.
template <typename V>
[[gnu::always_inline]] inline V ShiftIn(double first, V v) {
  return lane_moves::In(first, v, std::make_index_sequence<Width<V> - 1>{});
}

}  // namespace
