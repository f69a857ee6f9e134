// The runaway guard: whatever the settings and the CV, the host never receives a sample
// that is not finite or beyond the output limit (+24 dBFS); loud output of a stable filter
// is clipped there, a filter that runs away is faded out and restarted. Each case is shown to run
// away in the module driven directly first.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>

#include "Channel.h"
#include "DirectModule.h"
#include "Lv2Host.h"

namespace {

constexpr std::size_t Block = 256;

std::vector<float> Sine(std::size_t n, double hz, double amplitude) {
  std::vector<float> x(n);
  for (std::size_t i = 0; i < n; ++i) x[i] = float(amplitude * std::sin(2 * M_PI * hz * i / 48000));
  return x;
}

// The index of the first sample that is not finite or beyond the limit, or n.
std::size_t FirstBeyond(const std::vector<float>& x, float limit) {
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (!(std::fabs(x[i]) <= limit)) return i;
  }
  return x.size();
}

// Beyond what the host may receive.
std::size_t FirstWild(const std::vector<float>& x) {
  return FirstBeyond(x, bridge::OutputLimit);
}

// input and cv: a whole number of blocks.
std::vector<float> RunDirect(DirectModule& direct, const std::vector<float>& input,
                             const std::vector<float>& cv = {}) {
  std::vector<float> out;
  for (std::size_t at = 0; at < input.size(); at += Block) {
    const std::vector<float> part =
        direct.Run({input.begin() + at, input.begin() + at + Block},
                   cv.empty() ? std::vector<float>{}
                              : std::vector<float>{cv.begin() + at, cv.begin() + at + Block});
    out.insert(out.end(), part.begin(), part.end());
  }
  return out;
}

int RunawayMessages(const Lv2Host& host) {
  int n = 0;
  for (const std::string& m : host.Messages()) n += m.find("ran away") != std::string::npos;
  return n;
}

double Peak(const std::vector<float>& x, std::size_t from, std::size_t to) {
  double peak = 0;
  for (std::size_t i = from; i < to; ++i) peak = std::max(peak, double(std::fabs(x[i])));
  return peak;
}

// The first sample from `from` on that begins `length` samples of exact silence, or x.size().
std::size_t FirstSilence(const std::vector<float>& x, std::size_t from, std::size_t length) {
  std::size_t run = 0;
  for (std::size_t i = from; i < x.size(); ++i) {
    run = x[i] == 0.0f ? run + 1 : 0;
    if (run == length) return i + 1 - length;
  }
  return x.size();
}

// Order 8, Q 5, feedback 0.5 at 1 kHz on a 200 Hz sine.
void RunawaySettings(Lv2Host& host) {
  host.Set("order", 8);
  host.Set("q", 5);
  host.Set("feedback", 0.5f);
  host.Set("cutoff", 1000);
}

TEST(Lv2Guard, FeedbackThatRunsAwayIsFadedOutRestartedAndReportedOnce) {
  const std::vector<float> input = Sine(96000, 200, 0.5);
  DirectModule direct;
  direct.SetOrder(8);
  direct.Set(4, 5);
  direct.Set(11, 0.5);
  direct.Set(3, 1000);
  const std::size_t wild = FirstWild(RunDirect(direct, input));
  ASSERT_LT(wild, input.size()) << "the module itself must run away here";

  Lv2Host host(Block);
  RunawaySettings(host);
  host.Activate();
  const std::vector<float> out = host.Process(input, Block);
  EXPECT_EQ(out.size(), FirstWild(out));
  // Eight windows of 2 ms each half again as loud as the last and a 2 ms fade: silent
  // within 20 ms of the first sample beyond the limit.
  EXPECT_LT(FirstSilence(out, wild, 48), wild + 960);
  // Restarted: the filter is heard again after the first fade-out.
  EXPECT_GT(Peak(out, 48000, 96000), 0.1);
  EXPECT_EQ(1, RunawayMessages(host));
}

TEST(Lv2Guard, FastCutoffModulationThatRunsAwayNeverReachesTheHost) {
  const std::vector<float> input = Sine(192 * Block, 200, 0.5);
  std::vector<float> cv(input.size());
  for (std::size_t i = 0; i < cv.size(); ++i) cv[i] = (i / 3) % 2 == 0 ? -1.0f : 1.0f;
  DirectModule direct;
  direct.SetOrder(10);
  direct.SetRange(9, 1, 20);
  direct.Set(4, 20);
  direct.SetRange(8, 10, 20000);
  ASSERT_LT(FirstWild(RunDirect(direct, input, cv)), input.size())
      << "the module itself must run away here";

  Lv2Host host(Block);
  host.Set("order", 10);
  host.Set("q", 20);
  host.Set("cutoff_cv_on", 1);
  std::vector<float> cvBlock(Block);
  host.ConnectCv("cutoff_cv", cvBlock.data());
  host.Activate();
  std::vector<float> out;
  for (std::size_t at = 0; at < input.size(); at += Block) {
    std::copy_n(cv.begin() + at, Block, cvBlock.begin());
    const std::vector<float> part = host.Run({input.begin() + at, input.begin() + at + Block});
    out.insert(out.end(), part.begin(), part.end());
  }
  EXPECT_EQ(out.size(), FirstWild(out));
  EXPECT_GE(RunawayMessages(host), 1);
}

