// Modulated cutoff and Q against the plain reference, block by block and to the bit: every
// section count, both full scales (the 16-bit one a power of two, the 32-bit one not),
// control signals that sweep the cutoff into and out of the silent range (at or above half
// the rate, at or below 0 Hz) and Q to zero and below in the middle of a chunk of samples,
// NaN and infinite control samples, steps and held values (chunks where nothing, one
// sample, or only a late sample changes the design), and block lengths around the chunk
// and lane widths. CTest runs it a second time held to the SSE2 entries.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "SignalRig.h"

namespace {

using brimvale_test::Encode;
using brimvale_test::Noise;
using brimvale_test::SignalRig;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Infinity = std::numeric_limits<double>::infinity();

enum class Shape { Sweep, Steps, Held, Specials, Random };

// A control block of the given shape, in units of full scale before scaling; depth above 1
// takes the parameter beyond its range's ends.
std::vector<double> Control(Shape shape, int32_t length, double fullScale, std::mt19937& random) {
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::vector<double> v(length);
  const double depth = 3.0 * std::abs(unit(random)) + 0.2;
  const double phase = 3.2 * unit(random), rate = 0.3 * unit(random);
  for (int32_t i = 0; i < length; ++i) v[i] = depth * std::sin(phase + rate * i);
  switch (shape) {
    case Shape::Sweep:
      break;
    case Shape::Steps: {
      // Held for a few samples, then a jump: runs that end inside and across chunks.
      const int32_t hold = 1 + static_cast<int32_t>(std::abs(unit(random)) * 40);
      for (int32_t i = 0; i < length; ++i) v[i] = v[i / hold * hold];
      break;
    }
    case Shape::Held: {
      // One value for the whole block, now and then changing at one late sample.
      std::fill(v.begin(), v.end(), v[0]);
      if (unit(random) > 0) v[length - 1 - (length - 1) / 3] = unit(random);
      break;
    }
    case Shape::Specials: {
      const double specials[] = {NaN, Infinity, -Infinity, 0.0, -0.0, 1.0, -1.0, 1e300};
      for (int k = 0; k < 4; ++k) {
        v[static_cast<int32_t>((unit(random) + 1.0) * 0.5 * (length - 1))] =
            specials[static_cast<int>((unit(random) + 1.0) * 3.99)];
      }
      break;
    }
    case Shape::Random:
      for (double& x : v) x = depth * unit(random);
      break;
  }
  for (double& x : v) x *= fullScale;
  return v;
}

struct Scenario {
  int32_t order;
  bool cutoff, q;
  int32_t resolution;  // 2: the 32-bit full scale
  int32_t rate;
};

class ModulationDifferential : public testing::TestWithParam<Scenario> {};

TEST_P(ModulationDifferential, EveryBlockMatchesThePlainReference) {
  const Scenario s = GetParam();
  hostkit::HostSettings settings;
  settings.sampleRate = s.rate;
  settings.resolution = s.resolution;
  constexpr int32_t Capacity = 700;
  SignalRig rig(settings, Capacity);
  rig.SetInt(PropOrder, s.order);
  // The cutoff range reaches past half the rate at 8 kHz and 22.05 kHz; beyond full scale
  // the sweep leaves it on both sides.
  rig.SetRange(PropCutoffRange, 30.0, 15000.0, 1000.0);
  rig.SetRange(PropQRange, 1.0, 12.0, 2.0);
  const double fullScale = rig.plugin().fullScale;
  std::mt19937 random(static_cast<uint32_t>(s.order * 131 + s.cutoff * 7 + s.q * 3 + s.rate));
  const int32_t lengths[] = {1,  2,  3,  4,   5,   7,   31,  32,  33,
                             63, 64, 65, 100, 255, 256, 257, 512, 700};
  const Shape shapes[] = {Shape::Sweep, Shape::Steps, Shape::Held, Shape::Specials, Shape::Random};
  int32_t block = 0;
  for (int round = 0; round < 4; ++round) {
    for (const int32_t length : lengths) {
      for (const Shape shape : shapes) {
        const auto control = [&](bool connected) -> std::optional<brimvale_test::PinSamples> {
          if (!connected) return std::nullopt;
          return Encode(FormatDouble, Control(shape, length, fullScale, random));
        };
        const auto cutoff = control(s.cutoff), q = control(s.q);
        rig.Run(Encode(FormatDouble, Noise(length, 0.5, ++block)), FormatDouble, length, cutoff, q);
        if (testing::Test::HasFailure()) {
          FAIL() << "block " << block << ", length " << length << ", shape "
                 << static_cast<int>(shape);
        }
      }
    }
  }
}

// A new order or rate leaves sections that pass their input, marked as designed for cutoff
// -1 Hz and Q -1. Control samples that give exactly those values change nothing: the
// samples keep the sections in force (passing, not the silence a cutoff of -1 Hz designs)
// until the first sample that differs, here in the middle of a chunk of sweeping samples.
TEST(ModulationDifferentialMarker, SamplesEqualToTheMarkerKeepTheSectionsInForce) {
  for (const int32_t order : {2, 6, 10}) {
    for (const int32_t held : {1, 3, 17, 40}) {
      SignalRig rig({}, 512);
      rig.SetRange(PropCutoffRange, 10.0, 14.0, 12.0);
      rig.SetRange(PropQRange, 1.0, 3.0, 2.0);
      rig.SetInt(PropOrder, order);
      const double fullScale = rig.plugin().fullScale;
      // (x + 1) * 4 * 0.5 + 10 = -1 at x = -6.5; (y + 1) * 2 * 0.5 + 1 = -1 at y = -3.
      std::vector<double> cutoff(128), q(128);
      for (int32_t i = 0; i < 128; ++i) {
        cutoff[i] = (i < held ? -6.5 : std::sin(0.1 * i)) * fullScale;
        q[i] = (i < held ? -3.0 : std::cos(0.1 * i)) * fullScale;
      }
      const std::vector<uint8_t> out =
          rig.Run(Encode(FormatDouble, Noise(128, 0.5, 3)), FormatDouble, 128,
                  Encode(FormatDouble, cutoff), Encode(FormatDouble, q));
      ASSERT_FALSE(testing::Test::HasFailure()) << "order " << order << ", held " << held;
      // Passed through, not silenced.
      EXPECT_NE(0.0, brimvale_test::LoadBytes<double>(out.data()));
    }
  }
}

std::vector<Scenario> Scenarios() {
  std::vector<Scenario> all;
  for (int32_t order = 2; order <= 10; order += 2) {
    for (const auto& [cutoff, q] : {std::pair{true, false}, {false, true}, {true, true}}) {
      all.push_back({order, cutoff, q, 1, 22050});
      all.push_back({order, cutoff, q, 2, 48000});
    }
    all.push_back({order, true, true, 1, 8000});
    all.push_back({order, true, false, 2, 192000});
  }
  return all;
}

INSTANTIATE_TEST_SUITE_P(Cases, ModulationDifferential, testing::ValuesIn(Scenarios()));

}  // namespace
