// Enabled, mute and order changes as a DAW user makes them, through the tests' own lilv
// host: the content above 4 kHz around each change (tests/lv2/ClickMeasure.h) stays below
// -50 dBFS, and switches and requests do exactly what LV2 and the port descriptions say.

#include <gtest/gtest.h>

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
