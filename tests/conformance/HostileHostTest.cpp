// A host that breaks the rules must not crash the module or make it write outside the
// buffers it was given (the sanitizer build watches every access). Over-long pins,
// non-finite input, wild control samples and blocks while stopped are in the block
// processing tests, compared with the reference.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "SignalRig.h"

namespace {

using brimvale_test::Fields;
using brimvale_test::MakePinType;
using brimvale_test::Module;
using brimvale_test::StartRunning;

// Preset in every output sample; a sample that no longer equals it has been written.
constexpr double Marker = 7.0;

class HostileHost : public testing::Test {
 protected:
  void SetUp() override {
    effect = host.Load();
    effect->RegisterProperties();
    StartRunning(host, 64);
    // The buffers hold 256 samples but the pins declare 64, so a write running past the declared
    // length changes a marker in out[64] to out[255] instead of leaving the vector.
    for (auto& pin : data) pin.assign(256, 0.5);
    out.assign(256, Marker);
    for (int i = 0; i < 4; ++i) {
      records[i] = MakePinType(FormatDouble, 64);
      records[i].data = data[i].data();
      inputs[i] = &records[i];
    }
    output = MakePinType(FormatDouble, 64);
    output.data = out.data();
    outputs[0] = &output;
  }
  int32_t Process() { return effect->ProcessBlock(inputs, outputs, 0); }
  bool Untouched(std::size_t from = 0) const {
    for (std::size_t i = from; i < out.size(); ++i) {
      if (out[i] != Marker) return false;
    }
    return true;
  }

  hostkit::EffectHost host{Module()};
  ZelEffect* effect = nullptr;
  std::vector<double> data[4];
  std::vector<double> out;
  PinTypeRecord records[4];
  // Points into `records`, so a test can alter a record after SetUp and the next Process() sees
  // it.
  PinTypeRecord* inputs[4];
  PinTypeRecord output;
  PinTypeRecord* outputs[1];
};

TEST_F(HostileHost, NegativeLengthsOnAnyPinAreNothingToDo) {
  records[0].length = -7;
  EXPECT_EQ(1, Process());
  EXPECT_TRUE(Untouched());
  // Pin 0 is valid again, so the second call depends on the other pins alone.
  records[0].length = 64;
  for (int pin = 1; pin < 4; ++pin) records[pin].length = std::numeric_limits<int32_t>::min();
  output.length = -1;
  EXPECT_EQ(1, Process());
  EXPECT_TRUE(Untouched());
}

TEST_F(HostileHost, NullDataOrNullRecordsOnAnyPin) {
  for (int pin = 1; pin < 4; ++pin) records[pin].data = nullptr;
  output.data = nullptr;
  EXPECT_EQ(1, Process());
  records[0].data = nullptr;
  EXPECT_EQ(1, Process());
  records[0].data = data[0].data();
  inputs[1] = inputs[2] = inputs[3] = nullptr;
  outputs[0] = nullptr;
  EXPECT_EQ(1, Process());
  inputs[0] = nullptr;
  EXPECT_EQ(1, Process());
  EXPECT_EQ(1, effect->ProcessBlock(nullptr, nullptr, 0));
  // One check covers all five calls, as output.data is null from the first one on.
  EXPECT_TRUE(Untouched());
}

TEST_F(HostileHost, AFormatWithNoKnownBitConvertsNothing) {
  // Lengths and buffers stay valid, so the format alone has to keep `out` unwritten.
  for (auto& record : records) record.format = 0x10 | 0x80 | 0x100;
  output.format = 0x80;
  EXPECT_EQ(1, Process());
  EXPECT_TRUE(Untouched());
}

TEST_F(HostileHost, PinTypesOfLengthZeroOrNegativeWhileRunningAreRefused) {
  for (int32_t length : {0, -64}) {
    PinTypeRecord type = MakePinType(FormatDouble, length);
    effect->SetPinType(0, 0, &type);
    EXPECT_EQ(64, Fields(effect).blockBufferLength);
    EXPECT_EQ(1, Process());
    EXPECT_FALSE(Untouched()) << "blocks go on being processed";
    // Only the first 64 samples, the length the output pin still declares, may change.
    EXPECT_TRUE(Untouched(64));
    // Marks the buffer afresh, or the -64 pass would start from the 0 pass's writes. The size
    // stays 256, so output.data remains valid.
    out.assign(256, Marker);
  }
}

TEST_F(HostileHost, BuffersOfNoLengthFromTheStreamTypeWriteNothing) {
  effect->StopProcessing();
  // The pins still declare 64 samples; only the length given at the restart is 0.
  StartRunning(host, 0);
  EXPECT_EQ(1, Process());
  EXPECT_TRUE(Untouched());
}

}  // namespace
