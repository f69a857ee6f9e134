// What the bridge's ApplyChanges tells an instance of the module for the ports' values:
// every value and range port reaches its own property, a range before its value, only what
// differs from what the instance was last told, and never the order, mute or bypass.

#include <gtest/gtest.h>

#include "ModuleFacts.h"
#include "ModuleLink.h"
#include "ModuleUnderTest.h"

namespace {

using namespace bridge;
using brimvale_test::LoadedInstance;

// The ports' defaults, as the bridge starts from them.
Settings Defaults() {
  LoadedInstance probe;
  const ModuleFacts facts = ReadModuleFacts(probe.effect);
  Settings s{};
  for (const PortInfo& p : PortTable) s.value[p.index] = float(RangeOf(facts, p).value);
  return s;
}

double Value(LoadedInstance& instance, int32_t id) {
  return hostkit::Get<double>(instance.effect, id);
}

TEST(Lv2ModuleLink, EveryValueAndRangePortReachesItsOwnProperty) {
  Settings next = Defaults();
  // Each different from its default and from every other, so that a row sending to the
  // wrong property shows.
  const struct {
    Port port;
    float value;
  } asked[] = {{PortCutoffMin, 100}, {PortCutoffMax, 9000}, {PortCutoff, 5000},
               {PortQMin, 2},        {PortQMax, 9},         {PortQ, 3},
               {PortGainMin, -6},    {PortGainMax, 7},      {PortGain, 2.5f},
               {PortMix, 0.25f},     {PortFeedback, 0.5f}};
  for (const auto& a : asked) next.value[a.port] = a.value;
  // Left to the bridge's rebuilds and fades.
  next.value[PortOrder] = 8;
  next.value[PortMute] = 1;
  next.value[PortEnabled] = 0;

  LoadedInstance instance;
  Settings applied{};
  ApplyChanges(instance.effect, next, applied, true);
  EXPECT_EQ(std::vector<double>({100, 9000, 5000}), instance.Triple(PropCutoffRange));
  EXPECT_EQ(std::vector<double>({2, 9, 3}), instance.Triple(PropQRange));
  EXPECT_EQ(std::vector<double>({-6, 7, 2.5}), instance.Triple(PropGainRange));
  EXPECT_EQ(5000, Value(instance, PropCutoff));
  EXPECT_EQ(3, Value(instance, PropQ));
  EXPECT_EQ(2.5, Value(instance, PropGain));
  EXPECT_EQ(0.25, Value(instance, PropMix));
  EXPECT_EQ(0.5, Value(instance, PropFeedback));
  EXPECT_EQ(4, hostkit::Get<int32_t>(instance.effect, PropOrder));
  EXPECT_EQ(0, hostkit::Get<int32_t>(instance.effect, PropMute));
  EXPECT_EQ(0, hostkit::Get<int32_t>(instance.effect, PropBypass));
  for (uint32_t p = 0; p < PortCount; ++p) EXPECT_EQ(next.value[p], applied.value[p]) << p;
}

TEST(Lv2ModuleLink, ARangeGoesBeforeItsValueAndAWiderRangeFreesTheValueItClamped) {
  const Settings defaults = Defaults();
  LoadedInstance instance;
  Settings applied{};
  Settings next = defaults;
  next.value[PortCutoffMax] = 8000;
  next.value[PortCutoff] = 15000;
  next.value[PortQMax] = 5;
  next.value[PortGainMax] = 10;
  ApplyChanges(instance.effect, next, applied, true);
  EXPECT_EQ(8000, Value(instance, PropCutoff));

  // Only the range moves: the cutoff asked for is sent again and now lands.
  next.value[PortCutoffMax] = 20000;
  ApplyChanges(instance.effect, next, applied, false);
  EXPECT_EQ(15000, Value(instance, PropCutoff));

  // Values beyond the old ranges, with the ranges that allow them, in one call.
  next.value[PortQMax] = 15;
  next.value[PortQ] = 12;
  next.value[PortGainMax] = 30;
  next.value[PortGain] = 20;
  ApplyChanges(instance.effect, next, applied, false);
  EXPECT_EQ(12, Value(instance, PropQ));
  EXPECT_EQ(20, Value(instance, PropGain));
}

TEST(Lv2ModuleLink, OnlyWhatDiffersIsSentUnlessAllIsAsked) {
  LoadedInstance instance;
  Settings applied{};
  const Settings next = Defaults();
  ApplyChanges(instance.effect, next, applied, true);
  // Changed behind the link's back: unchanged ports send nothing, so it stays.
  instance.SetDouble(PropMix, 0.75);
  instance.SetDouble(PropCutoff, 1234);
  ApplyChanges(instance.effect, next, applied, false);
  EXPECT_EQ(0.75, Value(instance, PropMix));
  EXPECT_EQ(1234, Value(instance, PropCutoff));
  ApplyChanges(instance.effect, next, applied, true);
  EXPECT_EQ(next.value[PortMix], Value(instance, PropMix));
  EXPECT_EQ(next.value[PortCutoff], Value(instance, PropCutoff));
}

}  // namespace
