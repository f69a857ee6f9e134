#pragma once

#include <cstdint>
#include <string>

#include "EffectHost.h"
#include "params/PropertyId.h"

namespace hostkit {

enum class SettingKind { Value, Range, Order, Switch };

// A property that a host's user sets by value.
struct SettableProperty {
  int32_t id;
  SettingKind kind;
};

// Every settable property in the order in which a host applies requests, whatever order
// they were asked in: the three ranges first (so that a value is clamped into the range
// asked for beside it), then the order, the cutoff, Q and gain, mix, feedback, mute and
// bypass.
inline constexpr SettableProperty SettableProperties[] = {
    {PropCutoffRange, SettingKind::Range}, {PropQRange, SettingKind::Range},
    {PropGainRange, SettingKind::Range},   {PropOrder, SettingKind::Order},
    {PropCutoff, SettingKind::Value},      {PropQ, SettingKind::Value},
    {PropGain, SettingKind::Value},        {PropMix, SettingKind::Value},
    {PropFeedback, SettingKind::Value},    {PropMute, SettingKind::Switch},
    {PropBypass, SettingKind::Switch},
};
// The entry of a settable property, or null.
const SettableProperty* FindSettable(int32_t id);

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
