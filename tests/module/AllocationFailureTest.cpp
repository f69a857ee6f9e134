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

int32_t QuietHost(ZelEffect*, int32_t code, int32_t param, intptr_t) {
  if (code == HostQueryTiming) return param == 0 ? 64 : 48000;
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
    Fields(effect).running = 1;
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

TEST_F(BlockBufferAllocation, EachFailingBufferLeavesNoBufferBehind) {
  PinTypeRecord type = MakePinType(FormatDouble, 32);
  for (uint64_t failing = 1; failing <= 4; ++failing) {
    AllocationTrap trap(failing);
    EXPECT_THROW(effect->SetPinType(0, 0, &type), std::bad_alloc) << "buffer " << failing;
    trap.Disarm();
    EXPECT_EQ(failing - 1, trap.frees());
    ExpectNoBuffers();
  }
  effect->SetPinType(0, 0, &type);
  EXPECT_NE(nullptr, Fields(effect).workBuffer) << "a later request succeeds";
}

TEST_F(BlockBufferAllocation, ANegativeLengthFailsLikeAnExhaustedAllocator) {
  PinTypeRecord type = MakePinType(FormatDouble, 32);
  effect->SetPinType(0, 0, &type);
  type.length = -1;
  EXPECT_THROW(effect->SetPinType(0, 0, &type), std::bad_alloc);
  ExpectNoBuffers();
}

TEST_F(BlockBufferAllocation, ALengthBeyondTheAddressSpaceFailsLikeAnExhaustedAllocator) {
  if (sizeof(void*) > 4) GTEST_SKIP() << "every 32-bit length fits a 64-bit address space";
  PinTypeRecord type = MakePinType(FormatDouble, std::numeric_limits<int32_t>::max());
  EXPECT_THROW(effect->SetPinType(0, 0, &type), std::bad_alloc);
  ExpectNoBuffers();
}

}  // namespace
