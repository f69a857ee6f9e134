#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "EffectHost.h"
#include "SettingRequests.h"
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

// The settings by name (the Python keywords, from the host kit's settings table), in the
// order a host applies them: the three ranges first, so that a value is clamped into the
// range asked for beside it, then the order, cutoff, Q, gain, mix and feedback.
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
    {hostkit::KeywordOf(PropCutoffRange), PropCutoffRange, &FilterSettings::cutoffRange},
    {hostkit::KeywordOf(PropQRange), PropQRange, &FilterSettings::qRange},
    {hostkit::KeywordOf(PropGainRange), PropGainRange, &FilterSettings::gainRange},
};
inline constexpr const char* OrderSetting = hostkit::KeywordOf(PropOrder);
inline constexpr ValueSetting ValueSettings[] = {
    {hostkit::KeywordOf(PropCutoff), PropCutoff, &FilterSettings::cutoff},
    {hostkit::KeywordOf(PropQ), PropQ, &FilterSettings::q},
    {hostkit::KeywordOf(PropGain), PropGain, &FilterSettings::gain},
    {hostkit::KeywordOf(PropMix), PropMix, &FilterSettings::mix},
    {hostkit::KeywordOf(PropFeedback), PropFeedback, &FilterSettings::feedback},
};

// The tables above follow the host kit's order of application.
constexpr bool FollowsApplicationOrder() {
  int last = -1;
  for (const RangeSetting& s : RangeSettings) {
    if (hostkit::SettableRank(s.id) <= last) return false;
    last = hostkit::SettableRank(s.id);
  }
  if (hostkit::SettableRank(PropOrder) <= last) return false;
  last = hostkit::SettableRank(PropOrder);
  for (const ValueSetting& s : ValueSettings) {
    if (hostkit::SettableRank(s.id) <= last) return false;
    last = hostkit::SettableRank(s.id);
  }
  return true;
}
static_assert(FollowsApplicationOrder());

// Throws std::invalid_argument naming the first setting that is not a finite number.
void CheckFinite(const FilterSettings& settings);

// Sets every given setting on the host's instance, in the order above whatever order they
// were asked in. Returns one line for each setting the module stored differently from the request,
// e.g. "cutoff: asked 30000, stored 8000 (range 80 to 8000)".
std::vector<std::string> ApplySettings(hostkit::EffectHost& host, const FilterSettings& settings);

// Every setting as the instance holds it now.
FilterSettings ReadSettings(ZelEffect* effect);

}  // namespace pyhost
