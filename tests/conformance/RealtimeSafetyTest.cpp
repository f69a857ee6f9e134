// ProcessBlock allocates nothing, frees nothing, takes no lock, never calls the host and,
// once warmed up, touches no page that is not resident, across the whole conformance run:
// the trap is armed around each call and nowhere else.

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstdlib>
#include <functional>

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
  // The first pass counts allocations and locks; its page faults are those of code and
  // data touched for the first time (the module's pages, lazily bound symbols). The
  // second pass, over memory the first one brought in, must not fault at all.
  void ExpectNothingTrappedInTwoPasses(const std::function<void()>& run) {
    run();
    EXPECT_EQ(0u, RealtimeTrap::allocations());
    EXPECT_EQ(0u, RealtimeTrap::frees());
    EXPECT_EQ(0u, RealtimeTrap::locks());
    RealtimeTrap::Reset();
    run();
    EXPECT_EQ(0u, RealtimeTrap::allocations());
    EXPECT_EQ(0u, RealtimeTrap::frees());
    EXPECT_EQ(0u, RealtimeTrap::locks());
    EXPECT_EQ(0u, RealtimeTrap::pageFaults()) << "after warm-up";
  }
};

TEST_F(RealtimeSafety, TheTrapSeesAllocationsLocksAndPageFaults) {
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

  // Fresh anonymous pages fault when first written.
  constexpr std::size_t size = 64 * 4096;
  void* pages = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(MAP_FAILED, pages);
  RealtimeTrap::Arm();
  for (std::size_t at = 0; at < size; at += 4096) static_cast<volatile char*>(pages)[at] = 1;
  RealtimeTrap::Disarm();
  munmap(pages, size);
  EXPECT_GE(RealtimeTrap::pageFaults(), 64u);
}

TEST_F(RealtimeSafety, NothingAcrossTheRateBlockAndFormatMatrix) {
  ExpectNothingTrappedInTwoPasses([] {
    for (const auto& c : conformance::MatrixCases()) {
      conformance::RunMatrixCase(c, AroundProcessing);
    }
  });
}

TEST_F(RealtimeSafety, NothingAcrossRandomSessionsAndTheLifecycle) {
  ExpectNothingTrappedInTwoPasses([] {
    for (uint32_t seed = 100; seed < 104; ++seed) {
      conformance::RunRandomSession(seed, 2000, AroundProcessing);
    }
    conformance::RunLifecycle(AroundProcessing);
  });
}

}  // namespace
