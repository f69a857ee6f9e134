// Tails: the module skips its filter for an all-zero block, so a host's block boundaries
// would decide where the ringing after a sound is cut. Through the bridge the ringing is
// the uninterrupted filter's at any block length, and the saving on silence comes back once
// the tail has died.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "DirectModule.h"
#include "Lv2Host.h"

namespace {

double Energy(const std::vector<float>& x) {
  double sum = 0;
  for (float v : x) sum += double(v) * v;
  return sum;
}

TEST(Lv2Tails, TheRingingAfterAnImpulseIsKeptAtEveryBlockLength) {
  const struct {
    float order, cutoff, q, feedback;
  } cases[] = {{2, 1000, 5, 0}, {4, 500, 10, 0}, {4, 1000, 2, 0.3f}};
  for (const auto& c : cases) {
    // The uninterrupted filter: one block that holds the impulse and its whole tail.
    DirectModule direct;
    direct.SetRange(9, 1, 20);
    direct.SetOrder(int32_t(c.order));
    direct.Set(3, c.cutoff);
    direct.Set(4, c.q);
    direct.Set(11, c.feedback);
    std::vector<float> impulse(4096);
    impulse[0] = 0.5f;
    const double whole = Energy(direct.Run(impulse));
    impulse.resize(3 * 4096);
    for (std::size_t block : {1, 256, 4096}) {
      Lv2Host host(4096);
      host.Set("order", c.order);
      host.Set("cutoff", c.cutoff);
      host.Set("q", c.q);
      host.Set("feedback", c.feedback);
      host.Activate();
      const double kept = Energy(host.Process(impulse, block));
      EXPECT_GE(kept / whole, 0.99) << "order " << c.order << ", " << block << "-sample blocks";
      EXPECT_LE(kept / whole, 1.01) << "order " << c.order << ", " << block << "-sample blocks";
    }
  }
}

std::size_t Subnormals(const std::vector<float>& x) {
  return std::size_t(std::count_if(x.begin(), x.end(),
                                   [](float v) { return std::fpclassify(v) == FP_SUBNORMAL; }));
}

// The tail of a low, steep, resonant filter after a burst decays through the subnormal
// numbers in the module's float output; none reaches the host, through the filtered path,
// a bypass cross-fade or a mute, and the ringing above them is kept.
TEST(Lv2Tails, NoSubnormalNumberReachesTheHost) {
  std::vector<float> burst = Floats(brimvale_test::Noise(4800, 0.5, 9));
  burst.resize(20 * 48000 / 256 * 256);
  const struct {
    const char* what;
    std::vector<Lv2Host::Change> changes;
  } cases[] = {{"filtered", {}},
               {"bypass cross-fades", {{256 * 1000, "enabled", 0}, {256 * 1002, "enabled", 1}}},
               {"muted and back", {{256 * 1000, "mute", 1}, {256 * 1002, "mute", 0}}}};
  for (const auto& c : cases) {
    Lv2Host host(256);
    host.Set("order", 10);
    host.Set("cutoff", 20);
    host.Set("q", 20);
    host.Activate();
    const std::vector<float> out = host.Process(burst, 256, c.changes);
    EXPECT_EQ(0u, Subnormals(out)) << c.what;
    EXPECT_GT(std::fabs(out[48000]), 1e-6f) << c.what << ": the ringing goes on";
  }
}

// With the cutoff modulated every sample the filter designs its sections every sample, so
// running it costs many times what the module's silence shortcut costs. Once the tail has
// died, a silent second must cost a small part of a second of sound.
TEST(Lv2Tails, SilenceCostsLittleOnceTheTailHasDied) {
  constexpr std::size_t Block = 256, Second = 48000;
  Lv2Host host(Block);
  // A different control value every sample: a constant one would design the sections once.
  std::vector<float> cv(Block);
  for (std::size_t i = 0; i < Block; ++i) cv[i] = 0.2f + 0.1f * static_cast<float>(i) / Block;
  host.ConnectCv("cutoff_cv", cv.data());
  host.Set("cutoff_cv_on", 1);
  host.Set("order", 10);
  host.Activate();
  const auto noise = Floats(brimvale_test::Noise(Second, 0.5, 7));
  const std::vector<float> silence(Second, 0.0f);
  const auto time = [&](const std::vector<float>& input) {
    const auto start = std::chrono::steady_clock::now();
    const std::vector<float> out = host.Process(input, Block);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  double sound = 1e9, quiet = 1e9;
  for (int round = 0; round < 3; ++round) {
    sound = std::min(sound, time(noise));
    time(silence);  // the tail dies away in here
    quiet = std::min(quiet, time(silence));
  }
  EXPECT_LT(quiet, sound / 4) << "sound " << sound << " s, silence " << quiet << " s";
}

}  // namespace
