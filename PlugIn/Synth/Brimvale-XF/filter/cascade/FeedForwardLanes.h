#pragma once

// The lane form of FeedForwardSafe (FeedForwardCheck.h), written once for any vector width:
// FeedForwardCheck.cpp instantiates it for SSE2 and FeedForwardCheckAvx2.cpp for AVX2.
// Internal linkage, for the reason vector/Lanes.h gives.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "../../vector/Lanes.h"
#include "FeedForwardCheck.h"

namespace {
namespace feed_forward_lanes {

template <int W>
struct Floats {
  typedef float Type __attribute__((vector_size(8 * W)));
};

// The high words of 2 W samples, from two vectors of W, in an order of their own (which an
// OR over all of them does not care about): within each 16 bytes the odd 32-bit words of a,
// then those of b. A move that stays inside 16-byte halves, on words taken as floats: the
// compiler then makes one instruction of it (on integers, or across the halves, three).
template <int W, std::size_t... J>
[[gnu::always_inline]] inline HalfWords<W> HighWords(const double* samples,
                                                     std::index_sequence<J...>) {
  using F = typename Floats<W>::Type;
  F a, b;
  std::memcpy(&a, samples, sizeof a);
  std::memcpy(&b, samples + W, sizeof b);
  constexpr auto word = [](int j) {
    return 4 * (j / 4) + (j % 4 < 2 ? 0 : 2 * W) + 2 * (j % 2) + 1;
  };
  return std::bit_cast<HalfWords<W>>(__builtin_shufflevector(a, b, word(static_cast<int>(J))...));
}

// 2 W samples a step, their high words gathered into one vector; the rest to the portable
// entry.
template <int W>
bool Safe(const double* samples, int32_t count) {
  using Words32 = HalfWords<W>;
  constexpr int32_t Step = 2 * W;
  const Words32 exponent = Words32{} + HighExponentBits;
  const Words32 minusZero = Words32{} + MinusZeroHighWord;
  Words32 bad{};  // all bits set in a word that is not safe
  int32_t i = 0;
  for (; i + Step <= count; i += Step) {
    const Words32 high = HighWords<W>(samples + i, std::make_index_sequence<Step>{});
    bad |= reinterpret_cast<Words32>(((high & exponent) == exponent) | (high == minusZero));
  }
  return !AnyLane(bad) && feed_forward_entries::Portable(samples + i, count - i);
}

}  // namespace feed_forward_lanes
}  // namespace
