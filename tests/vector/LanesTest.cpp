// vector/Lanes.h at every width the module uses (a double, 2, 4, and 8 lanes, which this file
// gets lowered to narrower registers): lane moves, choices by mask and partial loads and
// stores compared bit for bit with what each lane should hold, signed zeros and NaN
// payloads among the values.

#include "vector/Lanes.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

uint64_t Bits(double x) {
  return std::bit_cast<uint64_t>(x);
}

// Lane j of v, a double counting as one lane.
template <typename V>
double LaneOf(const V& v, int j) {
  if constexpr (std::is_same_v<V, double>) {
    return v;
  } else {
    return v[j];
  }
}

// Distinct values with awkward bits: signed zeros, a NaN with a payload, a subnormal.
double Value(int j) {
  constexpr double values[] = {-0.0,  1.5, std::bit_cast<double>(0x7FF4000000000123ull), 0x1p-1060,
                               -3.25, 0.0, -std::numeric_limits<double>::infinity(),     7.0};
  return values[j % 8];
}

template <typename V>
V Sample(int offset) {
  double lanes[Width<V>];
  for (int j = 0; j < Width<V>; ++j) lanes[j] = Value(j + offset);
  return Load<V>(lanes);
}

template <typename V>
class LanesTest : public ::testing::Test {};

using Widths = ::testing::Types<double, Doubles<2>, Doubles<4>, Doubles<8>>;
TYPED_TEST_SUITE(LanesTest, Widths);

TYPED_TEST(LanesTest, ShiftsMoveEveryLaneUpByOne) {
  using V = TypeParam;
  constexpr int W = Width<V>;
  if constexpr (W > 1) {
    const V below = Sample<V>(3), v = Sample<V>(0);
    const V up = ShiftUp(below, v);
    const V in = ShiftIn(-0.0, v);
    EXPECT_EQ(Bits(LaneOf(up, 0)), Bits(LaneOf(below, W - 1)));
    EXPECT_EQ(Bits(LaneOf(in, 0)), Bits(-0.0));
    for (int j = 1; j < W; ++j) {
      EXPECT_EQ(Bits(LaneOf(up, j)), Bits(LaneOf(v, j - 1))) << "lane " << j;
      EXPECT_EQ(Bits(LaneOf(in, j)), Bits(LaneOf(v, j - 1))) << "lane " << j;
    }
  }
}

TYPED_TEST(LanesTest, SelectAndAnyLaneFollowTheMaskInEveryLane) {
  using V = TypeParam;
  constexpr int W = Width<V>;
  const V a = Sample<V>(0), b = Sample<V>(5);
  // Every pattern of lanes for up to four lanes; one lane at a time and all beyond.
  const int patterns = W <= 4 ? 1 << W : W + 2;
  for (int p = 0; p < patterns; ++p) {
    bool on[W];
    for (int j = 0; j < W; ++j) {
      on[j] = W <= 4 ? ((p >> j) & 1) != 0 : (p == W + 1 || j == p);
    }
    const Mask<V> m = MaskOf<V>(on);
    const V chosen = Select<V>(m, a, b);
    bool any = false;
    for (int j = 0; j < W; ++j) {
      any |= on[j];
      EXPECT_EQ(Bits(LaneOf(chosen, j)), Bits(on[j] ? LaneOf(a, j) : LaneOf(b, j)))
          << "pattern " << p << ", lane " << j;
    }
    EXPECT_EQ(AnyLane(m), any) << "pattern " << p;
  }
}

TYPED_TEST(LanesTest, PartialLoadsAndStoresTouchOnlyTheirLanes) {
  using V = TypeParam;
  constexpr int W = Width<V>;
  double from[W];
  for (int j = 0; j < W; ++j) from[j] = Value(j);
  for (int count = 0; count <= W; ++count) {
    const V v = LoadFirst<V>(from, count, -0.0);
    double to[W + 1];
    for (double& x : to) x = 42.0;
    StoreFirst(v, to, count);
    for (int j = 0; j < W; ++j) {
      EXPECT_EQ(Bits(LaneOf(v, j)), Bits(j < count ? from[j] : -0.0)) << count << ", " << j;
      EXPECT_EQ(Bits(to[j]), Bits(j < count ? from[j] : 42.0)) << count << ", " << j;
    }
    EXPECT_EQ(to[W], 42.0);
  }
}

TYPED_TEST(LanesTest, SplatAndSqrtGiveTheScalarBits) {
  using V = TypeParam;
  constexpr int W = Width<V>;
  const V zeros = Splat<V>(-0.0);
  const V roots = Sqrt(Sample<V>(0));
  for (int j = 0; j < W; ++j) {
    EXPECT_EQ(Bits(LaneOf(zeros, j)), Bits(-0.0));
    const double x = Value(j);
    const double root = std::sqrt(x);
    if (std::isnan(root)) {
      EXPECT_TRUE(std::isnan(LaneOf(roots, j))) << "lane " << j;
    } else {
      EXPECT_EQ(Bits(LaneOf(roots, j)), Bits(root)) << "lane " << j;
    }
  }
}

}  // namespace
