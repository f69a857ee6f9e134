// The stereo plugin's passes into and out of the bank's frames against their plain
// definitions, to the bit, at every length up to a few vectors (so that every sample lands
// in the AVX2 part, the SSE2 part and the plain rest). ctest runs them as the processor
// allows and again held to SSE2.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "PairFrames.h"

namespace {

using bridge::NarrowClampPair;
using bridge::NarrowPair;
using bridge::WidenPair;

constexpr uint32_t LongestBlock = 41;  // five vectors of eight and one frame more
constexpr float Threshold = 1e6f, Limit = 16.0f;

bool SameBits(const void* a, const void* b, std::size_t bytes) {
  return std::memcmp(a, b, bytes) == 0;
}

// One sample `lone` at `at` in one channel among zeros of both signs, the other channel
// -0.0 throughout: the channel is silent exactly when `lone` is a zero or not finite, and
// the frames hold every sample widened, a NaN or an infinity as 0.
TEST(Lv2PairFrames, WidenFindsALoneSampleAnywhere) {
  const float lones[] = {1.0f, -2.5f, 1e-40f, -FLT_MIN, FLT_MAX, -0.0f, NAN, INFINITY, -INFINITY};
  for (uint32_t n = 1; n <= LongestBlock; ++n) {
    for (uint32_t at = 0; at < n; ++at) {
      for (const float lone : lones) {
        for (int side = 0; side < 2; ++side) {
          std::vector<float> quiet(n), other(n, -0.0f);
          for (uint32_t i = 0; i < n; ++i) quiet[i] = i % 3 == 0 ? -0.0f : 0.0f;
          quiet[at] = lone;
          const float* left = side == 0 ? quiet.data() : other.data();
          const float* right = side == 0 ? other.data() : quiet.data();
          std::vector<double> frames(2 * n, 99.0), expected(2 * n);
          for (uint32_t i = 0; i < n; ++i) {
            expected[2 * i] = std::isfinite(left[i]) ? left[i] : 0.0f;
            expected[2 * i + 1] = std::isfinite(right[i]) ? right[i] : 0.0f;
          }
          bool silent[2] = {false, false};
          WidenPair(left, right, frames.data(), n, silent);
          const bool sounds = std::isfinite(lone) && lone != 0.0f;
          SCOPED_TRACE(testing::Message() << "length " << n << ", sample " << at << " = " << lone
                                          << ", channel " << side);
          EXPECT_EQ(!sounds, silent[side]);
          EXPECT_TRUE(silent[1 - side]);
          EXPECT_TRUE(SameBits(frames.data(), expected.data(), 2 * n * sizeof(double)));
        }
      }
    }
  }
}

// Frames of every kind the bank gives: ordinary, beyond the limit, below the smallest
// normal float once narrowed, beyond the largest float, and NaN. NarrowPair() rounds them as
// a cast does; NarrowClampPair() also clamps and flushes, or says false when one is NaN or
// beyond the threshold.
TEST(Lv2PairFrames, NarrowAndClampAsThePlainCode) {
  const double kinds[] = {0.3, -0.7, -0.0, 17.5, -40.0, 1e-40, -3e-39, 1e-50, 2e5, 1e7, 1e39, NAN};
  uint64_t state = 12345;
  const auto pick = [&](bool tame) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    const auto k = static_cast<std::size_t>((state >> 33) % std::size(kinds));
    const double x = kinds[k];
    // Tame frames stay within the threshold as floats, and never NaN.
    return tame && !(std::fabs(double(float(x))) <= Threshold) ? 0.5 : x;
  };
  const auto clampOne = [](float x) {
    x = std::max(std::min(x, Limit), -Limit);
    return std::fabs(x) < FLT_MIN ? 0.0f : x;
  };
  for (uint32_t n = 1; n <= LongestBlock; ++n) {
    for (int round = 0; round < 40; ++round) {
      const bool tame = round % 2 == 0;
      std::vector<double> frames(2 * n);
      for (double& x : frames) x = pick(tame);
      std::vector<float> left(n), right(n), cast(2 * n), clamped(2 * n);
      bool beyond = false;
      for (uint32_t i = 0; i < 2 * n; ++i) {
        cast[i] = static_cast<float>(frames[i]);
        beyond |= !(std::fabs(cast[i]) <= Threshold);
        clamped[i] = clampOne(cast[i]);
      }
      SCOPED_TRACE(testing::Message() << "length " << n << ", round " << round);
      NarrowPair(frames.data(), left.data(), right.data(), n);
      for (uint32_t i = 0; i < n; ++i) {
        ASSERT_TRUE(SameBits(&left[i], &cast[2 * i], sizeof(float))) << "frame " << i;
        ASSERT_TRUE(SameBits(&right[i], &cast[2 * i + 1], sizeof(float))) << "frame " << i;
      }
      const bool done =
          NarrowClampPair(frames.data(), left.data(), right.data(), n, Threshold, Limit);
      ASSERT_EQ(!beyond, done);
      if (!done) continue;
      for (uint32_t i = 0; i < n; ++i) {
        ASSERT_TRUE(SameBits(&left[i], &clamped[2 * i], sizeof(float))) << "frame " << i;
        ASSERT_TRUE(SameBits(&right[i], &clamped[2 * i + 1], sizeof(float))) << "frame " << i;
      }
    }
  }
}

}  // namespace
