#include "FilterSettings.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "NumberText.h"
#include "PropertyView.h"
#include "host/ZelEffect.h"

namespace pyhost {

namespace {

std::string Number(double value) {
  return hostkit::NumberText(value);
}

void RequireFinite(const char* name, const std::optional<double>& value) {
  if (value && !std::isfinite(*value)) {
    throw std::invalid_argument(std::string(name) + ": " + Number(*value) +
                                " is not a finite number");
  }
}

void RequireFinite(const char* name, const std::optional<Range>& range) {
  if (range && (!std::isfinite(range->minimum) || !std::isfinite(range->maximum))) {
    throw std::invalid_argument(std::string(name) + ": (" + Number(range->minimum) + ", " +
                                Number(range->maximum) + ") is not a pair of finite numbers");
  }
}

// The limits the module registered for a property's editor, as the host holds them.
Range EditorLimits(hostkit::EffectHost& host, int32_t id) {
  for (const hostkit::PropertyRow& row : hostkit::ReadPropertyTable(host)) {
    if (row.id == id && row.minimum && row.maximum) return {*row.minimum, *row.maximum};
  }
  return {NAN, NAN};
}

double GetDouble(ZelEffect* effect, int32_t id) {
  double value = 0.0;
  effect->GetProperty(id, &value);
  return value;
}

Range GetRange(ZelEffect* effect, int32_t id) {
  double triple[3] = {};
  effect->GetProperty(id, triple);
  return {triple[0], triple[1]};
}

void ApplyRange(ZelEffect* effect, const char* name, int32_t id, const std::optional<Range>& asked,
                std::vector<std::string>& reports) {
  if (!asked) return;
  double triple[3] = {};
  effect->GetProperty(id, triple);  // keeps the value element as it stands
  triple[0] = asked->minimum;
  triple[1] = asked->maximum;
  effect->SetProperty(id, triple, 0);
  const Range stored = GetRange(effect, id);
  if (stored.minimum != asked->minimum || stored.maximum != asked->maximum) {
    reports.push_back(std::string(name) + ": asked " + Number(asked->minimum) + ":" +
                      Number(asked->maximum) + ", stored " + Number(stored.minimum) + ":" +
                      Number(stored.maximum));
  }
}

// A double value; its limits are those of its range property or, without one, of its
// editor.
void ApplyValue(hostkit::EffectHost& host, const char* name, int32_t id, int32_t rangeId,
                const std::optional<double>& asked, std::vector<std::string>& reports) {
  if (!asked) return;
  ZelEffect* effect = host.effect();
  double value = *asked;
  effect->SetProperty(id, &value, 0);
  const double stored = GetDouble(effect, id);
  if (stored != *asked) {
    const Range limits = rangeId >= 0 ? GetRange(effect, rangeId) : EditorLimits(host, id);
    reports.push_back(std::string(name) + ": asked " + Number(*asked) + ", stored " +
                      Number(stored) + " (range " + Number(limits.minimum) + " to " +
                      Number(limits.maximum) + ")");
  }
}

void ApplyOrder(hostkit::EffectHost& host, const std::optional<int32_t>& asked,
                std::vector<std::string>& reports) {
  if (!asked) return;
  ZelEffect* effect = host.effect();
  int32_t order = *asked;
  effect->SetProperty(PropOrder, &order, 0);
  int32_t stored = 0;
  effect->GetProperty(PropOrder, &stored);
  if (stored != *asked) {
    // The module stores even orders only: the even ones within its editor's limits.
    const Range limits = EditorLimits(host, PropOrder);
    reports.push_back(std::string(OrderSetting) + ": asked " + std::to_string(*asked) +
                      ", stored " + std::to_string(stored) + " (even, " +
                      Number(2 * std::ceil(limits.minimum / 2)) + " to " +
                      Number(2 * std::floor(limits.maximum / 2)) + ")");
  }
}

}  // namespace

void CheckFinite(const FilterSettings& settings) {
  for (const RangeSetting& setting : RangeSettings) {
    RequireFinite(setting.name, settings.*setting.field);
  }
  for (const ValueSetting& setting : ValueSettings) {
    RequireFinite(setting.name, settings.*setting.field);
  }
}

std::vector<std::string> ApplySettings(hostkit::EffectHost& host, const FilterSettings& settings) {
  CheckFinite(settings);
  std::vector<std::string> reports;
  for (const RangeSetting& setting : RangeSettings) {
    ApplyRange(host.effect(), setting.name, setting.id, settings.*setting.field, reports);
  }
  ApplyOrder(host, settings.order, reports);
  for (const ValueSetting& setting : ValueSettings) {
    ApplyValue(host, setting.name, setting.id, setting.rangeId, settings.*setting.field, reports);
  }
  return reports;
}

FilterSettings ReadSettings(ZelEffect* effect) {
  FilterSettings settings;
  for (const RangeSetting& setting : RangeSettings) {
    settings.*setting.field = GetRange(effect, setting.id);
  }
  int32_t order = 0;
  effect->GetProperty(PropOrder, &order);
  settings.order = order;
  for (const ValueSetting& setting : ValueSettings) {
    settings.*setting.field = GetDouble(effect, setting.id);
  }
  return settings;
}

}  // namespace pyhost
