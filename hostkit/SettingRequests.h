#pragma once

#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "EffectHost.h"
#include "params/PropertyId.h"

namespace hostkit {

enum class SettingKind { Value, Range, Order, Switch };

// A property that a host's user sets by value, under the name each front end gives it: the
// command line's --set name, the Python package's keyword and the LV2 plugin's port symbol
// (a range's two ports are the symbol with "_min" and "_max"; bypass is the inverted
// "enabled" port).
struct SettableProperty {
  int32_t id;
  SettingKind kind;
  const char* cliName;
  const char* keyword;
  const char* lv2Symbol;
};

// Every settable property in the order in which a host applies requests, whatever order
// they were asked in: the three ranges first (so that a value is clamped into the range
// asked for beside it), then the order, the cutoff, Q and gain, mix, feedback, mute and
// bypass.
inline constexpr SettableProperty SettableProperties[] = {
    {PropCutoffRange, SettingKind::Range, "cutoff-range", "cutoff_range", "cutoff"},
    {PropQRange, SettingKind::Range, "q-range", "q_range", "q"},
    {PropGainRange, SettingKind::Range, "gain-range", "gain_range", "gain"},
    {PropOrder, SettingKind::Order, "order", "order", "order"},
    {PropCutoff, SettingKind::Value, "cutoff", "cutoff", "cutoff"},
    {PropQ, SettingKind::Value, "q", "q", "q"},
    {PropGain, SettingKind::Value, "gain", "gain_db", "gain"},
    {PropMix, SettingKind::Value, "mix", "mix", "mix"},
    {PropFeedback, SettingKind::Value, "feedback", "feedback", "feedback"},
    {PropMute, SettingKind::Switch, "mute", "mute", "mute"},
    {PropBypass, SettingKind::Switch, "bypass", "bypass", "enabled"},
};
// The position of a settable property in the application order, or -1.
constexpr int SettableRank(int32_t id) {
  for (int i = 0; i < static_cast<int>(std::size(SettableProperties)); ++i) {
    if (SettableProperties[i].id == id) return i;
  }
  return -1;
}
// The Python keyword of a settable property (compile time, for the package's tables).
constexpr const char* KeywordOf(int32_t id) {
  const int rank = SettableRank(id);
  return rank < 0 ? nullptr : SettableProperties[rank].keyword;
}
// The entry of a settable property, or null.
const SettableProperty* FindSettable(int32_t id);
// The entry of the --set name, or null.
const SettableProperty* FindSettableNamed(std::string_view cliName);
// Every --set name, in application order, separated by ", ".
std::string SettableNames();

// Sets settable property `id` of the host's instance as asked: a value or the order from
// `first` (an order is cut to +-10^6 and made whole), a range from `first` (minimum) and
// `second` (maximum) with its value element kept, a switch on when `first` is not 0.
// Returns a line for the user when the module stored something else, named `name`:
//   "cutoff: asked 30000, stored 8000 (range 80 to 8000)"   a value, with its editor's limits
//                                                           (a range change updates them)
//   "q-range: asked 0:50, stored 1:20"                      a range
//   "order: asked 5, stored 6 (even, 2 to 10)"              the order, from its editor
// and "" when it stored what was asked. Switches are never reported.
std::string ApplySetting(EffectHost& host, const std::string& name, int32_t id, double first,
                         double second = 0.0);

}  // namespace hostkit
