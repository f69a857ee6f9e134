#include "SettingRequests.h"

#include <algorithm>
#include <cmath>

#include "NumberText.h"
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
  for (const SettableProperty& property : SettableProperties) {
    if (property.id == id) return &property;
  }
  return nullptr;
}

std::string ApplySetting(EffectHost& host, const std::string& name, int32_t id, double first,
                         double second) {
  const SettableProperty* property = FindSettable(id);
  ZelEffect* effect = host.effect();
  if (property == nullptr || effect == nullptr) return "";
  switch (property->kind) {
    case SettingKind::Value: {
      double value = first;
      effect->SetProperty(id, &value, 0);
      double stored = 0.0;
      effect->GetProperty(id, &stored);
      if (stored == first) return "";
      const auto editor = EditorLimitsOf(host, id);
      const std::string limits = editor ? RangeText(editor->minimum, editor->maximum) : "?";
      return name + ": asked " + Number(first) + ", stored " + Number(stored) + " (range " +
             limits + ")";
    }
    case SettingKind::Range: {
      double triple[3] = {};
      effect->GetProperty(id, triple);  // keeps the value element as it stands
      triple[0] = first;
      triple[1] = second;
      effect->SetProperty(id, triple, 0);
      double stored[3] = {};
      effect->GetProperty(id, stored);
      if (stored[0] == first && stored[1] == second) return "";
      return name + ": asked " + Number(first) + ":" + Number(second) + ", stored " +
             Number(stored[0]) + ":" + Number(stored[1]);
    }
    case SettingKind::Order: {
      int32_t order = static_cast<int32_t>(std::clamp(first, -1e6, 1e6));
      const int32_t asked = order;
      effect->SetProperty(id, &order, 0);
      int32_t stored = 0;
      effect->GetProperty(id, &stored);
      if (stored == asked) return "";
      std::string line =
          name + ": asked " + std::to_string(asked) + ", stored " + std::to_string(stored);
      // The module stores even orders only: the even ones within its editor's limits.
      if (const auto editor = EditorLimitsOf(host, id)) {
        line += " (even, " +
                RangeText(2 * std::ceil(editor->minimum / 2), 2 * std::floor(editor->maximum / 2)) +
                ")";
      }
      return line;
    }
    case SettingKind::Switch: {
      int32_t on = first != 0.0 ? 1 : 0;
      effect->SetProperty(id, &on, 0);
      return "";
    }
  }
  return "";
}

}  // namespace hostkit
