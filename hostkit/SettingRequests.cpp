/*
 * Looks settable properties up in the shared table and applies one request to the host's instance.
 * ApplySetting writes the property, compares what the module then holds with what was asked, and
 * words any difference for the user. An empty string also comes back when the id is not settable
 * or the host has no instance, so callers that must tell these apart check beforehand.
 */
#include "SettingRequests.h"

#include <algorithm>
#include <cmath>

#include "NumberText.h"
#include "PropertyAccess.h"
#include "PropertyView.h"

namespace hostkit {

namespace {

std::string Number(double value) {
  return NumberText(value);
}

std::string RangeText(double minimum, double maximum) {
  return Number(minimum) + " to " + Number(maximum);
}

}  // namespace

const SettableProperty* FindSettable(int32_t id) {
  const int rank = SettableRank(id);
  // Points into the constant table, so the entry stays valid for the whole program.
  return rank < 0 ? nullptr : &SettableProperties[rank];
}

const SettableProperty* FindSettableNamed(std::string_view cliName) {
  for (const SettableProperty& property : SettableProperties) {
    if (cliName == property.cliName) return &property;
  }
  return nullptr;
}

std::string SettableNames() {
  std::string names;
  for (const SettableProperty& property : SettableProperties) {
    if (!names.empty()) names += ", ";
    names += property.cliName;
  }
  return names;
}

std::string ApplySetting(EffectHost& host, const std::string& name, int32_t id, double first,
                         double second) {
  const SettableProperty* property = FindSettable(id);
  ZelEffect* effect = host.effect();
  if (property == nullptr || effect == nullptr) return "";
  switch (property->kind) {
    case SettingKind::Value: {
      Set(effect, id, first);
      const double stored = Get<double>(effect, id);
      // An exact comparison, so any clamping or rounding by the module is reported; a NaN equals
      // nothing and is reported too.
      if (stored == first) return "";
      const auto editor = EditorLimitsOf(host, id);
      const std::string limits = editor ? RangeText(editor->minimum, editor->maximum) : "?";
      return name + ": asked " + Number(first) + ", stored " + Number(stored) + " (range " +
             limits + ")";
    }
    case SettingKind::Range: {
      const RangeValue stored = SetRange(effect, id, first, second);
      if (stored.minimum == first && stored.maximum == second) return "";
      return name + ": asked " + Number(first) + ":" + Number(second) + ", stored " +
             Number(stored.minimum) + ":" + Number(stored.maximum);
    }
    case SettingKind::Order: {
      // Cut before the cast, since converting a double beyond int32_t's range is undefined: 3e9
      // becomes 1000000. The cast drops the fraction, so a request for 5.7 is sent, and reported,
      // as 5.
      const auto asked = static_cast<int32_t>(std::clamp(first, -1e6, 1e6));
      Set(effect, id, asked);
      const auto stored = Get<int32_t>(effect, id);
      if (stored == asked) return "";
      std::string line =
          name + ": asked " + std::to_string(asked) + ", stored " + std::to_string(stored);
      // The module stores even orders only: the even ones within its editor's limits.
      if (const auto editor = EditorLimitsOf(host, id)) {
        // Rounds the limits inward to even numbers: 1 to 11 gives 2 * ceil(0.5) = 2 and 2 *
        // floor(5.5) = 10.
        line += " (even, " +
                RangeText(2 * std::ceil(editor->minimum / 2), 2 * std::floor(editor->maximum / 2)) +
                ")";
      }
      return line;
    }
    case SettingKind::Switch:
      Set<int32_t>(effect, id, first != 0.0 ? 1 : 0);
      return "";
  }
  return "";
}

}  // namespace hostkit
