// Hosts call the operations by their position in the table, not by name. These tests call
// each slot of the instance's table through a plain function pointer, the way a host
// written in any language would, and check the answer the operation at that position gives.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <tuple>

#include "ModuleUnderTest.h"

namespace {

using brimvale_test::Fields;
using brimvale_test::MakePinType;
using brimvale_test::Module;

using Slot = void*;

// Itanium C++ ABI: member functions take the instance as their first argument.
template <typename Result, typename... Args>
Result CallSlot(ZelEffect* effect, int slot, Args... args) {
  // The instance begins with a pointer to its table, so reading it as a Slot** yields the array of
  // operation addresses.
  Slot* table = *reinterpret_cast<Slot**>(effect);
  // Args are deduced from the call and become the callee's parameter types, so callers must spell
  // the widths out, as in int32_t{5}. The compiler cannot compare this cast with the real
  // operation, and a wrong type would pass a malformed call.
  return reinterpret_cast<Result (*)(ZelEffect*, Args...)>(table[slot])(effect, args...);
}

using Call = std::tuple<int32_t, int32_t, intptr_t>;

// One row of the table test. The invoke function makes the call and checks the written memory
// itself, while result and hostCalls are compared afterwards by the test body.
struct SlotCase {
  const char* name;
  // Calls the slot and checks what it wrote; returns the operation's result (0 for none).
  std::function<int32_t(ZelEffect*)> invoke;
  // For setters that return nothing, invoke reads back the stored field instead, so 44100 here
  // means that the rate arrived.
  int32_t result;
  // Code, param and address of each callback expected during invoke, in order. An empty list
  // demands that the host is not called.
  std::vector<Call> hostCalls;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in failures instead of
// the raw bytes of the row.
void PrintTo(const SlotCase& c, std::ostream* out) {
  *out << c.name;
}

class EffectTable : public testing::TestWithParam<SlotCase> {};

// The settings are picked so that answers tell operations apart: 41 and -42 show which code was
// forwarded, and 512 and 48000 differ from the 256 and 44100 that the setter rows send.
TEST_P(EffectTable, SlotAnswersAsItsOperation) {
  hostkit::HostSettings settings;
  settings.blockLength = 512;
  settings.sampleRate = 48000;
  settings.answer129 = 41;
  settings.answer130 = -42;
  hostkit::EffectHost host(Module(), settings);
  ZelEffect* effect = host.Load();
  ASSERT_NE(nullptr, effect);
  // Loading already calls the host, so those calls are dropped before the slot is tried.
  host.ClearCalls();

  EXPECT_EQ(GetParam().result, GetParam().invoke(effect));
  std::vector<Call> calls;
  for (const hostkit::HostCall& call : host.calls()) {
    calls.emplace_back(call.code, call.param, call.address);
  }
  EXPECT_EQ(GetParam().hostCalls, calls);
}

// Gives slots without a result the 0 their row expects, and gives the lambda an int32_t return
// type.
int32_t Nothing() {
  return 0;
}

const SlotCase slotCases[] = {
    {"GetEffectName@2",
     [](ZelEffect* e) {
       // Exactly eleven characters and the terminator. The 'x' fill makes a missing terminator
       // show in the comparison.
       char text[12];
       std::memset(text, 'x', sizeof text);
       CallSlot<void>(e, 2, text);
       EXPECT_EQ(0, std::memcmp(text, "Brimvale-XF\0", 12));
       return Nothing();
     },
     0,
     {}},
    {"ProcessBlock@4",
     [](ZelEffect* e) {
       // The zero sample count leaves nothing to process, so empty records serve for the four
       // inputs and the output.
       PinTypeRecord none{};
       PinTypeRecord* inputs[4] = {&none, &none, &none, &none};
       PinTypeRecord* outputs[1] = {&none};
       return CallSlot<int32_t>(e, 4, inputs, outputs, int32_t{0});
     },
     1,
     {}},
    {"GetPinName@6",
     [](ZelEffect* e) {
       // Pin 7 with direction 1 still gives "Output", since the output name does not depend on the
       // pin number.
       char text[16] = {};
       // The result is read as bool and then widened, because the register bits above a returned
       // bool are unspecified.
       const bool answer = CallSlot<bool>(e, 6, int32_t{7}, int32_t{1}, text);
       EXPECT_STREQ("Output", text);
       return static_cast<int32_t>(answer);
     },
     1,
     {}},
    {"ForwardCode129@7", [](ZelEffect* e) { return CallSlot<int32_t>(e, 7); }, 41, {{129, 0, 0}}},
    {"ForwardCode130@8", [](ZelEffect* e) { return CallSlot<int32_t>(e, 8); }, -42, {{130, 0, 0}}},
    {"ForwardCode2@9",
     [](ZelEffect* e) { return CallSlot<int32_t>(e, 9, int32_t{5}, int32_t{6}); },
     41,
     {{129, 0, 0}}},
    {"ForwardCode3@10",
     [](ZelEffect* e) { return CallSlot<int32_t>(e, 10, int32_t{5}, int32_t{6}); },
     -42,
     {{130, 0, 0}}},
    {"SetPropertyUnknownId@11",
     [](ZelEffect* e) {
       double value = 1000.0;
       CallSlot<void>(e, 11, int32_t{99}, static_cast<void*>(&value), int32_t{0});
       return Nothing();
     },
     0,
     {}},
    {"GetPropertyUnknownId@12",
     [](ZelEffect* e) {
       // An unknown id must leave the caller's value alone, so -3.25 has to survive the call.
       double value = -3.25;
       const int32_t answer = CallSlot<int32_t>(e, 12, int32_t{12}, static_cast<void*>(&value));
       EXPECT_EQ(-3.25, value);
       return answer;
     },
     0,
     {}},
    {"GetPinType@13",
     [](ZelEffect* e) {
       // The record starts zeroed, so the format and the 512 from the block length setting can
       // only come from the call. The answer 1 repeats the direction passed.
       PinTypeRecord record{};
       const int32_t answer = CallSlot<int32_t>(e, 13, int32_t{0}, int32_t{1}, &record);
       EXPECT_EQ(FormatDouble, record.format);
       EXPECT_EQ(512, record.length);
       return answer;
     },
     1,
     {}},
    {"ReservedA@14", [](ZelEffect* e) { return CallSlot<int32_t>(e, 14); }, 0, {}},
    {"ReservedB@15", [](ZelEffect* e) { return CallSlot<int32_t>(e, 15, int32_t{9}); }, 0, {}},
    {"ReservedC@16",
     [](ZelEffect* e) {
       return CallSlot<int32_t>(e, 16, int32_t{1}, int32_t{2}, int32_t{3}, int32_t{4}, int32_t{5},
                                int32_t{6}, int32_t{7});
     },
     1,
     {}},
    {"ReservedD@17",
     [](ZelEffect* e) { return CallSlot<int32_t>(e, 17, int32_t{-1}, int32_t{-2}); },
     1,
     {}},
    {"ReservedE@18",
     [](ZelEffect* e) {
       CallSlot<void>(e, 18);
       return Nothing();
     },
     0,
     {}},
    {"ReservedF@19",
     [](ZelEffect* e) {
       CallSlot<void>(e, 19);
       return Nothing();
     },
     0,
     {}},
    {"SetSampleRate@20",
     [](ZelEffect* e) {
       // The last argument is the selector: with 1 the new rate is stored.
       CallSlot<void>(e, 20, int32_t{44100}, int32_t{1});
       return Fields(e).sampleRate;
     },
     44100,
     {}},
    {"SetBlockLength@21",
     [](ZelEffect* e) {
       // Storing a length other than the loaded 512 also sends the host code 29, unlike the rate
       // change above.
       CallSlot<void>(e, 21, int32_t{256}, int32_t{1});
       return Fields(e).blockLength;
     },
     256,
     {{29, 0, 0}}},
    {"ReservedG@22",
     [](ZelEffect* e) {
       CallSlot<void>(e, 22, int32_t{1}, int32_t{2}, int32_t{3});
       return Nothing();
     },
     0,
     {}},
    {"ReservedH@24",
     [](ZelEffect* e) {
       return CallSlot<int32_t>(e, 24, int32_t{1}, int32_t{2}, int32_t{3}, int32_t{4}, int32_t{5},
                                int32_t{6}, int32_t{7}, int32_t{8}, int32_t{9}, int32_t{10},
                                int32_t{11});
     },
     0,
     {}},
    {"StepPropertyOtherSelectors@25",
     [](ZelEffect* e) {
       // Selectors that name no steppable property must answer 0 and leave the 1.0 as it was.
       double value = 1.0;
       const int32_t answer = CallSlot<int32_t>(e, 25, int32_t{1}, int32_t{1}, int32_t{10}, &value);
       EXPECT_EQ(1.0, value);
       return answer;
     },
     0,
     {}},
};

INSTANTIATE_TEST_SUITE_P(Slots, EffectTable, testing::ValuesIn(slotCases),
                         [](const testing::TestParamInfo<SlotCase>& info) {
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, so "GetPinName@6" becomes "GetPinName_6".
                           std::string name = info.param.name;
                           for (char& c : name) {
                             if (c == '@') c = '_';
                           }
                           return name;
                         });

// Slot 23 passes the record through to the host: the same address for all five pins.
TEST(EffectTableSetPinType, Slot23AcceptsADoublePinTypeForEveryPin) {
  hostkit::EffectHost host(Module());
  ZelEffect* effect = host.Load();
  ASSERT_NE(nullptr, effect);
  host.ClearCalls();
  PinTypeRecord record = MakePinType(FormatDouble, 8);
  EXPECT_EQ(0, CallSlot<int32_t>(effect, 23, int32_t{3}, int32_t{4}, &record));
  const auto address = reinterpret_cast<intptr_t>(&record);
  std::vector<Call> calls;
  for (const hostkit::HostCall& call : host.calls()) {
    calls.emplace_back(call.code, call.param, call.address);
  }
  // Code 7 goes out for inputs 0 to 3, then code 6 for the output, then code 29 without a record.
  // The 3 and 4 passed to the slot do not appear in any of these calls.
  EXPECT_EQ((std::vector<Call>{{7, 0, address},
                               {7, 1, address},
                               {7, 2, address},
                               {7, 3, address},
                               {6, 0, address},
                               {29, 0, 0}}),
            calls);
}

}  // namespace
