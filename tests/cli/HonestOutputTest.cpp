// Honest output: rounding, dither, clipping and non-finite samples counted, warnings for
// settings that silence the filter or that a modulation pin overrides.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "CommandLineFixture.h"
#include "SignalRig.h"

namespace {

using brimvale_test::CommandLine;
using brimvale_test::Noise;
using brimvale_test::Result;
using testing::HasSubstr;
namespace fs = std::filesystem;

// Bypassed, the module hands its input back untouched, so the file holds the input as
// the output's sample type turns it into.
const char* const Bypassed = " -q --set bypass=on";

struct ErrorStatistics {
  double mean = 0.0;
  double rms = 0.0;
};

// Errors of stored integers against the exact values, in steps of the integer grid.
ErrorStatistics Errors(const std::vector<int>& stored, const std::vector<double>& exact,
                       double scale) {
  ErrorStatistics s;
  for (std::size_t i = 0; i < exact.size(); ++i) {
    const double error = stored[i] - exact[i] * scale;
    s.mean += error;
    s.rms += error * error;
  }
  s.mean /= exact.size();
  s.rms = std::sqrt(s.rms / exact.size());
  return s;
}

TEST_F(CommandLine, IntegerOutputsRoundToNearest) {
  // Values a fraction of a step off the 16-bit grid, both signs, and a long noise signal.
  std::vector<double> exact;
  for (const double step : {0.0, 1.0, -1.0, 1000.0, -1000.0, 32766.0, -32767.0}) {
    for (const double fraction : {0.3, 0.49, 0.51, 0.7, -0.3, -0.49, -0.51, -0.7}) {
      exact.push_back((step + fraction) / 32768.0);
    }
  }
  const std::size_t fixed = exact.size();
  const auto noise = Noise(100000, 0.9, 17);
  exact.insert(exact.end(), noise.begin(), noise.end());
  Write("in.wav", 1, 48000, exact, SF_FORMAT_WAV | SF_FORMAT_DOUBLE);
  ASSERT_EQ(0, Run("apply " + Quoted("in.wav") + " " + Quoted("out.wav") +
                   " --out-type pcm16 --no-dither" + Bypassed)
                   .status);
  const auto stored = ReadShorts("out.wav");
  ASSERT_EQ(exact.size(), stored.size());
  for (std::size_t i = 0; i < fixed; ++i) {
    EXPECT_EQ(std::lround(exact[i] * 32768.0), stored[i]) << exact[i] * 32768.0 << " steps";
  }
  const ErrorStatistics pcm16 = Errors(stored, exact, 32768.0);
  EXPECT_NEAR(0.0, pcm16.mean, 0.01) << "a bias: rounding down gives -0.5";
  EXPECT_NEAR(1 / std::sqrt(12.0), pcm16.rms, 0.01);

  // 24 bits, read back as 32-bit integers with the low byte zero.
  ASSERT_EQ(0, Run("apply " + Quoted("in.wav") + " " + Quoted("out24.wav") + " --out-type pcm24" +
                   Bypassed)
                   .status);
  SF_INFO info{};
  SNDFILE* file = sf_open(Path("out24.wav").c_str(), SFM_READ, &info);
  ASSERT_NE(nullptr, file);
  std::vector<int> wide(info.frames);
  sf_readf_int(file, wide.data(), info.frames);
  sf_close(file);
  for (int& sample : wide) sample /= 256;
  const ErrorStatistics pcm24 = Errors(wide, exact, 8388608.0);
  EXPECT_NEAR(0.0, pcm24.mean, 0.01);
  EXPECT_NEAR(1 / std::sqrt(12.0), pcm24.rms, 0.01) << "24-bit outputs are not dithered";
}

// Triangular dither of +-1 step adds a variance of 1/6 to the rounding's 1/12: the error is
// 0.5 step rms, with no bias, and no longer follows the signal.
TEST_F(CommandLine, SixteenBitOutputsAreDitheredByDefault) {
  std::vector<double> exact(200000);
  for (std::size_t i = 0; i < exact.size(); ++i) {
    exact[i] = (0.25 + 3.0 * std::sin(2 * M_PI * i / 4800.0)) / 32768.0;  // a quiet tone
  }
  exact.insert(exact.end(), 1000, 0.0);  // and silence
  Write("in.wav", 1, 48000, exact, SF_FORMAT_WAV | SF_FORMAT_DOUBLE);
  ASSERT_EQ(
      0, Run("apply " + Quoted("in.wav") + " " + Quoted("out.wav") + " --out-type pcm16" + Bypassed)
             .status);
  const auto stored = ReadShorts("out.wav");
  ASSERT_EQ(exact.size(), stored.size());
  const std::vector<double> tone(exact.begin(), exact.end() - 1000);
  const ErrorStatistics dithered = Errors(stored, tone, 32768.0);
  EXPECT_NEAR(0.0, dithered.mean, 0.01);
  EXPECT_NEAR(0.5, dithered.rms, 0.01);
  EXPECT_TRUE(std::all_of(stored.end() - 1000, stored.end(), [](int s) { return s == 0; }))
      << "silence stays silent";
  // The error is independent of the signal: no correlation with it.
  double product = 0.0, power = 0.0;
  for (std::size_t i = 0; i < tone.size(); ++i) {
    product += (stored[i] - tone[i] * 32768.0) * tone[i] * 32768.0;
    power += tone[i] * 32768.0 * tone[i] * 32768.0;
  }
  EXPECT_NEAR(0.0, product / std::sqrt(power * tone.size() * dithered.rms * dithered.rms), 0.01);

  // The same run gives the same file; --no-dither gives plain rounding.
  ASSERT_EQ(0, Run("apply " + Quoted("in.wav") + " " + Quoted("again.wav") + " --out-type pcm16" +
                   Bypassed)
                   .status);
  EXPECT_EQ(Slurp(Path("out.wav")), Slurp(Path("again.wav")));
  ASSERT_EQ(0, Run("apply " + Quoted("in.wav") + " " + Quoted("plain.wav") +
                   " --out-type pcm16 --no-dither" + Bypassed)
                   .status);
  EXPECT_NEAR(1 / std::sqrt(12.0), Errors(ReadShorts("plain.wav"), tone, 32768.0).rms, 0.02);
}

// The dither of one channel tells nothing about another's, nor about itself a chunk (131072
// frames, where the program's reading and writing start again) later. The two channels
// carry the same signal, which repeats with a period that divides the chunk, so that
// shared or restarted noise gives equal errors where independent noise gives unrelated ones.
TEST_F(CommandLine, DitherIsIndependentAcrossChannelsAndChunks) {
  constexpr std::size_t chunk = 131072, frames = 3 * chunk;
  std::vector<double> exact(2 * frames);
  for (std::size_t i = 0; i < frames; ++i) {
    exact[2 * i] = exact[2 * i + 1] = (0.3 + 2.0 * std::sin(2 * M_PI * i / 1024.0)) / 32768.0;
  }
  Write("in.wav", 2, 48000, exact, SF_FORMAT_WAV | SF_FORMAT_DOUBLE);
  ASSERT_EQ(
      0, Run("apply " + Quoted("in.wav") + " " + Quoted("out.wav") + " --out-type pcm16" + Bypassed)
             .status);
  const auto stored = ReadShorts("out.wav");
  ASSERT_EQ(exact.size(), stored.size());
  std::vector<double> error[2];
  for (std::size_t i = 0; i < exact.size(); ++i) {
    error[i % 2].push_back(stored[i] - exact[i] * 32768.0);
  }
  // Pearson correlation of a[first + i] and b[i], i < count.
  const auto correlation = [](const std::vector<double>& a, std::size_t first,
                              const std::vector<double>& b, std::size_t count) {
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t i = 0; i < count; ++i) {
      ab += a[first + i] * b[i];
      aa += a[first + i] * a[first + i];
      bb += b[i] * b[i];
    }
    return ab / std::sqrt(aa * bb);
  };
  // Both channels are dithered (0.5 step rms each), with no shared noise.
  for (const auto& channel : error) {
    EXPECT_NEAR(0.5,
                std::sqrt(std::inner_product(channel.begin(), channel.end(), channel.begin(), 0.0) /
                          frames),
                0.01);
  }
  EXPECT_NEAR(0.0, correlation(error[0], 0, error[1], frames), 0.01) << "left against right";
  for (int c = 0; c < 2; ++c) {
    EXPECT_NEAR(0.0, correlation(error[c], chunk, error[c], 2 * chunk), 0.01)
        << "channel " << c + 1 << " against itself one chunk later";
  }
}

