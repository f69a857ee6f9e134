// run() allocates, frees and locks nothing, also when the order changes (the worker makes
// the new instance outside run()) and when CV ports are connected.

#include <gtest/gtest.h>

#include "Lv2Host.h"
#include "RealtimeTrap.h"
#include "SignalRig.h"

namespace {

using hostkit::RealtimeTrap;

TEST(Lv2BridgeRun, AllocatesAndLocksNothing) {
  Lv2Host host(1024);
  std::vector<float> cv(1024, 0.25f);
  host.ConnectCv("cutoff_cv", cv.data());
  host.ConnectCv("gain_cv", cv.data());
  host.Set("cutoff_cv_on", 1);
  host.Activate();
  const auto noise = brimvale_test::Noise(1024, 0.5, 1);
  host.ConnectAudio(std::vector<float>(noise.begin(), noise.end()));
  RealtimeTrap::Reset();
  for (int block = 0; block < 50; ++block) {
    if (block == 10) host.Set("order", 10);
    if (block == 20) host.Set("cutoff_max", 3000);
    if (block == 30) host.Set("enabled", 0);
    host.DeliverWork();
    RealtimeTrap::Arm();
    host.RunOnly(static_cast<uint32_t>(1 + block * 20));
    RealtimeTrap::Disarm();
    host.DoWork();
  }
  EXPECT_EQ(0u, RealtimeTrap::allocations());
  EXPECT_EQ(0u, RealtimeTrap::frees());
  EXPECT_EQ(0u, RealtimeTrap::locks());
}

}  // namespace
