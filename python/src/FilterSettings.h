#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "EffectHost.h"
#include "params/PropertyId.h"

namespace pyhost {

struct Range {
  double minimum = 0.0;
  double maximum = 0.0;
};

// The settings a caller asks for; an empty one leaves the module's value as it is.
// Units are the module's: Hz for the cutoff, dB for the gain, 0 … 1 for mix and feedback.
struct FilterSettings {
  std::optional<Range> cutoffRange, qRange, gainRange;
  std::optional<int32_t> order;
  std::optional<double> cutoff, q, gain, mix, feedback;
};

// The settings by name (the Python keywords), in the order a host applies them
// (hostkit::SettableProperties): the three ranges first, so that a value is clamped into
// the range asked for beside it, then the order, cutoff, Q, gain, mix and feedback.
struct RangeSetting {
  const char* name;
  int32_t id;
  std::optional<Range> FilterSettings::*field;
};
struct ValueSetting {
  const char* name;
  int32_t id;
  std::optional<double> FilterSettings::*field;
};
inline constexpr RangeSetting RangeSettings[] = {
    {"cutoff_range", PropCutoffRange, &FilterSettings::cutoffRange},
    {"q_range", PropQRange, &FilterSettings::qRange},
    {"gain_range", PropGainRange, &FilterSettings::gainRange},
};
inline constexpr char OrderSetting[] = "order";
inline constexpr ValueSetting ValueSettings[] = {
    {"cutoff", PropCutoff, &FilterSettings::cutoff},       {"q", PropQ, &FilterSettings::q},
    {"gain_db", PropGain, &FilterSettings::gain},          {"mix", PropMix, &FilterSettings::mix},
    {"feedback", PropFeedback, &FilterSettings::feedback},
};

// Throws std::invalid_argument naming the first setting that is not a finite number.
void CheckFinite(const FilterSettings& settings);

// Sets every given setting on the host's instance, in the order above whatever order they
// were asked in. Returns one line for each setting the module stored differently from the request,
// e.g. "cutoff: asked 30000, stored 8000 (range 80 to 8000)".
std::vector<std::string> ApplySettings(hostkit::EffectHost& host, const FilterSettings& settings);

// Every setting as the instance holds it now.
FilterSettings ReadSettings(ZelEffect* effect);

}  // namespace pyhost
