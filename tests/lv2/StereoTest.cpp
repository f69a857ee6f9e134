// The stereo plugin is the mono one with two channels: each channel gives the mono
// plugin's bits for its own signal, through setting, range and order changes, glides, CV,
// runaways, silence and tails, with and without a worker, and a channel without signal
// stays silent.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "DirectModule.h"
#include "Lv2Host.h"

namespace {

constexpr char Stereo[] = "urn:brimvale:xf:lowpass-stereo";

TEST(Lv2Stereo, EachChannelIsTheMonoPlugin) {
  constexpr uint32_t Block = 512;
  Lv2Host stereo(Block, true, 48000, Stereo), left(Block), right(Block);
  std::vector<float> cv(Block);
  Lv2Host* hosts[] = {&stereo, &left, &right};
  for (Lv2Host* h : hosts) {
    h->ConnectCv("q_cv", cv.data());
    h->Activate();
  }
  const struct {
    int block;
    const char* symbol;
    float value;
  } changes[] = {{2, "cutoff", 1500}, {3, "q", 4},        {5, "cutoff_max", 900}, {6, "order", 8},
                 {9, "q_cv_on", 1},   {12, "enabled", 0}, {14, "enabled", 1},     {16, "mute", 1},
                 {17, "mute", 0},     {19, "order", 2},   {22, "feedback", 0.4f}};
  for (int b = 0; b < 26; ++b) {
    for (const auto& c : changes) {
      if (c.block != b) continue;
      for (Lv2Host* h : hosts) h->Set(c.symbol, c.value);
    }
    for (uint32_t i = 0; i < Block; ++i) cv[i] = std::sin(0.01f * float(b * Block + i));
    const auto l = Floats(brimvale_test::Noise(Block, 0.5, 100 + b));
    const auto r = Floats(brimvale_test::Noise(Block, 0.3, 200 + b));
    const auto both = stereo.RunChannels({l, r});
    ASSERT_EQ(left.Run(l), both[0]) << "block " << b;
    ASSERT_EQ(right.Run(r), both[1]) << "block " << b;
  }
}

// A session played into the stereo plugin and into one mono plugin per channel.
struct Session {
  const char* name;
  bool worker;
  int blocks;
  struct Change {
    int block;
    const char* symbol;
    float value;
  };
  std::vector<Change> changes;
  // Sample i of block b of the left channel, and the right channel's from the left's.
  std::function<float(int b, uint32_t i)> left;
  std::function<float(int b, uint32_t i, float left)> right;
  bool runsAway = false;  // the guard must act
};

int RunawayMessages(const Lv2Host& host) {
  int n = 0;
  for (const std::string& m : host.Messages()) n += m.find("ran away") != std::string::npos;
  return n;
}

float NoiseAt(uint64_t seed, int b, uint32_t i) {
  uint64_t x = seed * 0x9E3779B97F4A7C15ull + uint64_t(b) * 4096 + i + 1;
  x ^= x >> 31;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 27;
  return float(double(x >> 11) / 9007199254740992.0 - 0.5);
}

// Each channel equals the mono plugin fed that channel alone, in every block. Where the
// guard must act, the right channel is the left one negated (a filter gives the negated
// output to the bit), so that both channels run away at the same sample, as a mono plugin
// of each does on its own.
TEST(Lv2Stereo, EachChannelIsTheMonoPluginThroughEverySession) {
  constexpr uint32_t Block = 256;
  const auto tone = [](int b, uint32_t i) {
    const double t = double(b * Block + i) / 48000;
    return float(0.5 * std::sin(2 * M_PI * 200 * t) + 0.1 * NoiseAt(1, b, i));
  };
  const auto negated = [](int, uint32_t, float left) { return -left; };
  const auto otherNoise = [](int b, uint32_t i, float) { return NoiseAt(2, b, i); };
  const std::vector<Session::Change> runaway = {
      {0, "order", 8}, {0, "q", 5}, {0, "feedback", 0.5f}, {0, "cutoff", 1000}};
  const Session sessions[] = {
      {"runaways, with a worker", true, 200, runaway, tone, negated, true},
      {"runaways, without a worker", false, 200, runaway, tone, negated, true},
      // Order changes back and forth (taken at once, from the orders prepared at
      // activation and those left behind), glides of cutoff, Q, mix and feedback, NaN and
      // infinite input, and a right channel silent long enough for its tail to end (its
      // silence holding -0.0), then sounding again.
      {"order changes and glides, without a worker",
       false,
       70,
       {{1, "order", 8},
        {4, "cutoff", 700},
        {6, "order", 2},
        {9, "order", 8},
        {12, "mix", 0.5f},
        {14, "feedback", 0.3f},
        {16, "order", 6},
        {20, "q", 3},
        {26, "order", 4},
        {30, "cutoff", 3000}},
       [](int b, uint32_t i) {
         if (b == 33 && i == 7) return NAN;
         if (b == 34 && i == 100) return -INFINITY;
         return NoiseAt(3, b, i);
       },
       [](int b, uint32_t i, float) {
         if (b >= 25 && b < 55) return i % 3 == 0 ? -0.0f : 0.0f;
         return NoiseAt(4, b, i);
       }},
      {"order changes with a worker",
       true,
       40,
       {{2, "order", 10}, {5, "order", 2}, {6, "cutoff", 300}, {15, "order", 6}},
       [](int b, uint32_t i) { return NoiseAt(5, b, i); },
       otherNoise},
      // Output clipped at the limit, and faint output (subnormal as floats) written as 0.
      {"loud and faint",
       true,
       20,
       {{0, "gain", 24}, {0, "q", 4}, {0, "cutoff", 150}},
       [](int b, uint32_t i) {
         const float tone = float(0.9 * std::sin(2 * M_PI * 150 * double(b * Block + i) / 48000));
         return b < 10 ? tone : 1e-40f * NoiseAt(7, b, i);
       },
       [](int b, uint32_t i, float) { return float(2e-40 * (1.5 + NoiseAt(8, b, i))); }},
      // What the CV leaves in force once switched off (the module's rule), through later
      // changes of other settings, ranges and a value the module refuses (NaN).
      {"CV switched on and off",
       true,
       40,
       {{0, "gain_min", -12},
        {0, "gain_max", 6},
        {2, "cutoff_cv_on", 1},
        {3, "gain_cv_on", 1},
        {3, "q_cv_on", 1},
        {8, "cutoff_cv_on", 0},
        {9, "q", 2},
        {10, "gain_cv_on", 0},
        {11, "q_cv_on", 0},
        {12, "cutoff", NAN},
        {13, "cutoff_max", 5000},
        {14, "gain", NAN},
        {15, "gain_min", -30},
        {17, "mix", 0.2f},
        {20, "gain", 3},
        {24, "cutoff", 2000},
        {30, "cutoff_cv_on", 1}},
       [](int b, uint32_t i) { return NoiseAt(6, b, i); },
       otherNoise},
  };
  for (const Session& session : sessions) {
    SCOPED_TRACE(session.name);
    Lv2Host stereo(Block, session.worker, 48000, Stereo), left(Block, session.worker),
        right(Block, session.worker);
    Lv2Host* hosts[] = {&stereo, &left, &right};
    std::vector<float> cv[3];
    const char* cvPorts[3] = {"cutoff_cv", "q_cv", "gain_cv"};
    for (int k = 0; k < 3; ++k) {
      cv[k].resize(Block);
      for (Lv2Host* h : hosts) h->ConnectCv(cvPorts[k], cv[k].data());
    }
    for (const Session::Change& c : session.changes) {
      if (c.block != 0) continue;
      for (Lv2Host* h : hosts) h->Set(c.symbol, c.value);
    }
    for (Lv2Host* h : hosts) h->Activate();
    std::vector<float> l(Block), r(Block);
    for (int b = 0; b < session.blocks; ++b) {
      for (const Session::Change& c : session.changes) {
        if (c.block != b || b == 0) continue;
        for (Lv2Host* h : hosts) h->Set(c.symbol, c.value);
      }
      for (uint32_t i = 0; i < Block; ++i) {
        const double t = double(b * Block + i);
        cv[0][i] = float(0.9 * std::sin(0.003 * t));
        cv[1][i] = float(0.7 * std::sin(0.002 * t + 1));
        cv[2][i] = float(std::sin(0.005 * t + 2));
        l[i] = session.left(b, i);
        r[i] = session.right(b, i, l[i]);
      }
      const auto both = stereo.RunChannels({l, r});
      ASSERT_EQ(left.Run(l), both[0]) << "block " << b;
      ASSERT_EQ(right.Run(r), both[1]) << "block " << b;
    }
    for (Lv2Host* h : hosts) h->Deactivate();
    if (session.runsAway) {
      EXPECT_GE(RunawayMessages(stereo), 1) << "the guard must have acted";
      EXPECT_EQ(RunawayMessages(left), RunawayMessages(stereo));
    }
  }
}

TEST(Lv2Stereo, AChannelWithoutSignalStaysSilent) {
  Lv2Host stereo(256, true, 48000, Stereo);
  stereo.Set("q", 10);
  stereo.Activate();
  const auto l = Floats(brimvale_test::Noise(256, 0.5, 3));
  const std::vector<float> r(256, 0.0f);
  for (int b = 0; b < 20; ++b) {
    const auto both = stereo.RunChannels({l, r});
    EXPECT_EQ(r, both[1]) << "block " << b;
    EXPECT_NE(l, both[0]);
  }
}

// A runaway on one channel fades both out and restarts both, at the same sample.
TEST(Lv2Stereo, BothChannelsRecoverTogether) {
  constexpr uint32_t Block = 256;
  Lv2Host stereo(Block, true, 48000, Stereo);
  for (auto [symbol, value] :
       {std::pair{"order", 8.0f}, {"q", 5.0f}, {"feedback", 0.5f}, {"cutoff", 1000.0f}}) {
    stereo.Set(symbol, value);
  }
  stereo.Activate();
  std::vector<float> l(Block), r(Block);
  std::size_t t = 0;
  for (int b = 0; b < 200; ++b) {
    for (uint32_t i = 0; i < Block; ++i, ++t) {
      l[i] = float(0.5 * std::sin(2 * M_PI * 200 * double(t) / 48000));
      r[i] = float(0.5 * std::sin(2 * M_PI * 330 * double(t) / 48000));
    }
    const auto both = stereo.RunChannels({l, r});
    for (uint32_t i = 0; i < Block; ++i) {
      ASSERT_EQ(both[0][i] == 0.0f, both[1][i] == 0.0f) << "block " << b << ", sample " << i;
      ASSERT_LE(std::fabs(both[0][i]), 16.0f);
      ASSERT_LE(std::fabs(both[1][i]), 16.0f);
    }
  }
  std::size_t warnings = 0;
  for (const std::string& m : stereo.Messages())
    warnings += m.find("ran away") != std::string::npos;
  EXPECT_EQ(1u, warnings);
}

}  // namespace