// generate quantises as apply does: dithered by default, rounded with --no-dither.
TEST_F(CommandLine, GenerateDithersSixteenBitsUnlessAskedNot) {
  const std::string common = " --signal chord --seconds 1 -q";
  ASSERT_EQ(0, Run("generate " + Quoted("exact.wav") + common + " --out-type double").status);
  ASSERT_EQ(
      0, Run("generate " + Quoted("plain.wav") + common + " --out-type pcm16 --no-dither").status);
  ASSERT_EQ(0, Run("generate " + Quoted("dithered.wav") + common + " --out-type pcm16").status);
  const std::vector<double> exact = Read("exact.wav");
  const auto plain = ReadShorts("plain.wav");
  ASSERT_EQ(exact.size(), plain.size());
  for (std::size_t i = 0; i < exact.size(); ++i) {
    ASSERT_EQ(std::lround(exact[i] * 32768.0), plain[i]) << "sample " << i;
  }
  EXPECT_NEAR(0.5, Errors(ReadShorts("dithered.wav"), exact, 32768.0).rms, 0.02);
}

TEST_F(CommandLine, ClippedSamplesAreCountedAndReported) {
  std::vector<double> signal(131072, 1.0);
  signal.insert(signal.end(), 1000, -1.0);  // -1.0 is on the 16-bit grid
  signal.insert(signal.end(), 72, -1.5);
  Write("in.wav", 1, 48000, signal);
  const Result result =
      Run("apply " + Quoted("in.wav") + " " + Quoted("out.wav") + " --out-type pcm16" + Bypassed);
  ASSERT_EQ(0, result.status) << result.err;
  EXPECT_THAT(result.err, HasSubstr("clipped 131144 samples"));
  EXPECT_EQ("", result.out);
  const auto stored = ReadShorts("out.wav");
  EXPECT_EQ(32767, stored.front());
  EXPECT_EQ(-32768, stored.back());
  // The float output keeps them, and counts them; nothing to report when nothing clips.
  EXPECT_THAT(
      Run("apply " + Quoted("in.wav") + " " + Quoted("f.wav") + " --out-type float" + Bypassed).err,
      HasSubstr("72 samples beyond full scale"));
  Write("half.wav", 1, 48000, std::vector<double>(1000, 0.5));
  const Result clean =
      Run("apply " + Quoted("half.wav") + " " + Quoted("out.wav") + " --out-type pcm16" + Bypassed);
  ASSERT_EQ(0, clean.status);
  EXPECT_EQ("", clean.err);
}

