// Enabled, mute and order changes as a DAW user makes them, through the tests' own lilv
// host: the content above 4 kHz around each change (tests/lv2/ClickMeasure.h) stays below
// -50 dBFS, and switches and requests do exactly what LV2 and the port descriptions say.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "ClickMeasure.h"
#include "Lv2Host.h"

namespace {

constexpr std::size_t Block = 256;
using Changes = std::vector<Lv2Host::Change>;

double WorstClick(const std::vector<float>& out, const Changes& changes) {
  const std::vector<double> high = click::AboveFourKilohertz(out);
  double worst = -400.0;
  for (const auto& change : changes) {
    worst = std::max(worst, click::PeakDb(high, change.at - 480, change.at + 9600));
  }
  return worst;
}

double Rms(const std::vector<float>& x, std::size_t from, std::size_t to) {
  double sum = 0;
  for (std::size_t i = from; i < to; ++i) sum += double(x[i]) * x[i];
  return std::sqrt(sum / double(to - from));
}

TEST(Lv2Transitions, EnabledMuteAndOrderChangesDoNotClick) {
  const std::vector<float> tone = click::Tone(48000);
  const struct {
    const char* name;
    float order;
    Changes changes;
  } cases[] = {
      {"enabled off and on", 2, {{12000, "enabled", 0}, {30000, "enabled", 1}}},
      {"mute on and off", 2, {{12000, "mute", 1}, {30000, "mute", 0}}},
      {"order 4 to 8 to 2", 4, {{12000, "order", 8}, {30000, "order", 2}}},
  };
  for (const auto& c : cases) {
    Lv2Host host(Block);
    host.Set("cutoff", 500);
    host.Set("order", c.order);
    host.Activate();
    const std::vector<float> out = host.Process(tone, Block, c.changes);
    EXPECT_LT(WorstClick(out, c.changes), -50.0) << c.name;
    // Each change was made: the level between the changes is not the level before them.
    EXPECT_GT(std::fabs(std::log(Rms(out, 20000, 29000) / Rms(out, 4000, 11000))), 0.5) << c.name;
  }
}

// While bypassed or muted the filter runs on, so that once the fade back is over the
// output is the output of a filter that was never switched.
TEST(Lv2Transitions, BypassAndMuteKeepTheFilterRunning) {
  const std::vector<float> tone = click::Tone(48000);
  Lv2Host still(Block);
  still.Set("cutoff", 500);
  still.Activate();
  const std::vector<float> reference = still.Process(tone, Block);
  for (const char* symbol : {"enabled", "mute"}) {
    const float on = std::string(symbol) == "enabled" ? 0.0f : 1.0f;
    Lv2Host host(Block);
    host.Set("cutoff", 500);
    host.Activate();
    const std::vector<float> out =
        host.Process(tone, Block, {{12000, symbol, on}, {30000, symbol, 1 - on}});
    EXPECT_NE(reference, out) << symbol;
    // 30000 rounds up to the block at 30208; the fade back takes 240 samples.
    EXPECT_EQ(std::vector<float>(reference.begin() + 30208 + 240, reference.end()),
              std::vector<float>(out.begin() + 30208 + 240, out.end()))
        << symbol;
  }
}

// lv2:enabled: any value above 0 processes; 0 passes the input through unchanged.
TEST(Lv2Transitions, EnabledFollowsTheLv2Designation) {
  const std::vector<float> tone = click::Tone(4096);
  std::vector<float> filtered;
  for (float enabled : {1.0f, 0.3f, 0.0f}) {
    Lv2Host host(Block);
    host.Set("enabled", enabled);
    host.Activate();
    const std::vector<float> out = host.Process(tone, Block);
    if (enabled == 1.0f) {
      filtered = out;
      EXPECT_NE(tone, out);
    } else if (enabled > 0.0f) {
      EXPECT_EQ(filtered, out) << enabled;
    } else {
      EXPECT_EQ(tone, out);
    }
  }
}

// Order 3 builds order 4: asking for it while at 4 must not restart the filter.
TEST(Lv2Transitions, AnOrderRequestThatBuildsTheSameOrderChangesNothing) {
  const std::vector<float> tone = click::Tone(24000);
  Lv2Host still(Block), asked(Block);
  still.Activate();
  asked.Activate();
  EXPECT_EQ(still.Process(tone, Block), asked.Process(tone, Block, {{6000, "order", 3}}));
}

}  // namespace

