// The module's block processing against the plain reference over long random sessions:
// property changes between blocks, random block lengths, every pin format, every
// combination of control pins, the same property requests and rate changes given to both
// sides, and signals with -0.0, NaN, infinities, subnormals, values large enough to
// overflow and the exact zeros of integer audio. Every block's output and the whole filter
// state must match to the bit.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "SignalRig.h"

namespace {

using brimvale_test::Encode;
using brimvale_test::PinSamples;
using brimvale_test::SignalRig;

const uint32_t formats[] = {FormatDouble, FormatMarker | FormatInt32, FormatMarker | FormatInt16,
                            FormatMarker | FormatFloat, FormatMarker | FormatRaw64};

class Session {
 public:
  explicit Session(uint32_t seed) : random_(seed) {}

  double Uniform(double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(random_);
  }
  int Pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random_); }
  bool Chance(double p) { return Uniform(0, 1) < p; }

  // A signal in the pin format's own range, now and then with special values.
  std::vector<double> Signal(int32_t length, uint32_t format) {
    const bool integer = (format & (FormatInt32 | FormatInt16)) != 0;
    const double amplitude = integer ? Uniform(1, 20000) : Uniform(1e-3, 2.0);
    std::vector<double> values(length);
    for (double& v : values) v = Uniform(-amplitude, amplitude);
    if (Chance(0.1)) SixteenBitContent(values, format);
    if (Chance(0.1)) {
      // Exact zeros at a fixed spacing; integer pins hold only +0.0.
      const double zero = Chance(0.5) ? 0.0 : -0.0;
      const int32_t every = 1 + Pick(300);
      for (int32_t i = Pick(every); i < length; i += every) values[i] = zero;
    }
    if (Chance(0.05)) std::fill(values.begin(), values.end(), Chance(0.5) ? 0.0 : -0.0);
    if ((format & (FormatDouble | FormatRaw64)) && Chance(0.05)) {
      // A stretch near the largest double, of one sign, anywhere in the block: the sections
      // or, with mix, only the mixed output overflow inside a slice.
      const double level = (Chance(0.5) ? 1 : -1) * Uniform(0.3, 1.7) * 1e308;
      const int32_t start = Pick(length);
      const int32_t end = start + Pick(std::min(length - start, 64) + 1);
      std::fill(values.begin() + start, values.begin() + end, level);
    }
    if (!integer && Chance(0.3)) {
      const double specials[] = {-0.0,
                                 0.0,
                                 std::numeric_limits<double>::quiet_NaN(),
                                 std::numeric_limits<double>::infinity(),
                                 -std::numeric_limits<double>::infinity(),
                                 std::numeric_limits<double>::denorm_min(),
                                 -4.9e-310,
                                 1e300,
                                 -1e308};
      const int count = 1 + Pick(3);
      for (int i = 0; i < count; ++i) values[Pick(length)] = specials[Pick(9)];
    }
    return values;
  }

  // What a quiet 16-bit recording holds: a few steps of amplitude, so that exact zeros are
  // frequent, and now and then digital silence for a stretch. Integer pins carry the steps
  // (an int32 pin as a 16-bit file widened), float and double pins the steps / 32768.
  void SixteenBitContent(std::vector<double>& values, uint32_t format) {
    const double steps = Uniform(0.5, 6);
    const double scale = (format & FormatInt16)   ? 1.0
                         : (format & FormatInt32) ? 65536.0
                                                  : 1.0 / 32768.0;
    for (double& v : values) v = std::round(Uniform(-steps, steps)) * scale;
    if (Chance(0.5)) {
      const auto start = Pick(static_cast<int>(values.size()));
      const auto end = start + Pick(static_cast<int>(values.size()) - start + 1);
      std::fill(values.begin() + start, values.begin() + end, 0.0);
    }
  }

  std::vector<double> Control(int32_t length, double fullScale) {
    std::vector<double> values(length);
    const double depth = Chance(0.1) ? Uniform(1, 4) : Uniform(0, 1);
    const double phase = Uniform(0, 6.28), rate = Uniform(0, 0.2);
    for (int32_t i = 0; i < length; ++i) values[i] = depth * fullScale * std::sin(phase + rate * i);
    if (Chance(0.3)) std::fill(values.begin(), values.end(), values[0]);
    return values;
  }

  void ChangeProperties(SignalRig& rig) {
    if (Chance(0.03)) {
      const int32_t rates[] = {8000, 22050, 44100, 48000, 96000, 192000};
      rig.SetSampleRate(rates[Pick(6)]);
    } else {
      rig.Request(brimvale_test::RandomPropertyRequest(*this));
    }
  }

 private:
  std::mt19937 random_;
};

class FastPathDifferential : public testing::TestWithParam<uint32_t> {};

TEST_P(FastPathDifferential, EveryBlockMatchesThePlainReference) {
  Session session(GetParam());
  hostkit::HostSettings settings;
  const int32_t rates[] = {8000, 22050, 44100, 48000, 96000, 192000};
  settings.sampleRate = rates[session.Pick(6)];
  settings.resolution = session.Chance(0.3) ? 2 : 1;
  // Now and then buffers long enough for a block of several slices.
  const int32_t capacity = session.Chance(0.25) ? 1 + session.Pick(3000) : 1 + session.Pick(700);
  SignalRig rig(settings, capacity);
  const double fullScale = rig.plugin().fullScale;
  for (int block = 0; block < 2500; ++block) {
    if (session.Chance(0.3)) session.ChangeProperties(rig);
    const uint32_t in = formats[session.Pick(5)];
    const uint32_t out = session.Chance(0.7) ? in : formats[session.Pick(5)];
    const int32_t length = session.Chance(0.2) ? 1 : 1 + session.Pick(capacity);
    const auto control = [&](double p) -> std::optional<PinSamples> {
      if (!session.Chance(p)) return std::nullopt;
      return Encode(in, session.Control(length, fullScale));
    };
    const auto cutoff = control(0.3), q = control(0.2), gain = control(0.2);
    rig.Run(Encode(in, session.Signal(length, in)), out, length, cutoff, q, gain);
    if (testing::Test::HasFailure()) {
      FAIL() << "seed " << GetParam() << ", block " << block << ", length " << length << ", order "
             << rig.plugin().parameters.order << ", feedback " << rig.plugin().parameters.feedback
             << ", mix " << rig.plugin().parameters.mix << ", pins " << cutoff.has_value()
             << q.has_value() << gain.has_value() << ", mute " << rig.plugin().parameters.mute
             << ", bypass " << rig.plugin().parameters.bypass << ", cutoff "
             << rig.plugin().parameters.cutoff.value << ", q " << rig.plugin().parameters.q.value
             << ", rate " << rig.plugin().sampleRate;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, FastPathDifferential, testing::Range(1u, 41u));

}  // namespace
