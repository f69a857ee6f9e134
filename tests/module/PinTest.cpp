/*
 * Exercises what a host can ask or tell an instance about its pins, sample rate and block length.
 * Queries fill the caller's buffer and send the host nothing. An accepted pin type is announced
 * for the inputs, then for the output, and a running instance swaps its block buffers before the
 * closing notice with code 29. Refused requests leave both the host and the buffers untouched. The
 * tests follow this through the recorded calls, prefilled memory and snapshots of the buffer
 * pointers.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "ModuleUnderTest.h"
#include "params/PropertyId.h"

namespace {

using brimvale_test::BytesOf;
using brimvale_test::Fields;
using brimvale_test::LoadedInstance;
using brimvale_test::MakePinType;
using brimvale_test::Module;
using brimvale_test::StartRunning;
using testing::ElementsAre;
using testing::IsEmpty;

constexpr uint8_t Untouched = 0xCD;

// A pin and direction with the name expected for them.
struct PinNameCase {
  int32_t pin;
  int32_t direction;
  const char* name;  // null: nothing written
};

class PinName : public testing::TestWithParam<PinNameCase> {};

// The answer is true even where no name exists, so a host can tell the two cases apart only by
// whether the text was written.
TEST_P(PinName, WritesTheNameOrNothingAndAnswersTrue) {
  LoadedInstance instance;
  char text[32];
  std::memset(text, Untouched, sizeof text);
  EXPECT_TRUE(instance.effect->GetPinName(GetParam().pin, GetParam().direction, text));
  std::size_t written = 0;
  if (GetParam().name != nullptr) {
    // Counts the terminator too: "Input" takes 6 bytes, and the remaining 26 of the 32 must keep
    // the filler.
    written = std::strlen(GetParam().name) + 1;
    EXPECT_EQ(0, std::memcmp(text, GetParam().name, written));
  }
  for (std::size_t i = written; i < sizeof text; ++i) {
    ASSERT_EQ(static_cast<char>(Untouched), text[i]) << "byte " << i;
  }
  EXPECT_THAT(instance.host.calls(), IsEmpty());
}

// Inputs have names for pins 0 to 3 only. Direction 1 gives "Output" for any pin number tried,
// even -3, and other directions give nothing.
INSTANTIATE_TEST_SUITE_P(Table, PinName,
                         testing::Values(PinNameCase{0, 0, "Input"},
                                         PinNameCase{1, 0, "CutOff Osc"},
                                         PinNameCase{2, 0, "Q Osc"}, PinNameCase{3, 0, "Gain Osc"},
                                         PinNameCase{4, 0, nullptr}, PinNameCase{-1, 0, nullptr},
                                         PinNameCase{0, 1, "Output"}, PinNameCase{7, 1, "Output"},
                                         PinNameCase{-3, 1, "Output"}, PinNameCase{0, 2, nullptr},
                                         PinNameCase{1, -1, nullptr}));

class PinType : public testing::TestWithParam<int32_t> {};

TEST_P(PinType, ReportsDoubleAtBlockLengthForInputAndOutputOnly) {
  hostkit::HostSettings settings;
  settings.blockLength = 300;
  LoadedInstance instance(settings);
  const int32_t direction = GetParam();
  PinTypeRecord record;
  std::memset(&record, Untouched, sizeof record);
  // Copying the filled record and changing just the fields the query sets lets the byte comparison
  // also prove that the rest, padding included, was not written.
  PinTypeRecord expected = record;
  const bool known = direction == 0 || direction == 1;
  if (known) {
    expected.format = FormatDouble;
    expected.pinFlag = 0;
    expected.length = 300;
    expected.bufferLength = 300;
  }
  // A known direction is returned as the answer and -1 stands for an unknown one. Pin 5 does not
  // exist, yet the query succeeds, as only the direction is looked at.
  EXPECT_EQ(known ? direction : -1, instance.effect->GetPinType(5, direction, &record));
  EXPECT_EQ(BytesOf(expected), BytesOf(record));
}

INSTANTIATE_TEST_SUITE_P(Directions, PinType, testing::Values(0, 1, 2, -1, 100));

// The query does not report what was negotiated. It gives double at the instance's own block
// length of 512, not the accepted 16-bit type with 64 samples.
TEST(PinType, StaysDoubleAfterAnotherTypeWasAccepted) {
  LoadedInstance instance;
  PinTypeRecord proposed = MakePinType(FormatMarker | FormatInt16, 64);
  instance.effect->SetPinType(0, 0, &proposed);
  // Six calls show that the proposal was accepted; without this check a refusal would pass the
  // test too.
  ASSERT_EQ(6u, instance.host.calls().size());
  PinTypeRecord record{};
  EXPECT_EQ(0, instance.effect->GetPinType(0, 0, &record));
  EXPECT_EQ(FormatDouble, record.format);
  EXPECT_EQ(512, record.length);
}

// A proposed format and length, and whether a stopped instance takes them.
struct AcceptCase {
  uint32_t format;
  int32_t length;
  bool accepted;
};

// Prints the format in hexadecimal, as the table writes it, then switches back so that the length
// stays decimal.
void PrintTo(const AcceptCase& c, std::ostream* out) {
  *out << "format 0x" << std::hex << c.format << std::dec << " length " << c.length;
}

class PinTypeAcceptance : public testing::TestWithParam<AcceptCase> {};

TEST_P(PinTypeAcceptance, AnnouncesAnAcceptedTypeForEveryPinThenNotifies) {
  LoadedInstance instance;
  PinTypeRecord proposed = MakePinType(GetParam().format, GetParam().length);
  // Gives the unused bytes a recognisable content, so that the comparisons below show the whole
  // record reaching the host unchanged.
  std::memset(proposed.unused2, 0x3C, sizeof proposed.unused2);
  const auto before = BytesOf(proposed);
  // The operation answers 0 for accepted and refused types alike, so only the host calls reveal
  // the outcome. Direction 2 does not matter here either.
  EXPECT_EQ(0, instance.effect->SetPinType(1, 2, &proposed));
  EXPECT_EQ(before, BytesOf(proposed)) << "the proposed record is the host's";

  const auto& calls = instance.host.calls();
  if (!GetParam().accepted) {
    EXPECT_THAT(calls, IsEmpty());
    return;
  }
  // Four inputs, one output, then the notice. The order matters to a host that reacts to code 29
  // by looking at types it has just been given.
  ASSERT_THAT(instance.host.CallCodes(), ElementsAre(7, 7, 7, 7, 6, 29));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(i, calls[i].param);
  EXPECT_EQ(0, calls[4].param);
  EXPECT_EQ(0, calls[5].param);
  EXPECT_EQ(0, calls[5].address);
  // The notice is left out of this loop because it carries no record.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(before, calls[i].record) << "call " << i;
  EXPECT_EQ(nullptr, Fields(instance.effect).workBuffer) << "a stopped instance allocates nothing";
}

// The pairs around 16 and 17 mark the limit: 0x21 is refused at 16 samples and accepted at 17,
// while FormatDouble and 0x03 are not bound by it. 0x20, 0x11, 0x01 and 0x00 are refused even at
// 100 samples. Zero and negative lengths pass for double only because the instance is stopped; a
// running one refuses them.
INSTANTIATE_TEST_SUITE_P(Table, PinTypeAcceptance,
                         testing::Values(AcceptCase{FormatDouble, 8, true},
                                         AcceptCase{FormatDouble, 0, true},
                                         AcceptCase{FormatDouble, -5, true},
                                         AcceptCase{0x03, 1, true}, AcceptCase{0x21, 16, false},
                                         AcceptCase{0x21, 17, true}, AcceptCase{0x20, 100, false},
                                         AcceptCase{0x11, 100, false}, AcceptCase{0x41, 17, true},
                                         AcceptCase{0x05, 17, true}, AcceptCase{0x09, 64, true},
                                         AcceptCase{0x09, 16, false}, AcceptCase{0x01, 100, false},
                                         AcceptCase{0x00, 100, false},
                                         AcceptCase{0x21, -100, false}));

TEST(PinTypeAcceptance, NoRecordIsRefusedLikeAnUnacceptableOne) {
  LoadedInstance instance;
  EXPECT_EQ(0, instance.effect->SetPinType(0, 0, nullptr));
  EXPECT_THAT(instance.host.calls(), IsEmpty());
}

// Holds the four buffer addresses at one moment. The defaulted comparison looks at the pointers,
// not the samples, so equality means that no buffer was replaced.
struct BufferSnapshot {
  double* work;
  double* cutoff;
  double* q;
  double* gain;
  bool operator==(const BufferSnapshot&) const = default;
};

BufferSnapshot Buffers(ZelEffect* effect) {
  const PlugIn& p = Fields(effect);
  return {p.workBuffer, p.cutoffModBuffer, p.qModBuffer, p.gainModBuffer};
}

// The swap has to fall between the last type announcement and the notice, so that a host
// processing a block from within code 29 already finds buffers of the new length.
TEST(PinTypeWhileRunning, ReplacesTheBuffersWithZeroedOnesBeforeTheNotice) {
  LoadedInstance instance;
  StartRunning(instance.host, 32);
  const BufferSnapshot old = Buffers(instance.effect);
  for (double* buffer : {old.work, old.cutoff, old.q, old.gain}) {
    // Dirties the old buffers, so that zeros found later cannot be leftovers from them.
    for (int i = 0; i < 32; ++i) buffer[i] = 7.5;
  }
  instance.host.ClearCalls();

  std::optional<BufferSnapshot> atOutputPin, atNotice;
  // The hook runs inside the host callback, which makes it possible to see the instance in the
  // middle of SetPinType.
  instance.host.OnCall([&](const hostkit::HostCall& call) {
    if (call.code == 6) atOutputPin = Buffers(instance.effect);
    if (call.code == 29) atNotice = Buffers(instance.effect);
  });
  PinTypeRecord proposed = MakePinType(FormatMarker | FormatFloat, 300);
  instance.effect->SetPinType(0, 0, &proposed);

  ASSERT_THAT(instance.host.CallCodes(), ElementsAre(7, 7, 7, 7, 6, 29));
  // At code 6 the old buffers are still in place.
  EXPECT_EQ(old, *atOutputPin);
  for (double* buffer : {atNotice->work, atNotice->cutoff, atNotice->q, atNotice->gain}) {
    ASSERT_NE(nullptr, buffer);
    for (int i = 0; i < 300; ++i) ASSERT_EQ(0.0, buffer[i]) << "sample " << i;
  }
  // Nothing is replaced again after the notice, so the pointers read in the loop above were still
  // owned by the instance.
  EXPECT_EQ(*atNotice, Buffers(instance.effect));
}

// No buffer could be made for these, or none that a block could write its output from:
// refused before anything is announced, where they used to be announced and then leave the
// instance running without buffers (or with buffers of no length).
class PinTypeWhileRunningRefused : public testing::TestWithParam<int32_t> {};

TEST_P(PinTypeWhileRunningRefused, SendsNothingAndKeepsTheBuffers) {
  LoadedInstance instance;
  StartRunning(instance.host, 32);
  const BufferSnapshot old = Buffers(instance.effect);
  instance.host.ClearCalls();
  // The format itself is acceptable, which leaves the length as the only reason for the refusal.
  PinTypeRecord proposed = MakePinType(FormatDouble, GetParam());
  EXPECT_EQ(0, instance.effect->SetPinType(0, 0, &proposed));
  // The same request as a property must be refused in the same way, so neither route can get
  // around the length check.
  instance.effect->SetProperty(PropPinType, &proposed, 0);
  EXPECT_THAT(instance.host.calls(), IsEmpty());
  EXPECT_EQ(old, Buffers(instance.effect));
  EXPECT_EQ(32, Fields(instance.effect).blockBufferLength);
}

// Covers zero, negative lengths and the first length above the maximum.
INSTANTIATE_TEST_SUITE_P(Lengths, PinTypeWhileRunningRefused,
                         testing::Values(0, -1, -64, PlugIn::MaxBlockBufferLength + 1));

TEST(PinTypeWhileRunning, ARefusedTypeKeepsTheBuffers) {
  LoadedInstance instance;
  StartRunning(instance.host, 32);
  const BufferSnapshot old = Buffers(instance.effect);
  // FormatFloat without FormatMarker is refused, although the same length with the marker is
  // accepted in the test above.
  PinTypeRecord proposed = MakePinType(FormatFloat, 300);
  instance.effect->SetPinType(0, 0, &proposed);
  EXPECT_EQ(old, Buffers(instance.effect));
}

// A null buffer asks for nothing, as it does of SetPinType and the property operations.
TEST(NullBuffers, NameAndTypeQueriesWriteNothing) {
  LoadedInstance instance;
  instance.effect->GetEffectName(nullptr);
  EXPECT_TRUE(instance.effect->GetPinName(0, 0, nullptr));
  EXPECT_TRUE(instance.effect->GetPinName(0, 1, nullptr));
  // Direction 0 would normally be answered with 0, so -1 tells the host that no record was filled
  // in.
  EXPECT_EQ(-1, instance.effect->GetPinType(0, 0, nullptr));
  EXPECT_EQ(-1, instance.effect->GetPinType(0, 1, nullptr));
  Module().defaultProps()(nullptr, nullptr, nullptr);
  EXPECT_THAT(instance.host.calls(), IsEmpty());
}

// A value and selector for the two setters below. The stored flag is false when the selector is
// not 1 or the value equals the current one.
struct SelectorCase {
  int32_t value;
  int32_t selector;
  bool stored;
};

class SampleRate : public testing::TestWithParam<SelectorCase> {};

TEST_P(SampleRate, StoresANewRateForSelectorOneWithoutTellingTheHost) {
  LoadedInstance instance;
  instance.effect->SetSampleRate(GetParam().value, GetParam().selector);
  // A request that is not stored must leave the 48000 the instance was loaded with.
  EXPECT_EQ(GetParam().stored ? GetParam().value : 48000, Fields(instance.effect).sampleRate);
  EXPECT_THAT(instance.host.calls(), IsEmpty());
}

// Zero and negative rates are stored as given, so code that uses the rate cannot assume it is
// positive.
INSTANTIATE_TEST_SUITE_P(Table, SampleRate,
                         testing::Values(SelectorCase{44100, 1, true}, SelectorCase{0, 1, true},
                                         SelectorCase{-8000, 1, true},
                                         SelectorCase{48000, 1, false},
                                         SelectorCase{44100, 0, false},
                                         SelectorCase{44100, 2, false},
                                         SelectorCase{44100, -1, false}));

class BlockLength : public testing::TestWithParam<SelectorCase> {};

TEST_P(BlockLength, StoresANewLengthForSelectorOneAndNotifiesPinType) {
  LoadedInstance instance;
  instance.effect->SetBlockLength(GetParam().value, GetParam().selector);
  EXPECT_EQ(GetParam().stored ? GetParam().value : 512, Fields(instance.effect).blockLength);
  // The notice is tied to an actual change. A host that answers code 29 by setting the same length
  // again therefore does not start an endless exchange.
  if (GetParam().stored) {
    ASSERT_THAT(instance.host.CallCodes(), ElementsAre(29));
    EXPECT_EQ(0, instance.host.calls()[0].param);
    EXPECT_EQ(0, instance.host.calls()[0].address);
  } else {
    EXPECT_THAT(instance.host.calls(), IsEmpty());
  }
}

INSTANTIATE_TEST_SUITE_P(Table, BlockLength,
                         testing::Values(SelectorCase{256, 1, true}, SelectorCase{0, 1, true},
                                         SelectorCase{512, 1, false}, SelectorCase{256, 0, false},
                                         SelectorCase{256, 2, false}));

TEST(BlockLength, ASecondEqualRequestSendsNothingAndTheBuffersKeepTheirLength) {
  LoadedInstance instance;
  StartRunning(instance.host, 64);
  const BufferSnapshot old = Buffers(instance.effect);
  instance.host.ClearCalls();
  // The first request changes the length and sends one notice; the second finds 256 already stored
  // and sends none.
  instance.effect->SetBlockLength(256, 1);
  instance.effect->SetBlockLength(256, 1);
  EXPECT_THAT(instance.host.CallCodes(), ElementsAre(29));
  // Setting the block length never reallocates here: the buffers made for 64 samples stay, since
  // their length follows the pin type and not this setting.
  EXPECT_EQ(old, Buffers(instance.effect));
}

}  // namespace