namespace {

// 100 Hz at 0.5 plus 1.5 kHz at 0.25: a bass note and a tone near the cutoff.
std::vector<float> TwoTones(std::size_t n) {
  std::vector<float> x(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = double(i) / click::Rate;
    x[i] = float(0.5 * std::sin(2 * M_PI * 100 * t) + 0.25 * std::sin(2 * M_PI * 1500 * t));
  }
  return x;
}

std::vector<float> Sine100(std::size_t n) {
  std::vector<float> x(n);
  for (std::size_t i = 0; i < n; ++i)
    x[i] = float(0.5 * std::sin(2 * M_PI * 100 * double(i) / click::Rate));
  return x;
}

// A cutoff swept from 20 Hz to 20 kHz in one second, in pitch, from 0.25 s on: one new
// value every `blocks` blocks, as a host's automation sends it.
Changes Sweep(std::size_t blocks) {
  Changes changes;
  for (std::size_t at = 12000; at <= 60000; at += blocks * Block) {
    const double share = std::min(1.0, double(at - 12000) / 48000.0);
    changes.push_back({at, "cutoff", float(20.0 * std::pow(1000.0, share))});
  }
  return changes;
}

}  // namespace

// Cutoff, Q and gain glide to each new value through the module's own per-sample design,
// mix and feedback one sample at a time:
// a step or a sweep of automation adds nothing above the signal's own content. Without the
// glide these were -39 (cutoff 1 kHz to 4 kHz), -60 (Q 10 to 1), -18 (gain), -67 and
// -56 dBFS (the sweeps).
TEST(Lv2Transitions, ControlChangesGlideWithoutClicks) {
  const struct {
    const char* name;
    double aboveHz;
    std::vector<float> (*signal)(std::size_t);
    Changes setup, changes;
  } cases[] = {
      {"cutoff 1 kHz to 4 kHz", 6000, TwoTones, {{0, "cutoff", 1000}}, {{24000, "cutoff", 4000}}},
      {"Q 10 to 1", 6000, TwoTones, {{0, "cutoff", 1000}, {0, "q", 10}}, {{24000, "q", 1}}},
      {"gain 0 dB to -24 dB", 6000, TwoTones, {{0, "cutoff", 1000}}, {{24000, "gain", -24}}},
      {"mix 0 to 1", 6000, TwoTones, {{0, "cutoff", 1000}}, {{24000, "mix", 1}}},
      {"feedback 0 to 0.5", 6000, TwoTones, {{0, "cutoff", 1000}}, {{24000, "feedback", 0.5f}}},
      {"sweep, every block", 10000, Sine100, {}, Sweep(1)},
      {"sweep, every 6 blocks", 10000, Sine100, {}, Sweep(6)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<float> input = c.signal(96000);
    Lv2Host host(Block);
    host.Set("order", 4);
    for (const auto& s : c.setup) host.Set(s.symbol, s.value);
    host.Activate();
    const std::vector<float> out = host.Process(input, Block, c.changes);
    const double peak =
        click::PeakDb(click::Above(out, c.aboveHz), c.changes.front().at - 4800, out.size());
    std::printf("%s: %.1f dBFS above %.0f kHz\n", c.name, peak, c.aboveHz / 1000);
    EXPECT_LT(peak, -90.0);
    // The change was made: well after it, the output is the filter at the last value.
    Lv2Host settled(Block);
    settled.Set("order", 4);
    for (const auto& s : c.setup) settled.Set(s.symbol, s.value);
    settled.Set(c.changes.back().symbol, c.changes.back().value);
    settled.Activate();
    const std::vector<float> reference = settled.Process(input, Block);
    for (std::size_t i = 90000; i < out.size(); ++i) ASSERT_NEAR(reference[i], out[i], 1e-4) << i;
  }
}
