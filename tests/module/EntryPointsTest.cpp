/*
 * Checks the module's exported functions from the host's side: the default properties, loading and
 * unloading, and the memory layout of a fresh instance. Buffers are prefilled with marker values,
 * so that a write outside the agreed places shows as well as a missing one. The load tests compare
 * the recorded host calls with the values that end up in the instance, and the last test covers
 * the error raised when the library file cannot be opened.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "ModuleUnderTest.h"

namespace {

using brimvale_test::Module;

constexpr uint8_t Untouched = 0xA5;

TEST(DefaultProps, WritesTerminatedNameAndCodeAndNothingElseWithoutProps) {
  uint8_t name[16];
  std::memset(name, Untouched, sizeof name);
  // The outer two words guard the middle one, so a code written wider than 32 bits would be
  // noticed.
  int32_t words[3] = {-1, -1, -1};
  Module().defaultProps()(reinterpret_cast<char*>(name), &words[1], nullptr);

  EXPECT_EQ(0, std::memcmp(name, "Brimvale-XF\0", 12));
  for (int i = 12; i < 16; ++i) EXPECT_EQ(Untouched, name[i]) << "byte " << i;
  EXPECT_EQ(-1, words[0]);
  EXPECT_EQ(75, words[1]);
  EXPECT_EQ(-1, words[2]);
}

TEST(DefaultProps, FillsPinCountsAndKeepsTheThirdWord) {
  for (int32_t third : {0, 12345, -7}) {
    char name[12];
    int32_t code = 0;
    // The -1 fields must all be overwritten, while the third word must come back as given,
    // whatever its value.
    DefaultProps props{-1, -1, third, -1, -1};
    Module().defaultProps()(name, &code, &props);
    EXPECT_EQ(4, props.inputPinCount);
    EXPECT_EQ(1, props.outputPinCount);
    EXPECT_EQ(third, props.thirdWord);
    EXPECT_EQ(7, props.fourthWord);
    EXPECT_EQ(1, props.fifthWord);
  }
}

TEST(UnLoadEffect, AnswersOneForNull) {
  EXPECT_EQ(1, Module().unloadEffect()(nullptr));
}

TEST(LoadEffect, AsksForBlockLengthThenSampleRateAndNothingElse) {
  hostkit::HostSettings settings;
  // Both values differ from the 512 and 48000 used elsewhere, so finding them in the instance
  // proves that the host's answers were stored.
  settings.blockLength = 333;
  settings.sampleRate = 22050;
  hostkit::EffectHost host(Module(), settings);
  ZelEffect* effect = host.Load();
  ASSERT_NE(nullptr, effect);

  ASSERT_EQ(2u, host.calls().size());
  EXPECT_EQ(11, host.calls()[0].code);
  EXPECT_EQ(0, host.calls()[0].param);
  EXPECT_EQ(1, host.calls()[0].address);
  EXPECT_EQ(11, host.calls()[1].code);
  EXPECT_EQ(1, host.calls()[1].param);
  EXPECT_EQ(1, host.calls()[1].address);
  EXPECT_EQ(333, brimvale_test::Fields(effect).blockLength);
  EXPECT_EQ(22050, brimvale_test::Fields(effect).sampleRate);

  host.ClearCalls();
  EXPECT_EQ(1, host.Unload());
  EXPECT_TRUE(host.calls().empty());
}

// Hosts may read the base part by offset: pointer-sized fields naturally aligned, in the
// host's order, right behind the table pointer.
TEST(LoadEffect, BasePartHoldsTheHostValuesAtTheAgreedOffsets) {
  hostkit::EffectHost host(Module());
  ZelEffect* effect = host.Load(-123456, 987654);
  ASSERT_NE(nullptr, effect);
  const auto* bytes = reinterpret_cast<const uint8_t*>(effect);
  const std::size_t pointer = sizeof(void*);
  // With 8-byte pointers the table pointer lies at 0 and the callback at 8, which puts the flag at
  // 16 + 12 = 28.
  const std::size_t flagAt = 2 * pointer + 12;
  // Rounds the byte after the flag up to a multiple of four: (28 + 1 + 3) / 4 * 4 = 32.
  const std::size_t param1At = (flagAt + 1 + 3) / 4 * 4;

  // The fields are copied out with memcpy, which reads them by offset without depending on the
  // declared class.
  HostCallback callback;
  std::memcpy(&callback, bytes + pointer, sizeof callback);
  EXPECT_EQ(&hostkit::EffectHost::Callback, callback);
  EXPECT_EQ(0, bytes[flagAt]);
  int32_t words[5];
  std::memcpy(words, bytes + param1At, sizeof words);
  // The two arguments of Load land in the first and fourth words.
  EXPECT_EQ(-123456, words[0]);
  EXPECT_EQ(0, words[1]);
  EXPECT_EQ(0, words[2]);
  EXPECT_EQ(987654, words[3]);
  EXPECT_EQ(2, words[4]);
}

TEST(ModuleLibrary, ReportsTheLoaderMessageForAMissingFile) {
  try {
    hostkit::ModuleLibrary missing("/nonexistent/Brimvale-XF.so");
    FAIL() << "a missing module loaded";
  } catch (const hostkit::ModuleError& error) {
    EXPECT_NE(nullptr, std::strstr(error.what(), "/nonexistent/Brimvale-XF.so"));
    EXPECT_NE(nullptr, std::strstr(error.what(), "No such file"));
  }
}

}  // namespace
