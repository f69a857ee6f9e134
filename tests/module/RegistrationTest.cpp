/*
 * Checks the records that the effect hands to the host when it registers its properties, byte by
 * byte and in order. The expected table is built by hand from offsets and sizes, independently of
 * the module's own structures, so a change of layout fails here. Both tests clear the recorded
 * calls just before the registration they check and pass the cutoff limits that should appear in
 * it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ModuleUnderTest.h"

namespace {

using brimvale_test::Bytes;
using brimvale_test::Module;
using testing::Each;
using testing::ElementsAreArray;

// The record ends with the editor's address at offset 296, so its size is 296 plus a pointer: 304
// or 300 bytes.
constexpr std::size_t RecordSize = sizeof(void*) == 8 ? 304 : 300;
constexpr std::size_t EditorAddressAt = 296;
constexpr int32_t PinTypeSize = sizeof(void*) == 8 ? 64 : 60;

// Takes the maximum first, matching the byte layout. Like the other editor builders, it stores the
// block's total size at offset 4.
std::vector<uint8_t> Limits(double maximum, double minimum) {
  return Bytes(40).I32(0, 5).I32(4, 40).F64(8, maximum).F64(16, minimum).U8(24, 1).bytes();
}
std::vector<uint8_t> Stepper(double maximum, double minimum) {
  return Bytes(32).I32(0, 1).I32(4, 32).U8(8, 1).F64(16, maximum).F64(24, minimum).bytes();
}
std::vector<uint8_t> Switch() {
  return Bytes(572).I32(0, 4).I32(4, 572).Text(8, "ON").Text(288, "OFF").bytes();
}
std::vector<uint8_t> TextEditorBytes() {
  return Bytes(40).I32(0, 6).I32(4, 40).U8(32, 2).I32(36, 50).bytes();
}

struct Row {
  const char* label;
  int32_t id;
  int32_t valueType;
  int32_t valueSize;
  std::vector<uint8_t> editor;  // empty: no editor
};

// The registration table as the host must see it, in order.
std::vector<Row> ExpectedRows(double cutoffMin, double cutoffMax) {
  return {
      {"Quality Fact Val", 4, 7, 8, Limits(5, 1)},
      {"Q Fact Range (min - max - val)", 9, 14, 24, TextEditorBytes()},
      {"Cutoff Freq Val [Hz]", 3, 7, 8, Limits(cutoffMax, cutoffMin)},
      {"Cutoff Freq Range (min - max - val)", 8, 14, 24, TextEditorBytes()},
      {"Gain Val [dB]", 5, 7, 8, Limits(12, -12)},
      {"Gain Range (min - max -val)", 7, 14, 24, TextEditorBytes()},
      {"Order", 6, 4, 4, Stepper(10, 1)},
      {"Feedback", 11, 7, 8, Stepper(1, 0)},
      {"Mix", 10, 7, 8, Stepper(1, 0)},
      {"Mute", 2, 9, 4, Switch()},
      {"Bypass", 1, 9, 4, Switch()},
      {"Pin Type", 0, 10, PinTypeSize, {}},
  };
}

void ExpectRegistration(const hostkit::EffectHost& host, const std::vector<Row>& rows) {
  ASSERT_EQ(rows.size(), host.calls().size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].label);
    const hostkit::HostCall& call = host.calls()[i];
    EXPECT_EQ(27, call.code);
    // 1 announces that more records follow; only the last of the twelve carries 0.
    EXPECT_EQ(i + 1 < rows.size() ? 1 : 0, call.param);
    const auto expected = Bytes(RecordSize)
                              .Text(0, rows[i].label)
                              .U8(280, 1)
                              .I32(284, rows[i].valueType)
                              .I32(288, rows[i].valueSize)
                              .I32(292, rows[i].id)
                              .bytes();
    // Has to stop here on a mismatch, since the slices below rely on the full length.
    ASSERT_EQ(RecordSize, call.record.size());
    // The address varies from run to run, so the comparison ends before it. The editor is compared
    // by content further down, and the address itself is checked only when it must be null.
    EXPECT_THAT(std::vector<uint8_t>(call.record.begin(), call.record.begin() + EditorAddressAt),
                ElementsAreArray(expected.begin(), expected.begin() + EditorAddressAt));
    const std::vector<uint8_t> address(call.record.begin() + EditorAddressAt, call.record.end());
    if (rows[i].editor.empty()) {
      EXPECT_THAT(address, Each(0));
    }
    EXPECT_EQ(rows[i].editor, call.editor);
  }
}

TEST(Registration, DescribesTheTwelvePropertiesInOrderByteForByte) {
  hostkit::EffectHost host(Module());
  ZelEffect* effect = host.Load();
  host.ClearCalls();
  effect->RegisterProperties();
  ExpectRegistration(host, ExpectedRows(80, 8000));
}

// Limits must be taken from the current state at each registration. After the range request the
// cutoff editor has to report 100 to 900, although the first registration came before it.
TEST(Registration, ReportsTheCurrentLimitsEachTime) {
  hostkit::EffectHost host(Module());
  ZelEffect* effect = host.Load();
  effect->RegisterProperties();
  double range[3] = {100, 900, 440};
  effect->SetProperty(8, range, 0);
  host.ClearCalls();
  effect->RegisterProperties();
  ExpectRegistration(host, ExpectedRows(100, 900));
}

}  // namespace
