// The stereo plugin is the mono one with two channels: each channel gives the mono
// plugin's bits for its own signal, through setting, range and order changes and CV, and
// a channel without signal stays silent.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>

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
