// Allocation failures inside the module reach the host as std::bad_alloc and leave nothing
// allocated behind. The host here is a plain function that allocates nothing, so every
// allocation the trap sees is the module's.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <new>

#include "AllocationTrap.h"
#include "ModuleUnderTest.h"

namespace {

using brimvale_test::Fields;
using brimvale_test::MakePinType;
using brimvale_test::Module;
using hostkit::AllocationTrap;

constexpr int32_t StreamLength = 32;

// Pin-type announcements and property-changed notices the quiet host was sent.
int announcements = 0;

int32_t QuietHost(ZelEffect*, int32_t code, int32_t param, intptr_t address) {
  if (code == HostInputPinType || code == HostOutputPinType || code == HostPropertyChanged) {
    ++announcements;
  }
  if (code == HostQueryTiming) return param == 0 ? 64 : 48000;
  if (code == HostQueryPinType) {
    auto* record = reinterpret_cast<PinTypeRecord*>(address);
    record->format = FormatDouble;
    record->length = StreamLength;
  }
  return 0;
}

uint64_t AllocationsOfLoadEffect() {
  const LoadEffectFunction load = Module().loadEffect();  // opens the module untrapped
  AllocationTrap trap;
  ZelEffect* effect = load(&QuietHost, 0, 0);
  trap.Disarm();
  EXPECT_NE(nullptr, effect);
  Module().unloadEffect()(effect);
  return trap.allocations();
}

TEST(LoadEffectAllocation, EachFailureReachesTheHostAndReleasesEverythingMadeBefore) {
  const uint64_t total = AllocationsOfLoadEffect();
  // The instance, two pointer arrays, and a coefficient and a state record per section.
  ASSERT_EQ(7u, total);
  const LoadEffectFunction load = Module().loadEffect();
  for (uint64_t failing = 1; failing <= total; ++failing) {
    AllocationTrap trap(failing);
    bool threw = false;
    try {
      load(&QuietHost, 0, 0);
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    trap.Disarm();
    EXPECT_TRUE(threw) << "allocation " << failing;
    EXPECT_EQ(1u, trap.failures());
    EXPECT_EQ(failing - 1, trap.frees()) << "allocation " << failing;
  }
}

class BlockBufferAllocation : public testing::Test {
 protected:
  void SetUp() override {
    effect = Module().loadEffect()(&QuietHost, 0, 0);
    ASSERT_NE(nullptr, effect);
  }
  void TearDown() override { Module().unloadEffect()(effect); }

  void ExpectNoBuffers() {
    const PlugIn& p = Fields(effect);
    EXPECT_EQ(nullptr, p.workBuffer);
    EXPECT_EQ(nullptr, p.cutoffModBuffer);
    EXPECT_EQ(nullptr, p.qModBuffer);
    EXPECT_EQ(nullptr, p.gainModBuffer);
  }

  ZelEffect* effect = nullptr;
};

TEST_F(BlockBufferAllocation, EachFailingBufferAtStartLeavesAStoppedInstance) {
  for (uint64_t failing = 1; failing <= 4; ++failing) {
    AllocationTrap trap(failing);
    EXPECT_THROW(effect->StartProcessing(), std::bad_alloc) << "buffer " << failing;
    trap.Disarm();
    EXPECT_EQ(failing - 1, trap.frees());
    EXPECT_EQ(0, Fields(effect).running);
    ExpectNoBuffers();
  }
  effect->StartProcessing();
  EXPECT_EQ(1, Fields(effect).running) << "a later start succeeds";
}

// The new buffers are made before the type is announced: a failure reaches the host with
// the instance still running on its old buffers and nothing sent.
TEST_F(BlockBufferAllocation, EachFailingBufferOfANewPinTypeLeavesTheOldBuffers) {
  effect->StartProcessing();
  const PlugIn& p = Fields(effect);
  double* const old[] = {p.workBuffer, p.cutoffModBuffer, p.qModBuffer, p.gainModBuffer};
  PinTypeRecord type = MakePinType(FormatDouble, 48);
  for (uint64_t failing = 1; failing <= 4; ++failing) {
    announcements = 0;
    AllocationTrap trap(failing);
    EXPECT_THROW(effect->SetPinType(0, 0, &type), std::bad_alloc) << "buffer " << failing;
    trap.Disarm();
    EXPECT_EQ(failing - 1, trap.frees()) << "buffer " << failing;
    EXPECT_EQ(0, announcements);
    const double* const now[] = {p.workBuffer, p.cutoffModBuffer, p.qModBuffer, p.gainModBuffer};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(old[i], now[i]) << "buffer " << i;
    EXPECT_EQ(StreamLength, p.blockBufferLength);
    EXPECT_EQ(1, p.running);
  }
  effect->SetPinType(0, 0, &type);
  EXPECT_EQ(48, p.blockBufferLength) << "a later request succeeds";
  EXPECT_EQ(6, announcements);
}

TEST_F(BlockBufferAllocation, ASecondStartFreesTheFirstBuffers) {
  effect->StartProcessing();
  AllocationTrap trap;
  effect->StartProcessing();
  trap.Disarm();
  EXPECT_EQ(4u, trap.allocations());
  EXPECT_EQ(4u, trap.frees());
}

// Rebuilding the sections for a new order: a failure propagates and leaves no section
// records allocated.
TEST(OrderAllocation, EachFailureReleasesTheNewSectionsMadeBefore) {
  int32_t order = 10;  // 2 arrays and 5 + 5 records
  for (uint64_t failing = 1; failing <= 12; ++failing) {
    ZelEffect* effect = Module().loadEffect()(&QuietHost, 0, 0);
    ASSERT_NE(nullptr, effect);
    bool threw = false;
    AllocationTrap trap(failing);
    try {
      effect->SetProperty(6, &order, 0);
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    trap.Disarm();
    EXPECT_TRUE(threw) << "allocation " << failing;
    EXPECT_EQ(nullptr, Fields(effect).sectionCoeffs);
    EXPECT_EQ(nullptr, Fields(effect).sectionStates);

    effect->SetProperty(6, &order, 0);
    ASSERT_NE(nullptr, Fields(effect).sectionCoeffs) << "the same request is taken again";
    EXPECT_EQ(5, Fields(effect).sectionCount);
    EXPECT_EQ(1.0, Fields(effect).sectionCoeffs[4]->b0);
    Module().unloadEffect()(effect);
  }
}

}  // namespace