// A square-wave sweep to 12 kHz makes the sections' design overflow: NaN and infinities
// that the user chooses what to do with.
TEST_F(CommandLine, NonFiniteSamplesAreCountedAndBecomeWhatTheUserChose) {
  Write("in.wav", 1, 48000, Noise(48000, 0.5, 11));
  const std::string run = "apply " + Quoted("in.wav") +
                          " --cutoff-mod lfo:12000:square --out-type double -q --non-finite ";
  const Result kept = Run(run + "keep " + Quoted("keep.wav"));
  ASSERT_EQ(0, kept.status) << kept.err;
  const auto raw = Read("keep.wav");
  const auto nonFinite =
      std::count_if(raw.begin(), raw.end(), [](double v) { return !std::isfinite(v); });
  ASSERT_GT(nonFinite, 100) << "the fixture no longer makes non-finite samples";
  EXPECT_THAT(kept.err, HasSubstr(std::to_string(nonFinite) + " non-finite samples"));

  const Result zero = Run(run + "zero " + Quoted("zero.wav"));
  ASSERT_EQ(0, zero.status) << zero.err;
  EXPECT_THAT(zero.err, HasSubstr(std::to_string(nonFinite) + " non-finite samples written as 0"));
  ASSERT_EQ(0, Run(run + "clip " + Quoted("clip.wav")).status);
  const auto zeroed = Read("zero.wav"), clipped = Read("clip.wav");
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (std::isfinite(raw[i])) {
      ASSERT_EQ(raw[i], zeroed[i]) << i;
      ASSERT_EQ(raw[i], clipped[i]) << i;
    } else {
      ASSERT_EQ(0.0, zeroed[i]) << i;
      ASSERT_EQ(std::isnan(raw[i]) ? 0.0 : std::copysign(1.0, raw[i]), clipped[i]) << i;
    }
  }
  Put("fail.wav", "keep me");
  const Result failed = Run(run + "fail " + Quoted("fail.wav"));
  EXPECT_EQ(1, failed.status);
  EXPECT_THAT(failed.err, HasSubstr("non-finite"));
  EXPECT_EQ("keep me", Slurp(Path("fail.wav")));
  EXPECT_EQ(2, Run(run + "keep " + Quoted("int.wav") + " --out-type pcm24").status)
      << "integers cannot keep a NaN";
}

