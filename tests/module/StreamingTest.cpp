/*
 * Checks what starting and stopping the stream does to the instance and which calls it makes to
 * the host. A start asks for the resolution and the stream type, allocates four buffers of the
 * stream's length, clears the filter histories and then marks six properties live; a stop undoes
 * the marks and releases the buffers. The tests read the plug-in's fields directly, and several
 * plant values there to show what a start resets and what it keeps.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <new>

#include "ModuleUnderTest.h"

namespace {

using brimvale_test::Bytes;
using brimvale_test::Fields;
using brimvale_test::LoadedInstance;
using brimvale_test::Module;
using brimvale_test::StartRunning;
using brimvale_test::Summaries;
using testing::ElementsAre;

constexpr std::size_t RecordSize = sizeof(PropertyRecord);

// Six live updates for cutoff, its range, gain, its range, Q, its range: each a zeroed
// record with only the id and the live byte set.
void ExpectLiveUpdates(const std::vector<hostkit::HostCall>& calls, uint8_t live) {
  const int32_t ids[] = {3, 8, 5, 7, 4, 9};
  // Guards the indexing below; a failure here leaves only this helper, not the calling test.
  ASSERT_EQ(6u, calls.size());
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(30, calls[i].code);
    EXPECT_EQ(4, calls[i].param);
    EXPECT_EQ(Bytes(RecordSize).U8(281, live).I32(292, ids[i]).bytes(), calls[i].record);
    EXPECT_TRUE(calls[i].editor.empty());
  }
}

TEST(StartProcessing, AsksResolutionAndStreamTypeThenMarksSixPropertiesLive) {
  LoadedInstance instance;
  StartRunning(instance.host, 256);
  const auto& calls = instance.host.calls();
  ASSERT_EQ(8u, calls.size());
  EXPECT_EQ(17, calls[0].code);
  EXPECT_EQ(1, calls[0].param);
  EXPECT_EQ(0, calls[0].address);
  EXPECT_EQ(8, calls[1].code);
  EXPECT_EQ(0, calls[1].param);
  EXPECT_EQ(std::vector<uint8_t>(sizeof(PinTypeRecord), 0), calls[1].record) << "zeroed first";
  // The first two calls are the questions to the host, so the six updates start at the third.
  ExpectLiveUpdates({calls.begin() + 2, calls.end()}, 1);
  EXPECT_EQ(1, Fields(instance.effect).running);
  EXPECT_TRUE(instance.host.properties().at(3).record.live);
}

TEST(StopProcessing, ClearsTheLiveMarksAndFreesTheBuffers) {
  LoadedInstance instance;
  StartRunning(instance.host, 256);
  // Drops the calls made by the start, so that only those of the stop are counted.
  instance.host.ClearCalls();
  instance.effect->StopProcessing();
  ExpectLiveUpdates(instance.host.calls(), 0);
  const PlugIn& plugin = Fields(instance.effect);
  EXPECT_EQ(0, plugin.running);
  EXPECT_EQ(nullptr, plugin.workBuffer);
  EXPECT_EQ(nullptr, plugin.cutoffModBuffer);
  EXPECT_EQ(nullptr, plugin.qModBuffer);
  EXPECT_EQ(nullptr, plugin.gainModBuffer);
  EXPECT_FALSE(instance.host.properties().at(9).record.live);
}

class FullScale : public testing::TestWithParam<int32_t> {};

// Resolution 2 gives 2147483648 - 256 = 2147483392; every other answer tried, including -2 and 32,
// falls back to 32768. The inverse must equal a single division exactly.
TEST_P(FullScale, Is2To31Minus256OnlyForResolutionTwo) {
  LoadedInstance instance;
  instance.host.settings().resolution = GetParam();
  StartRunning(instance.host, 64);
  const double expected = GetParam() == 2 ? 2147483392.0 : 32768.0;
  EXPECT_EQ(expected, Fields(instance.effect).fullScale);
  EXPECT_EQ(1.0 / expected, Fields(instance.effect).invFullScale);
}

INSTANTIATE_TEST_SUITE_P(Answers, FullScale, testing::Values(2, 0, 1, 3, -2, 32));

TEST(StartProcessing, MakesFourZeroedBuffersOfTheStreamLength) {
  LoadedInstance instance;
  instance.host.settings().blockLength = 64;  // the stream length decides, not this
  StartRunning(instance.host, 777);
  const PlugIn& plugin = Fields(instance.effect);
  std::vector<double*> buffers = {plugin.workBuffer, plugin.cutoffModBuffer, plugin.qModBuffer,
                                  plugin.gainModBuffer};
  for (double* buffer : buffers) {
    ASSERT_NE(nullptr, buffer);
    for (int i = 0; i < 777; ++i) ASSERT_EQ(0.0, buffer[i]);
  }
  // Sorting brings equal pointers next to each other, so finding no adjacent pair proves that the
  // four buffers are distinct.
  std::sort(buffers.begin(), buffers.end());
  EXPECT_EQ(buffers.end(), std::adjacent_find(buffers.begin(), buffers.end()));
  EXPECT_EQ(0.0, plugin.lastOutput);
}

// Coefficients survive a restart together with lastCutoffHz and lastQ, the settings remembered
// beside them; a change of order, by contrast, resets all of these. Only the signal's past,
// meaning the section states and lastOutput, goes back to zero.
TEST(StartProcessing, ClearsTheHistoriesAndKeepsTheCoefficients) {
  LoadedInstance instance;
  PlugIn& plugin = Fields(instance.effect);
  StartRunning(instance.host, 64);
  instance.effect->StopProcessing();
  for (int32_t i = 0; i < plugin.sectionCount; ++i) {
    *plugin.sectionStates[i] = BiquadState{1, 2, 3, 4};
    *plugin.sectionCoeffs[i] = BiquadCoefficients{0.1, 0.2, 0.3, 1, -0.4, 0.5};
  }
  plugin.lastCutoffHz = 440;
  plugin.lastQ = 1.5;
  plugin.lastOutput = 0.75;

  StartRunning(instance.host, 64);
  for (int32_t i = 0; i < plugin.sectionCount; ++i) {
    EXPECT_EQ(0.0, plugin.sectionStates[i]->x1);
    EXPECT_EQ(0.0, plugin.sectionStates[i]->x2);
    EXPECT_EQ(0.0, plugin.sectionStates[i]->y1);
    EXPECT_EQ(0.0, plugin.sectionStates[i]->y2);
    EXPECT_EQ(0.2, plugin.sectionCoeffs[i]->b1);
    EXPECT_EQ(-0.4, plugin.sectionCoeffs[i]->a1);
  }
  EXPECT_EQ(440.0, plugin.lastCutoffHz);
  EXPECT_EQ(1.5, plugin.lastQ);
  EXPECT_EQ(0.0, plugin.lastOutput);
}

TEST(StartProcessing, TheLongestBlockIsAccepted) {
  LoadedInstance instance;
  StartRunning(instance.host, PlugIn::MaxBlockBufferLength);
  EXPECT_EQ(1, Fields(instance.effect).running);
  // Reads the last element, so an allocation shorter than the accepted length would be touched out
  // of bounds.
  EXPECT_EQ(0.0, Fields(instance.effect).workBuffer[PlugIn::MaxBlockBufferLength - 1]);
}

class UnusableStreamLength : public testing::TestWithParam<int32_t> {};

// The length is known only after the host has been asked, hence calls 17 and 8, but the failure
// must come before any property is marked live. Running stays 0 and the pointers stay null, so the
// same instance can start normally with 128 afterwards.
TEST_P(UnusableStreamLength, FailsAsAnAllocationAndLeavesTheInstanceStopped) {
  LoadedInstance instance;
  EXPECT_THROW(StartRunning(instance.host, GetParam()), std::bad_alloc);
  EXPECT_THAT(instance.host.CallCodes(), ElementsAre(17, 8));
  const PlugIn& plugin = Fields(instance.effect);
  EXPECT_EQ(0, plugin.running);
  EXPECT_EQ(nullptr, plugin.workBuffer);
  EXPECT_EQ(nullptr, plugin.gainModBuffer);

  StartRunning(instance.host, 128);
  EXPECT_EQ(1, plugin.running);
  EXPECT_NE(nullptr, plugin.workBuffer);
}

// MaxBlockBufferLength + 1 is the first length refused above the longest accepted one.
INSTANTIATE_TEST_SUITE_P(Lengths, UnusableStreamLength,
                         testing::Values(-1, std::numeric_limits<int32_t>::min(),
                                         PlugIn::MaxBlockBufferLength + 1,
                                         std::numeric_limits<int32_t>::max()));

// That the first buffers are freed is counted by the allocation tests (and a leak would
// fail the sanitizer build).
TEST(StartProcessing, ASecondStartReplacesTheBuffersWithZeroedOnesOfTheNewLength) {
  LoadedInstance instance;
  StartRunning(instance.host, 64);
  // Makes the old contents recognisable: a second start that reused the memory without clearing it
  // would still show 5.
  Fields(instance.effect).workBuffer[0] = 5.0;
  StartRunning(instance.host, 32);
  const PlugIn& p = Fields(instance.effect);
  EXPECT_EQ(1, p.running);
  EXPECT_EQ(32, p.blockBufferLength);
  for (const double* buffer : {p.workBuffer, p.cutoffModBuffer, p.qModBuffer, p.gainModBuffer}) {
    ASSERT_NE(nullptr, buffer);
    EXPECT_EQ(std::vector<double>(32, 0.0), std::vector<double>(buffer, buffer + 32));
  }
}

}  // namespace