// A stable filter that is merely loud (+48 dB of gain on a resonant peak at 0 dBFS, with
// and without feedback) is clipped at the output limit and keeps playing: it is not taken
// for a runaway.
TEST(Lv2Guard, LoudOutputOfAStableFilterIsClippedNotRestarted) {
  struct Loud {
    float q, feedback;
  };
  for (const Loud loudCase : {Loud{20, 0}, Loud{2, 0.1f}}) {
    SCOPED_TRACE(testing::Message() << "Q " << loudCase.q << ", feedback " << loudCase.feedback);
    const std::vector<float> input = Sine(188 * Block, 1000, 1.0);  // whole blocks, 1 s
    DirectModule direct;
    direct.SetRange(9, 1, 20);
    direct.SetRange(7, -48, 48);
    direct.Set(4, loudCase.q);
    direct.Set(5, 48);
    direct.Set(11, loudCase.feedback);
    direct.Set(3, 1000);
    const std::vector<float> loud = RunDirect(direct, input);
    ASSERT_LT(FirstWild(loud), loud.size()) << "the module's output must exceed the limit here";
    ASSERT_TRUE(std::all_of(loud.begin(), loud.end(), [](float x) { return std::isfinite(x); }));

    Lv2Host host(Block);
    host.Set("q", loudCase.q);
    host.Set("gain", 48);
    host.Set("feedback", loudCase.feedback);
    host.Set("cutoff", 1000);
    host.Activate();
    const std::vector<float> out = host.Process(input, Block);
    EXPECT_EQ(out.size(), FirstWild(out));
    EXPECT_EQ(0, RunawayMessages(host));
    // Never faded out: every 10 ms after the filter has settled still reaches the limit.
    for (std::size_t at = 4800; at + 480 <= out.size(); at += 480) {
      ASSERT_EQ(bridge::OutputLimit, Peak(out, at, at + 480)) << at;
    }
  }
}

// Stable settings far louder than the output limit, settling at their level: the module
// alone stays finite and bounded; the plugin, with and without a worker, plays them for 10 s
// without a fade, a restart or a gap, clipped at the limit.
TEST(Lv2Guard, StableFiltersAboveTheLimitAreNeverRestarted) {
  struct Stable {
    const char* what;
    double hz, amplitude;  // hz 0: a constant
    float cutoff, q, feedback;
  };
  const Stable cases[] = {{"30 Hz at 0.9, Q 20, feedback 0.99", 30, 0.9, 500, 20, 0.99f},
                          {"DC 0.5, feedback 0.99", 0, 0.5, 500, 1.5, 0.99f}};
  constexpr std::size_t Seconds = 10, Length = Seconds * 48000 / Block * Block;
  for (const Stable& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<float> input =
        c.hz > 0 ? Sine(Length, c.hz, c.amplitude) : std::vector<float>(Length, float(c.amplitude));
    DirectModule direct;
    direct.SetOrder(4);
    direct.SetRange(9, 1, 20);
    direct.Set(3, c.cutoff);
    direct.Set(4, c.q);
    direct.Set(11, c.feedback);
    const std::vector<float> alone = RunDirect(direct, {input.begin(), input.begin() + 96000});
    const double settled = Peak(alone, 48000, 96000);
    ASSERT_GT(settled, 1.4 * bridge::OutputLimit) << "the module must be beyond the limit";
    ASSERT_LT(settled, 100.0);
    EXPECT_NEAR(settled, Peak(alone, 24000, 48000), 0.01 * settled) << "settled";
    for (bool worker : {true, false}) {
      SCOPED_TRACE(worker ? "worker" : "no worker");
      Lv2Host host(Block, worker);
      host.Set("cutoff", c.cutoff);
      host.Set("q", c.q);
      host.Set("feedback", c.feedback);
      host.Activate();
      const std::vector<float> out = host.Process(input, Block);
      EXPECT_EQ(out.size(), FirstWild(out));
      EXPECT_EQ(0, RunawayMessages(host));
      // No gap in any 10 ms, and once settled every 10 ms is clipped at the limit: never
      // faded out, never restarted.
      for (std::size_t at = 480; at + 480 <= out.size(); at += 480) {
        ASSERT_GT(Peak(out, at, at + 480), 0.1) << at;
        if (at >= 24000) {
          ASSERT_EQ(bridge::OutputLimit, Peak(out, at, at + 480)) << at;
        }
      }
      host.Deactivate();
      EXPECT_EQ(0, RunawayMessages(host));
    }
  }
}

