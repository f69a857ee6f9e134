// The host kit's channel driver, which every host of ours drives the module through: its
// output is the continuous filter's through digital silence, whatever the block length and
// however the stream is cut, and a NaN costs the same whatever the blocks.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "ChannelDriver.h"
#include "ContinuousFilter.h"
#include "ModuleUnderTest.h"
#include "SignalRig.h"
#include "host/HostCallback.h"
#include "params/PropertyId.h"

namespace {

using brimvale_test::ContinuousOutput;
using brimvale_test::EqualsContinuous;
using brimvale_test::Module;
using brimvale_test::Noise;
using hostkit::ChannelDriver;
using hostkit::PinFormat;

struct Settings {
  int32_t order = 4;
  double cutoff = 200.0;
  double q = 5.0;
  double feedback = 0.0;
  double mix = 0.0;
};

void Apply(ChannelDriver& driver, const Settings& s) {
  ZelEffect* effect = driver.effect();
  int32_t order = s.order;
  effect->SetProperty(PropOrder, &order, 0);
  double cutoff = s.cutoff, q = s.q, feedback = s.feedback, mix = s.mix;
  effect->SetProperty(PropCutoff, &cutoff, 0);
  effect->SetProperty(PropQ, &q, 0);
  effect->SetProperty(PropFeedback, &feedback, 0);
  effect->SetProperty(PropMix, &mix, 0);
}

double FullScale(int32_t resolution) {
  return resolution == 32 ? FullScale32 : FullScale16;
}

double AudioScale(PinFormat format, int32_t resolution = 16) {
  return format == PinFormat::Double ? 1.0 : FullScale(resolution);
}

// A burst of noise, then silence longer than any block, then another burst: the tail of
// the first must ring on through the silence and die away as the continuous filter's does.
std::vector<double> BurstsAroundSilence(std::size_t rate) {
  std::vector<double> signal = Noise(2 * rate, 0.5, 7);
  std::fill(signal.begin() + rate / 10, signal.begin() + rate, 0.0);
  return signal;
}

struct Case {
  const char* name;
  Settings settings;
  PinFormat format;
  int32_t block;
  int32_t resolution = 16;
};

TEST(ChannelDriver, OutputIsTheContinuousFilterThroughSilence) {
  const Case cases[] = {
      {"order 4, Q 5, block 512", {}, PinFormat::Double, 512},
      {"order 4, Q 5, block 1", {}, PinFormat::Double, 1},
      {"order 4, Q 5, block 4096", {}, PinFormat::Double, 4096},
      {"order 10 at 100 Hz, Q 1", {10, 100.0, 1.0}, PinFormat::Double, 512},
      {"feedback 0.6 and mix 0.5", {2, 300.0, 8.0, 0.6, 0.5}, PinFormat::Double, 512},
      {"float pins", {}, PinFormat::Float, 512},
      {"int32 pins", {}, PinFormat::Int32, 512},
      {"int16 pins", {6, 150.0, 12.0}, PinFormat::Int16, 256},
      // A full scale that is no power of two (2^31 - 256).
      {"int32 pins at the 32-bit full scale", {}, PinFormat::Int32, 512, 32},
  };
  const std::vector<double> signal = BurstsAroundSilence(48000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChannelDriver driver(Module(), {48000, c.block, c.format, c.resolution});
    Apply(driver, c.settings);
    driver.Start();
    const std::vector<double> continuous =
        ContinuousOutput(driver.effect(), c.format, AudioScale(c.format, c.resolution),
                         FullScale(c.resolution), signal);
    std::vector<double> out(signal.size());
    driver.Process(signal.data(), out.data(), {}, signal.size());
    EXPECT_TRUE(EqualsContinuous(continuous, out));
    // The case is one: the tail rings well into the silence.
    EXPECT_GT(std::fabs(continuous[4800 + 100]), 1e-3);
  }
}

// A host hands the stream over in pieces of its own; a piece boundary inside a block, inside
// the silence or at a tail's end, must change nothing.
TEST(ChannelDriver, PiecesOfAnySizeGiveWhatOneCallGives) {
  const std::vector<double> signal = BurstsAroundSilence(48000);
  ChannelDriver whole(Module(), {48000, 512, PinFormat::Double, 16});
  Apply(whole, {});
  whole.Start();
  std::vector<double> expected(signal.size());
  whole.Process(signal.data(), expected.data(), {}, signal.size());

  ChannelDriver pieces(Module(), {48000, 512, PinFormat::Double, 16});
  Apply(pieces, {});
  pieces.Start();
  std::vector<double> out(signal.size());
  const std::size_t sizes[] = {1, 700, 4096, 3, 131072, 5000, 333};
  for (std::size_t done = 0, k = 0; done < signal.size(); ++k) {
    const std::size_t n = std::min(sizes[k % std::size(sizes)], signal.size() - done);
    pieces.Process(signal.data() + done, out.data() + done, {}, n);
    done += n;
  }
  EXPECT_EQ(expected, out);
}

// Once the tail is below the threshold, silence goes to the module as silence: the output
// is exactly 0 and the filter's state stands still, so a long silence costs nothing.
TEST(ChannelDriver, SilenceCostsNothingOnceTheTailHasDied) {
  std::vector<double> signal(48000 * 3, 0.0);
  signal[0] = 1.0;
  ChannelDriver driver(Module(), {48000, 512, PinFormat::Double, 16});
  Apply(driver, {4, 1000.0, 1.0});
  driver.Start();
  std::vector<double> out(signal.size());
  driver.Process(signal.data(), out.data(), {}, signal.size() - 512);
  const PlugIn& fields = brimvale_test::Fields(driver.effect());
  const BiquadState before = *fields.sectionStates[0];
  driver.Process(signal.data() + signal.size() - 512, out.data() + signal.size() - 512, {}, 512);
  const BiquadState& after = *fields.sectionStates[0];
  EXPECT_EQ(0, std::memcmp(&before, &after, sizeof before));
  for (std::size_t i = 48000; i < out.size(); ++i) ASSERT_EQ(0.0, out[i]) << i;
}

// A NaN or an infinity in the input is taken as 0 and counted: the output is the one of a
// 0 there, whatever the block length.
TEST(ChannelDriver, ANonFiniteInputSampleIsTakenAsZeroWhateverTheBlocks) {
  std::vector<double> clean = Noise(6000, 0.5, 3);
  clean[1000] = 0.0;
  clean[2500] = 0.0;
  std::vector<double> dirty = clean;
  dirty[1000] = std::numeric_limits<double>::quiet_NaN();
  dirty[2500] = -std::numeric_limits<double>::infinity();
  for (const int32_t block : {1, 512, 4096}) {
    for (const PinFormat format : {PinFormat::Double, PinFormat::Int32}) {
      SCOPED_TRACE(std::to_string(block) + " " + hostkit::PinFormatName(format));
      std::vector<double> outputs[2];
      uint64_t counted[2] = {};
      for (int k = 0; k < 2; ++k) {
        ChannelDriver driver(Module(), {48000, block, format, 16});
        Apply(driver, {4, 2000.0, 4.0, 0.3});
        driver.Start();
        const std::vector<double>& in = k == 0 ? clean : dirty;
        outputs[k].resize(in.size());
        driver.Process(in.data(), outputs[k].data(), {}, in.size());
        counted[k] = driver.nonFiniteInputs();
      }
      EXPECT_EQ(outputs[0], outputs[1]);
      EXPECT_EQ(0u, counted[0]);
      EXPECT_EQ(2u, counted[1]);
    }
  }
}

// What an integer pin can hold: rounded to nearest, saturated, and NaN as 0, never a value
// the cast of a NaN or of an out-of-range double happens to give.
TEST(ChannelDriver, IntegerPinsSaturateAndTakeNaNAsZero) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Row {
    double value;
    double int32, int16;
  } rows[] = {
      {nan, 0, 0},
      {inf, 2147483647.0, 32767},
      {-inf, -2147483648.0, -32768},
      {1e300, 2147483647.0, 32767},
      {-40000.4, -40000, -32768},
      {2.5, 3, 3},
      {-0.4, 0, 0},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.int32, hostkit::PinValue(PinFormat::Int32, row.value)) << row.value;
    EXPECT_EQ(row.int16, hostkit::PinValue(PinFormat::Int16, row.value)) << row.value;
  }
}

}  // namespace
