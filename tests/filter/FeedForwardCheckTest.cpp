// The test that lets a span of samples skip the feedback step: which values it refuses, and
// every entry of it giving the portable entry's answer at every length and alignment.

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <vector>

#include "filter/cascade/FeedForwardCheck.h"
#include "vector/ProcessorIndex.h"

namespace {

constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

TEST(FeedForwardCheck, RefusesMinusZeroAndEveryNonFiniteValue) {
  struct Case {
    double value;
    bool safe;
  };
  const Case cases[] = {
      {0.0, true},
      {-0.0, false},
      {1.0, true},
      {-1e308, true},
      {std::numeric_limits<double>::max(), true},
      {std::numeric_limits<double>::denorm_min(), true},
      {-4.9e-310, true},                                    // a negative subnormal
      {-std::numeric_limits<double>::denorm_min(), false},  // high word 0x80000000
      {Inf, false},
      {-Inf, false},
      {NaN, false},
      {-NaN, false},
      {std::numeric_limits<double>::signaling_NaN(), false},
  };
  for (const Case& c : cases) {
    // At every position of a span long enough for the vector loops and their tails.
    for (int32_t length : {1, 3, 4, 8, 9, 17}) {
      for (int32_t at = 0; at < length; ++at) {
        std::vector<double> samples(length, 0.5);
        samples[at] = c.value;
        EXPECT_EQ(FeedForwardSafe(samples.data(), length), c.safe)
            << c.value << " at " << at << " of " << length;
      }
    }
  }
  EXPECT_TRUE(FeedForwardSafe(nullptr, 0));
}

TEST(FeedForwardCheck, EveryEntryGivesThePortableAnswer) {
  using Entry = bool (*)(const double*, int32_t);
  std::vector<Entry> entries;
#if defined(__SSE2__)
  entries.push_back(feed_forward_entries::Sse2);
  if (ProcessorIndex() >= ProcessorAvx2) entries.push_back(feed_forward_entries::Avx2);
#endif
  ASSERT_FALSE(entries.empty());
  const double specials[] = {-0.0, Inf, -Inf, NaN, -std::numeric_limits<double>::denorm_min()};
  std::mt19937 random(5);
  std::vector<double> buffer(80);
  int refused = 0;
  for (int round = 0; round < 20000; ++round) {
    const int32_t offset = static_cast<int32_t>(random() % 4);
    const int32_t length = static_cast<int32_t>(random() % 70);
    for (double& v : buffer) v = std::uniform_real_distribution<double>(-2, 2)(random);
    if (length > 0 && random() % 2 == 0) {
      buffer[offset + random() % length] = specials[random() % 5];
    }
    const bool expected = feed_forward_entries::Portable(buffer.data() + offset, length);
    refused += !expected;
    for (const Entry entry : entries) {
      ASSERT_EQ(entry(buffer.data() + offset, length), expected) << round;
    }
  }
  EXPECT_GT(refused, 5000);
}

}  // namespace