TEST_F(CommandLine, SettingsThatSilenceTheFilterOrHaveNoEffectAreNamedOnce) {
  Write("in.wav", 1, 32000, Noise(3200, 0.5, 12));
  Write("in2.wav", 1, 32000, Noise(3200, 0.5, 13));
  const std::string wide = " -q --set cutoff-range=80:20000";
  const Result high =
      Run("apply " + Quoted("in.wav") + " " + Quoted("out.wav") + wide + " --set cutoff=17000");
  ASSERT_EQ(0, high.status) << high.err;
  EXPECT_THAT(high.err, HasSubstr("the cutoff, 17000 Hz, is at or above half the sample rate "
                                  "(16000 Hz): the output is silence"));
  const auto out = Read("out.wav");
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](double v) { return v == 0.0; }))
      << "the warning no longer describes what happens";
  EXPECT_THAT(
      Run("apply " + Quoted("in.wav") + " " + Quoted("out.wav") + wide + " --set cutoff=15000").err,
      testing::Not(HasSubstr("half the sample rate")));

  // The sweep's reach: the whole range, or less with a smaller depth.
  EXPECT_THAT(
      Run("apply " + Quoted("in.wav") + " " + Quoted("out.wav") + wide + " --cutoff-mod lfo:3").err,
      HasSubstr("--cutoff-mod takes the cutoff up to 20000 Hz, at or above half the "
                "sample rate (16000 Hz)"));
  EXPECT_THAT(Run("apply " + Quoted("in.wav") + " " + Quoted("out.wav") + wide +
                  " --cutoff-mod lfo:3:sine:0.5")
                  .err,
              testing::Not(HasSubstr("half the sample rate")));

  // A pin that overrides --set: said once for a whole batch.
  fs::create_directories(Path("out"));
  const Result batch =
      Run("apply " + Quoted("in.wav") + " " + Quoted("in2.wav") + " --output-dir " + Quoted("out") +
          " -q --cutoff-mod lfo:1 --set cutoff=800 --q-mod lfo:2 --set q=2");
  ASSERT_EQ(0, batch.status) << batch.err;
  const std::string note =
      "--cutoff-mod drives cutoff across cutoff-range, so --set cutoff=800 "
      "has no effect";
  ASSERT_THAT(batch.err, HasSubstr(note));
  EXPECT_EQ(batch.err.find(note), batch.err.rfind(note)) << batch.err;
  EXPECT_THAT(batch.err, HasSubstr("--q-mod drives q across q-range, so --set q=2"));
}

}  // namespace
