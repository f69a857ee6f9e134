// The host kit's settings requests, which the command-line host and the Python package
// share: each kind of property set as asked, and the line a user reads when the module
// stored something else, with the limits the module itself holds.

#include <gtest/gtest.h>

#include <string>

#include "ModuleUnderTest.h"
#include "SettingRequests.h"

namespace {

using brimvale_test::Module;

struct RequestCase {
  const char* name;
  int32_t id;
  double first, second;
  const char* report;  // "" when stored as asked
};

TEST(SettingRequests, SetEveryKindAndReportWhatTheModuleStoredElse) {
  const RequestCase cases[] = {
      {"cutoff", PropCutoff, 440, 0, ""},
      {"cutoff", PropCutoff, 30000, 0, "cutoff: asked 30000, stored 8000 (range 80 to 8000)"},
      {"gain", PropGain, -99, 0, "gain: asked -99, stored -12 (range -12 to 12)"},
      // Without a range property, the limits of the property's own editor.
      {"mix", PropMix, 2, 0, "mix: asked 2, stored 1 (range 0 to 1)"},
      {"feedback", PropFeedback, -0.5, 0, "feedback: asked -0.5, stored 0 (range 0 to 1)"},
      {"order", PropOrder, 6, 0, ""},
      {"order", PropOrder, 7, 0, "order: asked 7, stored 8 (even, 2 to 10)"},
      {"order", PropOrder, 1e12, 0, "order: asked 1000000, stored 10 (even, 2 to 10)"},
      {"q-range", PropQRange, 2, 10, ""},
      {"cutoff-range", PropCutoffRange, 1, 1e6, "cutoff-range: asked 1:1000000, stored 10:20000"},
      {"mute", PropMute, 1, 0, ""},
  };
  for (const RequestCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.first));
    hostkit::EffectHost host(Module());
    ZelEffect* effect = host.Load();
    effect->RegisterProperties();
    EXPECT_EQ(c.report, hostkit::ApplySetting(host, c.name, c.id, c.first, c.second));
  }
}

// A range keeps its value element; a value is clamped into a range set before it.
TEST(SettingRequests, RangesKeepTheirValueAndClampWhatFollows) {
  hostkit::EffectHost host(Module());
  ZelEffect* effect = host.Load();
  effect->RegisterProperties();
  EXPECT_EQ("", hostkit::ApplySetting(host, "cutoff", PropCutoff, 500));
  EXPECT_EQ("", hostkit::ApplySetting(host, "cutoff-range", PropCutoffRange, 100, 600));
  double triple[3] = {};
  effect->GetProperty(PropCutoffRange, triple);
  EXPECT_EQ(500.0, triple[2]);
  EXPECT_EQ("cutoff: asked 900, stored 600 (range 100 to 600)",
            hostkit::ApplySetting(host, "cutoff", PropCutoff, 900));
  int32_t mute = -1;
  EXPECT_EQ("", hostkit::ApplySetting(host, "mute", PropMute, 1));
  effect->GetProperty(PropMute, &mute);
  EXPECT_EQ(1, mute);
}

}  // namespace
