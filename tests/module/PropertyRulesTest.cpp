/*
 * Runs table-driven checks of how the effect stores, clamps, steps and reads back its properties,
 * and of the host calls a change sends. A typical test loads a fresh instance, brings it to a
 * starting state, clears the recorded host calls, makes one request, and then checks both the
 * calls and the stored result. Clearing has to follow the setup, because setup requests send
 * notices too. Results are read through the property interface or straight from the plug-in's
 * fields. The last test walks the descriptor table itself instead of a hand-written list.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "ModuleUnderTest.h"
#include "params/PropertyTable.h"

namespace {

using brimvale_test::Bytes;
using brimvale_test::Fields;
using brimvale_test::LoadedInstance;
using brimvale_test::MakePinType;
using brimvale_test::Module;
using brimvale_test::Summaries;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::NanSensitiveDoubleEq;
using testing::Pointwise;

constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Value and range rules: from a state reached through SetProperty, one request, then the
// stored range triple, what the caller's buffer holds afterwards, and the calls in order.
struct RuleCase {
  // Doubles as the suffix of the generated test name, so it must be unique in the table and use
  // only letters, digits and underscores.
  const char* name;
  // Requests made beforehand, as pairs of property id and the doubles to send; empty keeps the
  // state of a newly loaded instance.
  std::vector<std::pair<int32_t, std::vector<double>>> setup;
  int32_t id;
  std::vector<double> request;  // one double, or a range triple
  // Differs from id when a single value is requested: 3 is read back through 8, 4 through 9 and 5
  // through 7, since a triple holds the limits as well as the value.
  int32_t rangeId;              // whose triple to read back
  // Minimum, maximum, value, in that order.
  std::vector<double> triple;
  std::vector<std::string> calls;
  std::vector<double> buffer;  // the request buffer afterwards; empty: as requested
};

// GoogleTest finds this overload by argument-dependent lookup; without it a failing case would be
// printed as raw bytes.
void PrintTo(const RuleCase& c, std::ostream* out) {
  *out << c.name;
}

class ValueAndRangeRules : public testing::TestWithParam<RuleCase> {};

// The request is compared with the stored value before it is clamped, and that decides whether
// notices go out. With 8000 stored as cutoff and maximum, asking for 9000 stores 8000 again yet
// still announces 3 and 8, while asking for 440 with 440 stored sends nothing. NaN is ignored, but
// infinities clamp to the nearer limit.
TEST_P(ValueAndRangeRules, StoreClampAndAnnounceInOrder) {
  const RuleCase& c = GetParam();
  LoadedInstance instance;
  // Binding by value copies each pair, which gives SetProperty a writable buffer and keeps
  // anything it writes back out of the shared case table.
  for (auto [id, values] : c.setup) instance.effect->SetProperty(id, values.data(), 0);
  instance.host.ClearCalls();

  // SetProperty may write clamped limits into the buffer it is given, so it gets a copy and
  // c.request stays available for the comparison below.
  std::vector<double> buffer = c.request;
  instance.effect->SetProperty(c.id, buffer.data(), 0);

  EXPECT_EQ(c.calls, Summaries(instance.host));
  EXPECT_THAT(instance.Triple(c.rangeId), Pointwise(NanSensitiveDoubleEq(), c.triple));
  // The matcher has to treat NaN as equal to NaN, because a NaN in a range request is still in the
  // buffer afterwards and would fail an ordinary comparison.
  EXPECT_THAT(buffer, Pointwise(NanSensitiveDoubleEq(), c.buffer.empty() ? c.request : c.buffer));
}

// Range requests apply minimum, maximum and value in turn. For {9000, 10000, 9500} on {80, 8000,
// 440}, the minimum is held to the old maximum 8000 and lifts the value from 440 to 8000, giving
// the first 29:3 and 29:8; the maximum becomes 10000; the value then moves to 9500, giving the
// second pair. One 29:8 and one 30 with the new limits close the sequence. Clamped limits are
// written back to the buffer, a clamped value is not: {500, 8000, 440} stores 500 but leaves 440
// there.
const RuleCase ruleCases[] = {
    {"CutoffEqualSendsNothing", {}, 3, {440}, 8, {80, 8000, 440}, {}, {}},
    {"CutoffAtLimitAskedBeyondStillAnnounces",
     {{3, {8000}}},
     3,
     {9000},
     8,
     {80, 8000, 8000},
     {"29:3", "29:8"},
     {}},
    {"CutoffBelowRange", {}, 3, {5}, 8, {80, 8000, 80}, {"29:3", "29:8"}, {}},
    {"QBelowRange", {}, 4, {0.5}, 9, {1, 5, 1}, {"29:4", "29:9"}, {}},
    {"GainInRange", {}, 5, {6}, 7, {-12, 12, 6}, {"29:5", "29:7"}, {}},
    {"GainAboveRange", {}, 5, {20}, 7, {-12, 12, 12}, {"29:5", "29:7"}, {}},
    {"CutoffInfinityClampsToMaximum", {}, 3, {Inf}, 8, {80, 8000, 8000}, {"29:3", "29:8"}, {}},
    {"QMinusInfinityClampsToMinimum", {}, 4, {-Inf}, 9, {1, 5, 1}, {"29:4", "29:9"}, {}},
    {"CutoffNaNIsIgnored", {}, 3, {NaN}, 8, {80, 8000, 440}, {}, {}},
    {"GainNaNIsIgnored", {}, 5, {NaN}, 7, {-12, 12, 0}, {}, {}},
    {"CutoffRangeUnchangedSendsNothing", {}, 8, {80, 8000, 440}, 8, {80, 8000, 440}, {}, {}},
    {"CutoffRangeClampedToBounds",
     {},
     8,
     {5, 30000, 440},
     8,
     {10, 20000, 440},
     {"29:8", "30:16 id 3 max 20000 min 10"},
     {10, 20000, 440}},
    {"CutoffRangeMinimumPushesValue",
     {},
     8,
     {500, 8000, 440},
     8,
     {500, 8000, 500},
     {"29:3", "29:8", "29:3", "29:8", "29:8", "30:16 id 3 max 8000 min 500"},
     {}},
    {"CutoffRangeBothAboveOldMaximum",
     {},
     8,
     {9000, 10000, 9500},
     8,
     {8000, 10000, 9500},
     {"29:3", "29:8", "29:3", "29:8", "29:8", "30:16 id 3 max 10000 min 8000"},
     {8000, 10000, 9500}},
    {"CutoffRangeMaximumPullsValueDown",
     {{3, {5000}}},
     8,
     {80, 1000, 5000},
     8,
     {80, 1000, 1000},
     {"29:3", "29:8", "29:3", "29:8", "29:8", "30:16 id 3 max 1000 min 80"},
     {}},
    {"QRangeClampedBackCountsAsChange",
     {},
     9,
     {0.5, 30, 2},
     9,
     {1, 20, 2},
     {"29:4", "29:9", "29:9", "30:16 id 4 max 20 min 1"},
     {1, 20, 2}},
    {"GainRangeClampedToBounds",
     {},
     7,
     {-60, 60, 0},
     7,
     {-48, 48, 0},
     {"29:7", "30:16 id 5 max 48 min -48"},
     {-48, 48, 0}},
    {"RangeInfiniteEndsClampToBounds",
     {},
     8,
     {-Inf, Inf, 440},
     8,
     {10, 20000, 440},
     {"29:8", "30:16 id 3 max 20000 min 10"},
     {10, 20000, 440}},
    {"RangeNaNElementsLeaveTheirFields",
     {},
     8,
     {NaN, 9000, NaN},
     8,
     {80, 9000, 440},
     {"29:8", "30:16 id 3 max 9000 min 80"},
     {}},
    {"RangeAllNaNSendsNothing", {}, 9, {NaN, NaN, NaN}, 9, {1, 5, 1.5}, {}, {}},
};

INSTANTIATE_TEST_SUITE_P(Table, ValueAndRangeRules, testing::ValuesIn(ruleCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The factor must follow the value after clamping, not the value asked for: 40 is stored as 12, so
// the factor is 10^(12/20). The comparisons are exact, so a factor that is off by one bit fails.
TEST(GainRule, KeepsTheLinearFactorInStepWithTheStoredValue) {
  // 10^(6/20) and 10^(12/20), as the nearest doubles.
  constexpr double SixDb = 1.9952623149688795, TwelveDb = 3.9810717055349727;
  LoadedInstance instance;
  instance.SetDouble(5, 6.0);
  EXPECT_EQ(SixDb, Fields(instance.effect).parameters.gainLinear);
  instance.SetDouble(5, 40.0);
  EXPECT_EQ(TwelveDb, Fields(instance.effect).parameters.gainLinear);
  // Lowering the maximum to 6 pulls the stored 12 down with it, and the 12 asked for in the third
  // element is clamped to 6 as well. The factor has to be recomputed on this path too, not only
  // for requests to property 5.
  double range[3] = {-6, 6, 12};
  instance.effect->SetProperty(7, range, 0);
  EXPECT_EQ(6.0, Fields(instance.effect).parameters.gain.value);
  EXPECT_EQ(SixDb, Fields(instance.effect).parameters.gainLinear);
}

TEST(RangeRule, SendsItsLimitsUpdateToTheValuePropertyOnly) {
  LoadedInstance instance;
  double range[3] = {100, 900, 440};
  instance.effect->SetProperty(8, range, 0);
  // The limits update is the last call of a range request, after the 29 notices.
  const hostkit::HostCall& update = instance.host.calls().back();
  ASSERT_EQ(30, update.code);
  // The update names property 3 although the request went to 8, because the limits belong to the
  // editor of the value property. Apart from the id at offset 292 and the editor address, the
  // record is expected to be zero.
  const auto expected = Bytes(update.record.size()).I32(292, 3).bytes();
  std::vector<uint8_t> record = update.record;
  std::memset(record.data() + 296, 0, record.size() - 296);  // the editor's address
  EXPECT_EQ(expected, record);
  const auto& held = instance.host.properties().at(3).editor;
  // The editor block puts the maximum (900, offset 8) before the minimum (100, offset 16), the
  // reverse of the order in the range triple.
  EXPECT_EQ(Bytes(40).I32(0, 5).I32(4, 40).F64(8, 900).F64(16, 100).U8(24, 1).bytes(), held);
}

struct OrderCase {
  int32_t from;
  int32_t request;
  int32_t stored;  // 0: nothing happens
};

class OrderRule : public testing::TestWithParam<OrderCase> {};

// Orders are held to even numbers from 2 to 10, with two orders per section. A request that
// differs from the stored order rebuilds the sections even if it ends at the same order: with 4
// stored, asking for 3 rounds up to 4, is announced and resets everything, while asking for 4 does
// nothing.
TEST_P(OrderRule, ClampsToAnEvenOrderAndRebuildsTheSections) {
  LoadedInstance instance;
  instance.SetInt(6, GetParam().from);
  PlugIn& plugin = Fields(instance.effect);
  // Values that a rebuild cannot leave behind are planted in the first section, so that a rebuild
  // and its absence can be told apart.
  plugin.sectionCoeffs[0]->b0 = 0.25;
  plugin.sectionStates[0]->y1 = 3.0;
  plugin.lastCutoffHz = 440;
  plugin.lastQ = 1.5;
  instance.host.ClearCalls();

  instance.SetInt(6, GetParam().request);

  if (GetParam().stored == 0) {
    EXPECT_THAT(instance.host.calls(), IsEmpty());
    EXPECT_EQ(0.25, plugin.sectionCoeffs[0]->b0);
    return;
  }
  EXPECT_THAT(Summaries(instance.host), ElementsAre("29:6"));
  EXPECT_EQ(GetParam().stored, plugin.parameters.order);
  // Must stop the test on failure, because the loop uses sectionCount to index the section arrays.
  ASSERT_EQ(GetParam().stored / 2, plugin.sectionCount);
  for (int32_t i = 0; i < plugin.sectionCount; ++i) {
    EXPECT_EQ(1.0, plugin.sectionCoeffs[i]->b0);
    EXPECT_EQ(0.0, plugin.sectionCoeffs[i]->a1);
    EXPECT_EQ(0.0, plugin.sectionStates[i]->y1);
  }
  // Cutoff cannot go below 10 nor Q below 1, so -1 matches no real setting and marks the reset
  // coefficients as belonging to none.
  EXPECT_EQ(-1.0, plugin.lastCutoffHz);
  EXPECT_EQ(-1.0, plugin.lastQ);
}

// Odd requests round up (3 to 4, 7 to 8, 9 to 10) and 11 ends at 10. The largest int32_t is odd as
// well, so adding one before clamping would overflow; the clamp has to protect the rounding.
INSTANTIATE_TEST_SUITE_P(Table, OrderRule,
                         testing::Values(OrderCase{4, 3, 4}, OrderCase{4, 0, 2},
                                         OrderCase{4, -5, 2}, OrderCase{4, 11, 10},
                                         OrderCase{4, 7, 8}, OrderCase{4, 2, 2},
                                         OrderCase{4, std::numeric_limits<int32_t>::min(), 2},
                                         OrderCase{4, std::numeric_limits<int32_t>::max(), 10},
                                         OrderCase{4, 4, 0}, OrderCase{10, 9, 10},
                                         OrderCase{10, 11, 10}, OrderCase{10, 10, 0}));

struct UnitCase {
  int32_t id;  // 10 mix, 11 feedback
  double from;
  double request;
  double stored;
  // Kept apart from stored, because a request can be announced without changing anything: -0.5 on
  // a mix of 0 stores 0 again but still sends a notice.
  bool announced;
};

class MixAndFeedbackRules : public testing::TestWithParam<UnitCase> {};

TEST_P(MixAndFeedbackRules, ClampIntoTheUnitInterval) {
  LoadedInstance instance;
  instance.SetDouble(GetParam().id, GetParam().from);
  instance.host.ClearCalls();
  instance.SetDouble(GetParam().id, GetParam().request);
  // Starts outside the unit interval, so a GetProperty that wrote nothing could not pass for a
  // stored 0.
  double stored = -1;
  instance.effect->GetProperty(GetParam().id, &stored);
  EXPECT_EQ(GetParam().stored, stored);
  const std::vector<std::string> notice = {"29:" + std::to_string(GetParam().id)};
  EXPECT_EQ(GetParam().announced ? notice : std::vector<std::string>{}, Summaries(instance.host));
}

INSTANTIATE_TEST_SUITE_P(
    Table, MixAndFeedbackRules,
    testing::Values(UnitCase{10, 0, -0.5, 0, true}, UnitCase{10, 0, 2, 1, true},
                    UnitCase{10, 0, 0.25, 0.25, true}, UnitCase{10, 0.25, 0.25, 0.25, false},
                    UnitCase{10, 0.5, NaN, 0.5, false}, UnitCase{10, 0, Inf, 1, true},
                    UnitCase{11, 0, -Inf, 0, true}, UnitCase{11, 0.5, 1.5, 1, true},
                    UnitCase{11, 0.5, NaN, 0.5, false}));

// Switches are neither clamped nor reduced to 0 and 1: 5 reads back as 5. Of the five requests,
// the repeated 5 and the repeated 0 send nothing, which leaves three notices.
TEST(SwitchRules, StoreAnyValueAsItIsAndAnnounceOnlyChanges) {
  LoadedInstance instance;
  instance.SetInt(1, 5);
  instance.SetInt(1, 5);
  instance.SetInt(2, -1);
  instance.SetInt(2, 0);
  instance.SetInt(2, 0);
  EXPECT_THAT(Summaries(instance.host), ElementsAre("29:1", "29:2", "29:2"));
  EXPECT_EQ(5, Fields(instance.effect).parameters.bypass);
  EXPECT_EQ(0, Fields(instance.effect).parameters.mute);
}

struct StepCase {
  const char* name;
  int32_t selector1, selector2, id;
  std::vector<std::pair<int32_t, double>> setup;  // double properties set first
  int32_t order;                                  // set first (4 is the default)
  // Passed in through the same double that receives the proposal; a refused step leaves it as it
  // was.
  double direction;
  int32_t result;
  double written;  // what the double holds afterwards
};

void PrintTo(const StepCase& c, std::ostream* out) {
  *out << c.name;
}

class StepRule : public testing::TestWithParam<StepCase> {};

// StepProperty only computes: the proposal comes back through the pointer, and neither a host call
// nor a changed order may result. Storing it is left to a later SetProperty.
TEST_P(StepRule, ProposesTheNextValueWithoutStoringIt) {
  const StepCase& c = GetParam();
  LoadedInstance instance;
  instance.SetInt(6, c.order);
  for (auto [id, value] : c.setup) instance.SetDouble(id, value);
  instance.host.ClearCalls();
  double value = c.direction;
  EXPECT_EQ(c.result, instance.effect->StepProperty(c.selector1, c.selector2, c.id, &value));
  EXPECT_EQ(c.written, value);
  EXPECT_THAT(instance.host.calls(), IsEmpty());
  EXPECT_EQ(c.order, Fields(instance.effect).parameters.order);
}

// Proposals are not clamped: order 2 stepped down gives 0, and a mix of 1 stepped up gives 1.01.
// The expected sums are spelled out as 1.0 + 0.01 and 0.5 - 0.01 because the comparison is exact.
// Wrong selectors or a property without steps return 0.
INSTANTIATE_TEST_SUITE_P(
    Table, StepRule,
    testing::Values(StepCase{"OrderUp", 2, 1, 6, {}, 4, 1.0, 1, 6.0},
                    StepCase{"OrderDown", 2, 1, 6, {}, 4, -1.0, 1, 2.0},
                    StepCase{"OrderDownFromTwo", 2, 1, 6, {}, 2, -1.0, 1, 0.0},
                    StepCase{"MixUpFromOne", 2, 1, 10, {{10, 1.0}}, 4, 1.0, 1, 1.0 + 0.01},
                    StepCase{"FeedbackDown", 2, 1, 11, {{11, 0.5}}, 4, -1.0, 1, 0.5 - 0.01},
                    StepCase{"NoDirection", 2, 1, 10, {}, 4, 0.0, 1, 0.0},
                    StepCase{"OtherSelectors", 1, 1, 10, {}, 4, 1.0, 0, 1.0},
                    StepCase{"SwappedSelectors", 1, 2, 6, {}, 4, 1.0, 0, 1.0},
                    StepCase{"UnsteppedProperty", 2, 1, 3, {}, 4, 1.0, 0, 1.0}),
    [](const auto& info) { return std::string(info.param.name); });

// Shows the other half of stepping, where an out-of-range proposal is caught on its way back.
// Order 2 steps down to 0, which differs from 2 and is therefore announced, then clamps to 2
// again; a mix of 1 goes through 1.01 back to 1 in the same way.
TEST(StepRule, AProposalHandedBackIsClampedBySetProperty) {
  LoadedInstance instance;
  instance.SetInt(6, 2);
  double proposal = -1.0;
  instance.effect->StepProperty(2, 1, 6, &proposal);
  instance.host.ClearCalls();
  instance.SetInt(6, static_cast<int32_t>(proposal));
  EXPECT_THAT(Summaries(instance.host), ElementsAre("29:6"));
  EXPECT_EQ(2, Fields(instance.effect).parameters.order);

  instance.SetDouble(10, 1.0);
  proposal = 1.0;
  instance.effect->StepProperty(2, 1, 10, &proposal);
  instance.host.ClearCalls();
  instance.SetDouble(10, proposal);
  EXPECT_THAT(Summaries(instance.host), ElementsAre("29:10"));
  EXPECT_EQ(1.0, Fields(instance.effect).parameters.mix);
}

// Here a step does change the stored mix. The proposal is still computed from the old 5e-7, giving
// 5e-7 + 0.01, while the field itself becomes exactly 0 and the host gets no notice.
TEST(StepRule, SnapsATinyStoredMixToZeroSilently) {
  LoadedInstance instance;
  instance.SetDouble(10, 5e-7);
  instance.host.ClearCalls();
  double value = 1.0;
  EXPECT_EQ(1, instance.effect->StepProperty(2, 1, 10, &value));
  EXPECT_EQ(5e-7 + 0.01, value);
  EXPECT_EQ(0.0, Fields(instance.effect).parameters.mix);
  EXPECT_THAT(instance.host.calls(), IsEmpty());
}

struct GetCase {
  int32_t id;
  int32_t result;
  std::vector<uint8_t> bytes;  // what the buffer starts with afterwards
};

// Fill byte for output buffers. It is not zero, so written zeros, as in a default switch, can be
// told from bytes left alone.
constexpr uint8_t Untouched = 0xEE;

class GetPropertyOfANewInstance : public testing::TestWithParam<GetCase> {};

// The buffer is larger than the longest value expected here, 24 bytes, so a write past the format
// shows up as a changed fill byte. For an unknown id the expected bytes are empty and the whole
// buffer must be untouched.
TEST_P(GetPropertyOfANewInstance, WritesExactlyTheValueFormat) {
  LoadedInstance instance;
  uint8_t buffer[96];
  std::memset(buffer, Untouched, sizeof buffer);
  EXPECT_EQ(GetParam().result, instance.effect->GetProperty(GetParam().id, buffer));
  const std::vector<uint8_t>& bytes = GetParam().bytes;
  EXPECT_EQ(bytes, std::vector<uint8_t>(buffer, buffer + bytes.size()));
  for (std::size_t i = bytes.size(); i < sizeof buffer; ++i) {
    ASSERT_EQ(Untouched, buffer[i]) << "byte " << i;
  }
}

std::vector<uint8_t> Int(int32_t v) {
  return Bytes(4).I32(0, v).bytes();
}
std::vector<uint8_t> Double(double v) {
  return Bytes(8).F64(0, v).bytes();
}
std::vector<uint8_t> Triple(double a, double b, double c) {
  return Bytes(24).F64(0, a).F64(8, b).F64(16, c).bytes();
}

INSTANTIATE_TEST_SUITE_P(
    Table, GetPropertyOfANewInstance,
    testing::Values(GetCase{1, 1, Int(0)}, GetCase{2, 1, Int(0)}, GetCase{3, 1, Double(440)},
                    GetCase{4, 1, Double(1.5)}, GetCase{5, 1, Double(0)}, GetCase{6, 1, Int(4)},
                    GetCase{7, 1, Triple(-12, 12, 0)}, GetCase{8, 1, Triple(80, 8000, 440)},
                    GetCase{9, 1, Triple(1, 5, 1.5)}, GetCase{10, 1, Double(0)},
                    GetCase{11, 1, Double(0)}, GetCase{12, 0, {}}, GetCase{-1, 0, {}},
                    GetCase{1000, 0, {}}));

TEST(PinTypeProperty, IsTheHostsDescriptionCopiedOut) {
  LoadedInstance instance;
  PinTypeRecord description = MakePinType(FormatMarker | FormatInt16, 77);
  // Filling the unused bytes as well makes a copy that goes field by field and skips them fail the
  // comparison.
  std::memset(description.unused2, 0x42, sizeof description.unused2);
  instance.host.settings().pinDescription = description;
  // The eight extra bytes expose a write past the end of the record.
  uint8_t buffer[sizeof(PinTypeRecord) + 8];
  std::memset(buffer, Untouched, sizeof buffer);

  EXPECT_EQ(1, instance.effect->GetProperty(0, buffer));

  ASSERT_EQ(1u, instance.host.calls().size());
  const hostkit::HostCall& ask = instance.host.calls()[0];
  EXPECT_EQ(9, ask.code);
  EXPECT_EQ(0, ask.param);
  EXPECT_EQ(std::vector<uint8_t>(sizeof(PinTypeRecord), 0), ask.record) << "zeroed first";
  EXPECT_EQ(brimvale_test::BytesOf(description),
            std::vector<uint8_t>(buffer, buffer + sizeof(PinTypeRecord)));
  EXPECT_EQ(Untouched, buffer[sizeof(PinTypeRecord)]);
}

// The host's call list is the evidence of the outcome: the accepted type leads to six calls ending
// in a 29, the refused one to none.
TEST(PinTypeProperty, SettingItProposesThePinType) {
  LoadedInstance instance;
  PinTypeRecord accepted = MakePinType(FormatDouble, 16);
  instance.effect->SetProperty(0, &accepted, 0);
  EXPECT_THAT(instance.host.CallCodes(), ElementsAre(7, 7, 7, 7, 6, 29));
  instance.host.ClearCalls();
  PinTypeRecord refused = MakePinType(FormatFloat, 16);
  instance.effect->SetProperty(0, &refused, 0);
  EXPECT_THAT(instance.host.calls(), IsEmpty());
}

TEST(UnknownProperty, ChangesNothing) {
  LoadedInstance instance;
  double value = 1234;
  // 12 is the first id above the highest one in use, and -1 lies below the lowest.
  instance.effect->SetProperty(12, &value, 0);
  instance.effect->SetProperty(-1, &value, 0);
  EXPECT_THAT(instance.host.calls(), IsEmpty());
  EXPECT_EQ(1234, value);
}

// Every property stores into a field of its own: a request for one property changes what no
// other property reads back, except the value and range over the same parameter. Runs over
// the whole table, so a property added with another's field fails here.
TEST(PropertyTable, EveryPropertyStoresIntoItsOwnField) {
  const auto readAll = [](ZelEffect* effect) {
    std::vector<std::vector<uint8_t>> values;
    for (const PropertyDescriptor& row : PropertyDescriptors) {
      std::vector<uint8_t> bytes(static_cast<std::size_t>(row.valueSize));
      // The pin type is fetched from the host rather than from a field of the effect, so it is not
      // read. Its zeroed bytes are still appended, which keeps the indexes in step with
      // PropertyDescriptors.
      if (row.kind != PropertyKind::PinType) effect->GetProperty(row.id, bytes.data());
      values.push_back(bytes);
    }
    return values;
  };
  for (const PropertyDescriptor& row : PropertyDescriptors) {
    if (row.kind == PropertyKind::PinType) continue;
    SCOPED_TRACE(row.label);
    LoadedInstance instance;
    const auto before = readAll(instance.effect);

    std::vector<double> request;
    const RangedProperty* ranged = row.ranged;
    if (row.kind == PropertyKind::Switch || row.kind == PropertyKind::Order) {
      // The requests must differ from the defaults and survive clamping unchanged: 8 is an even
      // order other than 4, and 1 differs from a switch's 0.
      instance.SetInt(row.id, row.kind == PropertyKind::Order ? 8 : 1);
    } else if (row.kind == PropertyKind::Unit) {
      instance.SetDouble(row.id, 0.25);
    } else {
      // Stays inside the default limits and away from the default value. With limits of 80 and
      // 8000 the width is 7920, so a value request is 80 + 1980 = 2060 and a range request runs
      // from 1070 to 7010.
      const double width = ranged->defaultMaximum - ranged->defaultMinimum;
      request = row.kind == PropertyKind::Value
                    ? std::vector<double>{ranged->defaultMinimum + width / 4}
                    : std::vector<double>{ranged->defaultMinimum + width / 8,
                                          ranged->defaultMaximum - width / 8, ranged->defaultValue};
      instance.effect->SetProperty(row.id, request.data(), 0);
    }

    const auto after = readAll(instance.effect);
    for (std::size_t i = 0; i < std::size(PropertyDescriptors); ++i) {
      const PropertyDescriptor& other = PropertyDescriptors[i];
      // The value row and the range row of one parameter point to the same RangedProperty, and
      // either request can change what the other reads back.
      const bool sameParameter = ranged != nullptr && other.ranged == ranged;
      if (&other == &row) {
        EXPECT_NE(before[i], after[i]) << "the request was not stored";
      } else if (!sameParameter) {
        EXPECT_EQ(before[i], after[i]) << other.label << " changed as well";
      }
    }
    // Covers the pair exempted above by checking which element of the triple took the request. The
    // third element of a range request is not compared, because a raised minimum may push it: a
    // cutoff of 440 ends at 1070.
    if (ranged != nullptr) {
      const std::vector<double> triple = instance.Triple(ranged->rangeId);
      EXPECT_EQ(request[0], row.kind == PropertyKind::Value ? triple[2] : triple[0]);
      if (row.kind == PropertyKind::Range) {
        EXPECT_EQ(request[1], triple[1]);
      }
    }
  }
}

}  // namespace
