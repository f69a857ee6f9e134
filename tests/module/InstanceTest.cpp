/*
 * Checks the state of an instance right after loading and its release afterwards. A new instance
 * is stopped, has no block buffers and holds filter sections that pass their input unchanged. The
 * release test runs both stopped and running, because the block buffers exist only in the second
 * case, and in both the host must hear nothing.
 */
#include <gtest/gtest.h>

#include "ModuleUnderTest.h"

namespace {

using brimvale_test::Fields;
using brimvale_test::Module;
using brimvale_test::StartRunning;

TEST(NewInstance, HoldsTheDefaultParameters) {
  hostkit::EffectHost host(Module());
  ZelEffect* effect = host.Load();
  ASSERT_NE(nullptr, effect);
  const PlugIn& plugin = Fields(effect);
  const FilterParameters& p = plugin.parameters;
  // The doubles sit in a table with names, so that one loop checks them and a failure says which
  // field was wrong.
  const struct {
    const char* name;
    double stored, expected;
  } doubles[] = {
      {"cutoff", p.cutoff.value, 440.0},
      {"cutoff minimum", p.cutoff.minimum, 80.0},
      {"cutoff maximum", p.cutoff.maximum, 8000.0},
      {"lastCutoffHz", plugin.lastCutoffHz, -1.0},
      {"lastQ", plugin.lastQ, -1.0},
      {"gainLinear", p.gainLinear, 1.0},
      {"gain", p.gain.value, 0.0},
      {"gain maximum", p.gain.maximum, 12.0},
      {"gain minimum", p.gain.minimum, -12.0},
      {"q", p.q.value, 1.5},
      {"q maximum", p.q.maximum, 5.0},
      {"q minimum", p.q.minimum, 1.0},
      {"mix", p.mix, 0.0},
      {"feedback", p.feedback, 0.0},
  };
  for (const auto& field : doubles) EXPECT_EQ(field.expected, field.stored) << field.name;
  EXPECT_EQ(0, p.mute);
  EXPECT_EQ(0, p.bypass);
  EXPECT_EQ(4, p.order);
  // Each section covers two orders, so order 4 needs two.
  EXPECT_EQ(2, plugin.sectionCount);
  EXPECT_EQ(0, plugin.running);
  EXPECT_EQ(nullptr, plugin.workBuffer);
  EXPECT_EQ(nullptr, plugin.cutoffModBuffer);
  EXPECT_EQ(nullptr, plugin.qModBuffer);
  EXPECT_EQ(nullptr, plugin.gainModBuffer);
}

TEST(NewInstance, OwnsTwoSeparatePassThroughSections) {
  hostkit::EffectHost host(Module());
  ZelEffect* effect = host.Load();
  ASSERT_NE(nullptr, effect);
  const PlugIn& plugin = Fields(effect);
  ASSERT_NE(nullptr, plugin.sectionCoeffs);
  ASSERT_NE(nullptr, plugin.sectionStates);
  for (int32_t i = 0; i < plugin.sectionCount; ++i) {
    // With b0 and a0 at 1 and the rest at 0 the output equals the input, and the zeroed history
    // adds nothing to the first samples.
    const BiquadCoefficients& c = *plugin.sectionCoeffs[i];
    EXPECT_EQ(1.0, c.b0);
    EXPECT_EQ(0.0, c.b1);
    EXPECT_EQ(0.0, c.b2);
    EXPECT_EQ(1.0, c.a0);
    EXPECT_EQ(0.0, c.a1);
    EXPECT_EQ(0.0, c.a2);
    const BiquadState& s = *plugin.sectionStates[i];
    EXPECT_EQ(0.0, s.x1);
    EXPECT_EQ(0.0, s.x2);
    EXPECT_EQ(0.0, s.y1);
    EXPECT_EQ(0.0, s.y2);
  }
  // Sections sharing one state would mix their sample histories, and shared coefficients could not
  // hold different designs.
  EXPECT_NE(plugin.sectionCoeffs[0], plugin.sectionCoeffs[1]);
  EXPECT_NE(plugin.sectionStates[0], plugin.sectionStates[1]);
}

// The sanitizer build checks that everything the instance held is released.
class Destruction : public testing::TestWithParam<bool> {};

TEST_P(Destruction, ReleasesTheInstanceWithoutCallingTheHost) {
  hostkit::EffectHost host(Module());
  ZelEffect* effect = host.Load();
  ASSERT_NE(nullptr, effect);
  if (GetParam()) {
    StartRunning(host, 128);
    // Makes sure that the running case really has buffers to release; otherwise it would repeat
    // the stopped one.
    ASSERT_NE(nullptr, Fields(effect).workBuffer);
  }
  // Starting may have called the host, so only calls made during the unload are counted.
  host.ClearCalls();
  EXPECT_EQ(1, host.Unload());
  EXPECT_TRUE(host.calls().empty());
}

INSTANTIATE_TEST_SUITE_P(StoppedAndRunning, Destruction, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "Running" : "Stopped";
                         });

}  // namespace
