/*
 * Moves settings between a FilterSettings struct and a module instance by walking the two tables
 * in the header, with the order handled between them as the one integer. The whole struct is
 * checked before the first write, so a non-finite value throws with the instance untouched.
 * Writing skips empty fields, while reading fills every one, so what ReadSettings returns can be
 * applied again as a complete request.
 */
#include "FilterSettings.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "NumberText.h"
#include "PropertyAccess.h"
#include "SettingRequests.h"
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
  // One bad end rejects the pair, and the message shows both ends.
  if (range && (!std::isfinite(range->minimum) || !std::isfinite(range->maximum))) {
    throw std::invalid_argument(std::string(name) + ": (" + Number(range->minimum) + ", " +
                                Number(range->maximum) + ") is not a pair of finite numbers");
  }
}

void Report(std::string line, std::vector<std::string>& reports) {
  if (!line.empty()) reports.push_back(std::move(line));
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
    const std::optional<Range>& asked = settings.*setting.field;
    if (asked) {
      // The minimum is capped at the maximum in force before the call: with 8000 in force, asking
      // 10000 to 12000 first stores 8000 as minimum, and a repeat of the call brings it to 10000.
      Report(hostkit::ApplySetting(host, setting.name, setting.id, asked->minimum, asked->maximum),
             reports);
    }
  }
  if (settings.order)
    Report(hostkit::ApplySetting(host, OrderSetting, PropOrder, *settings.order), reports);
  for (const ValueSetting& setting : ValueSettings) {
    const std::optional<double>& asked = settings.*setting.field;
    // Presence decides, not the value: a gain of 0 is a request like any other.
    if (asked) Report(hostkit::ApplySetting(host, setting.name, setting.id, *asked), reports);
  }
  return reports;
}

FilterSettings ReadSettings(ZelEffect* effect) {
  FilterSettings settings;
  for (const RangeSetting& setting : RangeSettings) {
    const hostkit::RangeValue range = hostkit::GetRange(effect, setting.id);
    settings.*setting.field = Range{range.minimum, range.maximum};
  }
  settings.order = hostkit::Get<int32_t>(effect, PropOrder);
  for (const ValueSetting& setting : ValueSettings) {
    settings.*setting.field = hostkit::Get<double>(effect, setting.id);
  }
  return settings;
}

}  // namespace pyhost