// A host's own input may hold NaN, infinities and huge values; they do not come back out,
// filtered or bypassed, and the filter plays on afterwards.
TEST(Lv2Guard, WildInputNeverReachesTheHost) {
  std::vector<float> input = Sine(48000, 200, 0.5);
  const float wild[] = {std::nanf(""), INFINITY, -INFINITY, 1e30f, -3e38f, 20.0f};
  for (std::size_t k = 0; k < std::size(wild); ++k) input[1000 + 3000 * k] = wild[k];
  for (float enabled : {1.0f, 0.0f}) {
    Lv2Host host(Block);
    host.Set("enabled", enabled);
    host.Activate();
    const std::vector<float> out = host.Process(input, Block);
    EXPECT_EQ(out.size(), FirstWild(out)) << "enabled " << enabled;
    EXPECT_GT(Peak(out, 40000, 48000), 0.01) << "enabled " << enabled;
  }
}

// Once the settings are stable again the restarted filter is the plain filter.
TEST(Lv2Guard, RecoversToTheFilterTheSettingsGive) {
  const std::vector<float> input = Sine(96000, 200, 0.5);
  Lv2Host host(Block), stable(Block);
  RunawaySettings(host);
  RunawaySettings(stable);
  stable.Set("feedback", 0);
  host.Activate();
  stable.Activate();
  const std::vector<float> out = host.Process(input, Block, {{48000, "feedback", 0}});
  const std::vector<float> reference = stable.Process(input, Block);
  for (std::size_t i = 72000; i < input.size(); ++i) {
    ASSERT_NEAR(reference[i], out[i], 1e-5) << i;
  }
}

// Without the worker the spare made at activation takes over once; after it, the filter
// heard has its state cleared in place and goes on, so that it recovers within the
// activation, and once the settings are stable it is the plain filter again. The next
// activation reports how often it ran away, and names the order in force.
TEST(Lv2Guard, WithoutAWorkerTheFilterRecoversAndActivationReports) {
  const std::vector<float> input = Sine(96000, 200, 0.5);
  Lv2Host host(Block, false), stable(Block, false);
  RunawaySettings(host);
  RunawaySettings(stable);
  stable.Set("feedback", 0);
  host.Activate();
  stable.Activate();
  const std::vector<float> out = host.Process(input, Block, {{48000, "feedback", 0}});
  const std::vector<float> reference = stable.Process(input, Block);
  EXPECT_EQ(out.size(), FirstWild(out));
  for (std::size_t i = 72000; i < input.size(); ++i) {
    ASSERT_NEAR(reference[i], out[i], 1e-5) << i;
  }
  EXPECT_EQ(0, RunawayMessages(host));
  // Settings that keep running away: the filter comes back each time, from rest, and is
  // heard below the limit between the runaways, not held silent.
  Lv2Host unstable(Block, false);
  RunawaySettings(unstable);
  unstable.Activate();
  const std::vector<float> wild = unstable.Process(input, Block);
  const auto heard = std::count_if(wild.begin() + 48000, wild.end(),
                                   [](float x) { return x != 0.0f && std::fabs(x) < 1.0f; });
  EXPECT_GT(heard, 4800);
  host.Deactivate();
  EXPECT_EQ(1, RunawayMessages(host));
  host.Set("order", 6);
  host.Activate();
  const auto& messages = host.Messages();
  EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [](const std::string& m) {
    return m.find("Order 6 (was 8) taken at activation") != std::string::npos;
  })) << testing::PrintToString(messages);
}

// The level above which the guard watches for growth follows the largest gain the output may
// get: with Gain Osc on, the top of the gain range, not the gain control alone.
TEST(RunawayRule, TheLoudLevelFollowsTheLargestGainTheOutputMayGet) {
  struct Case {
    const char* name;
    float gain, gainMax, gainCvOn, feedback;
    float loud;  // expected, times the output limit
  } cases[] = {
      {"gain 0 dB", 0.0f, 24.0f, 0.0f, 0.5f, 1.0f},
      {"gain +12 dB", 12.0f, 24.0f, 0.0f, 0.5f, std::pow(10.0f, 12.0f / 20.0f)},
      {"Gain Osc on up to +24 dB", 0.0f, 24.0f, 1.0f, 0.5f, std::pow(10.0f, 24.0f / 20.0f)},
      {"Gain Osc on, gain above its range top", 30.0f, 24.0f, 1.0f, 0.5f,
       std::pow(10.0f, 30.0f / 20.0f)},
      {"a cut never lowers it", -24.0f, -12.0f, 1.0f, 0.5f, 1.0f},
  };
  for (const Case& c : cases) {
    bridge::Settings settings{};
    settings.value[bridge::PortGain] = c.gain;
    settings.value[bridge::PortGainMax] = c.gainMax;
    settings.value[bridge::PortGainCvOn] = c.gainCvOn;
    settings.value[bridge::PortFeedback] = c.feedback;
    const bridge::RunawayRule rule = bridge::RunawayRule::For(settings);
    EXPECT_FLOAT_EQ(bridge::OutputLimit * c.loud, rule.loud) << c.name;
    EXPECT_TRUE(rule.watchGrowth) << c.name;
  }
}

}  // namespace
