// run() and the delivery of the worker's answers (both on the audio thread) allocate,
// free and lock nothing, on every path: CV modulation, range changes, the glides of cutoff,
// Q, gain, mix and feedback, the enabled and mute fades, order changes and their
// cross-fade (back to an order left, too), a runaway's fade-out and recovery (with and
// without the worker), and silent blocks while a tail rings and after it has died.

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "Lv2Host.h"
#include "RealtimeTrap.h"
#include "SignalRig.h"

namespace {

using hostkit::RealtimeTrap;

TEST(Lv2BridgeRun, AllocatesAndLocksNothing) {
  for (const auto& [uri, worker] : {std::pair{BRIMVALE_LV2_URI, true},
                                    {BRIMVALE_LV2_URI, false},
                                    {"urn:brimvale:xf:lowpass-stereo", true},
                                    {"urn:brimvale:xf:lowpass-stereo", false}}) {
    SCOPED_TRACE(uri);
    Lv2Host host(1024, worker, 48000, uri);
    std::vector<float> cv(1024, 0.25f);
    host.ConnectCv("cutoff_cv", cv.data());
    host.ConnectCv("gain_cv", cv.data());
    host.Set("cutoff_cv_on", 1);
    host.Activate();
    const auto noise = brimvale_test::Noise(1024, 0.5, 1);
    const std::vector<float> sound(noise.begin(), noise.end()), silence(1024, 0.0f);
    RealtimeTrap::Reset();
    for (int block = 0; block < 120; ++block) {
      const struct {
        int block;
        const char* symbol;
        float value;
      } changes[] = {
          {10, "order", 10}, {20, "cutoff_max", 3000}, {30, "enabled", 0},      {35, "enabled", 1},
          {40, "mute", 1},   {45, "mute", 0},          {50, "cutoff_cv_on", 0}, {50, "order", 8},
          {51, "q", 5},      {51, "feedback", 0.5f},   {51, "cutoff", 1000},    {90, "feedback", 0},
          {95, "mix", 1},    {95, "gain", -12},        {100, "order", 2},       {110, "order", 10}};
      for (const auto& c : changes) {
        if (c.block == block) host.Set(c.symbol, c.value);
      }
      host.ConnectAudio(block >= 60 && block < 70 ? silence : sound);
      RealtimeTrap::Arm();
      host.DeliverWork();
      host.RunOnly(static_cast<uint32_t>(1 + (block * 20) % 1024));
      RealtimeTrap::Disarm();
      host.DoWork();
    }
    EXPECT_EQ(0u, RealtimeTrap::allocations()) << (worker ? "worker" : "no worker");
    EXPECT_EQ(0u, RealtimeTrap::frees()) << (worker ? "worker" : "no worker");
    EXPECT_EQ(0u, RealtimeTrap::locks()) << (worker ? "worker" : "no worker");
    // The runaway happened and was recovered from (reported through the worker's log).
    if (worker) {
      ASSERT_FALSE(host.Messages().empty());
      EXPECT_NE(std::string::npos, host.Messages().back().find("ran away"));
    }
  }
}

}  // namespace
