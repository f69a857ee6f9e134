// ProcessBlock allocates nothing, frees nothing, takes no lock and never calls the host,
// across the whole conformance run: the trap is armed around each call and nowhere else.

#include <gtest/gtest.h>

#include <cstdlib>

#include "ConformanceRuns.h"
#include "RealtimeTrap.h"

namespace {

using hostkit::RealtimeTrap;

void AroundProcessing(bool entering) {
  if (entering) {
    RealtimeTrap::Arm();
  } else {
    RealtimeTrap::Disarm();
  }
}

class RealtimeSafety : public testing::Test {
 protected:
  void SetUp() override { RealtimeTrap::Reset(); }
  void ExpectNothingTrapped() {
    EXPECT_EQ(0u, RealtimeTrap::allocations());
    EXPECT_EQ(0u, RealtimeTrap::frees());
    EXPECT_EQ(0u, RealtimeTrap::locks());
  }
};

TEST_F(RealtimeSafety, TheTrapSeesAllocationsAndLocks) {
  // Through volatile pointers, so that the compiler cannot leave the calls out.
  static void* (*volatile allocate)(std::size_t) = std::malloc;
  static void (*volatile release)(void*) = std::free;
  RealtimeTrap::Arm();
  release(allocate(16));
  static pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
  pthread_mutex_lock(&mutex);
  pthread_mutex_unlock(&mutex);
  RealtimeTrap::Disarm();
  EXPECT_EQ(1u, RealtimeTrap::allocations());
  EXPECT_EQ(1u, RealtimeTrap::frees());
  EXPECT_EQ(2u, RealtimeTrap::locks());
}

TEST_F(RealtimeSafety, NothingAcrossTheRateBlockAndFormatMatrix) {
  for (const auto& c : conformance::MatrixCases()) conformance::RunMatrixCase(c, AroundProcessing);
  ExpectNothingTrapped();
}

TEST_F(RealtimeSafety, NothingAcrossRandomSessionsAndTheLifecycle) {
  for (uint32_t seed = 100; seed < 104; ++seed) {
    conformance::RunRandomSession(seed, 2000, AroundProcessing);
  }
  conformance::RunLifecycle(AroundProcessing);
  ExpectNothingTrapped();
}

}  // namespace
