#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <vector>

#include "filter/block/SampleConversion.h"

namespace {

constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Values on every edge of the integer stores: NaN, infinities, both zeros, the saturation
// bounds and just beside them, the 16-bit wrap, truncation of either sign, subnormals.
const double Edges[] = {NaN,           -NaN,          Inf,
                        -Inf,          0.0,           -0.0,
                        0.9,           -0.9,          -3.7,
                        2147483647.0,  2147483647.5,  2147483648.0,
                        -2147483648.0, -2147483648.5, -2147483649.0,
                        32767.9,       32768.0,       -32768.0,
                        -32769.5,      40000.0,       65536.0 * 3 + 7,
                        4.9e-324,      -4.9e-324,     3e9,
                        -3e9,          1e300,         -1e300,
                        65535.5};

// Edges and random values of every magnitude, mixed.
std::vector<double> Values(std::size_t count, uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(Edges) - 1);
  std::uniform_real_distribution<double> exponent(-2.0, 10.5), sign(-1.0, 1.0);
  std::vector<double> values(count);
  for (double& v : values) {
    v = random() % 3 == 0 ? Edges[pick(random)] : sign(random) * std::pow(10.0, exponent(random));
  }
  return values;
}

template <typename Sample>
void ExpectIntegerStoreMatchesScalar(SampleFormat format) {
  constexpr unsigned char Canary = 0xA5;
  for (int32_t count = 0; count <= 40; ++count) {
    for (int32_t offset = 0; offset < 4; ++offset) {
      // The input and the pin both start at every offset from alignment.
      const std::vector<double> values = Values(count + offset, 1000 * count + offset);
      std::vector<unsigned char> pin((count + 2) * sizeof(Sample) + offset, Canary);
      ConvertFromDoubles(format, values.data() + offset, pin.data() + offset, count);
      for (int32_t i = 0; i < count; ++i) {
        Sample stored;
        std::memcpy(&stored, pin.data() + offset + i * sizeof(Sample), sizeof stored);
        // 16-bit samples are the low bits of the saturated 32-bit value.
        const auto expected = static_cast<Sample>(SaturatingInt32(values[offset + i]));
        ASSERT_EQ(expected, stored) << "value " << values[offset + i] << " at " << i << " of "
                                    << count << ", offset " << offset;
      }
      for (std::size_t j = 0; j < pin.size(); ++j) {
        const bool inside = j >= std::size_t(offset) && j < offset + count * sizeof(Sample);
        if (!inside) {
          ASSERT_EQ(Canary, pin[j]) << "byte " << j << " of " << count;
        }
      }
    }
  }
}

TEST(SampleConversion, IntegerStoresOfEveryLengthMatchTheScalarConversion) {
  ExpectIntegerStoreMatchesScalar<int32_t>(SampleFormat::Int32);
  ExpectIntegerStoreMatchesScalar<int16_t>(SampleFormat::Int16);
}

}  // namespace
