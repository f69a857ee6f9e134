// Where the block buffers lie: on 64-byte boundaries, so that the vector code's 32-byte
// loads and stores never straddle cache lines, and the four of a set at four different
// places modulo 4096 bytes even when the allocator hands out page-aligned memory (long
// buffers), so that a load from one never waits for a store to another.

#include <gtest/gtest.h>

#include <cstdint>
#include <set>

#include "ModuleUnderTest.h"

namespace {

using brimvale_test::Fields;
using brimvale_test::LoadedInstance;
using brimvale_test::StartRunning;

TEST(BlockBuffers, StartOnCacheLinesAtFourPlacesOfAPage) {
  for (const int32_t length : {1, 32, 512, 777, 100000}) {
    LoadedInstance instance;
    StartRunning(instance.host, length);
    const PlugIn& p = Fields(instance.effect);
    std::set<uintptr_t> pagePlaces;
    for (const double* buffer : {p.workBuffer, p.cutoffModBuffer, p.qModBuffer, p.gainModBuffer}) {
      const auto address = reinterpret_cast<uintptr_t>(buffer);
      EXPECT_EQ(0u, address % 64) << "length " << length;
      pagePlaces.insert(address % 4096);
    }
    if (length == 100000) {
      EXPECT_EQ(4u, pagePlaces.size());
    }
  }
}

}  // namespace
