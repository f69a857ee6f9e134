/*
 * Parses NAME=VALUE requests, applies them to a hosted instance and reads an instance's settings
 * back, with hostkit::SettableProperties as the one table behind names, kinds, ids and order.
 * Parse does the checking: it leaves one valid request per property, sorted by place in the table,
 * and ApplyTo relies on this when it looks names up without testing the result. ReadFrom goes the
 * other way, from instance to StoredSetting, and TextFor turns such a value into text that Parse
 * takes.
 */
#include "PropertySettings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "CliError.h"
#include "Nearest.h"
#include "PropertyAccess.h"
#include "host/ZelEffect.h"
#include "params/PropertyId.h"

namespace cli {

namespace {

using Kind = SettingKind;

using hostkit::FindSettableNamed;

// The position of a request's property in the order of application.
std::ptrdiff_t Rank(const std::string& name) {
  // Subtracting the table's start needs a name that is in the table; Parse has turned unknown ones
  // away before it sorts.
  return FindSettableNamed(name) - std::begin(hostkit::SettableProperties);
}

double ParseNumber(const std::string& text, const std::string& what) {
  double value = 0.0;
  const char* begin = text.data();
  const char* end = begin + text.size();
  // from_chars takes no leading blank or plus sign and ignores the locale. Comparing stop with end
  // refuses trailing text such as "800Hz", and isfinite refuses "inf" and "nan", which from_chars
  // itself accepts.
  const auto [stop, error] = std::from_chars(begin, end, value);
  if (error != std::errc() || stop != end || !std::isfinite(value)) {
    throw UsageError("--set " + what + ": '" + text + "' is not a finite number");
  }
  return value;
}

// Enough digits to read back the same double.
std::string Exact(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

}  // namespace

std::vector<std::pair<std::string, SettingKind>> PropertySettings::Names() {
  std::vector<std::pair<std::string, SettingKind>> names;
  for (const auto& settable : hostkit::SettableProperties) {
    names.emplace_back(settable.cliName, settable.kind);
  }
  return names;
}

PropertySettings PropertySettings::Parse(const std::vector<std::string>& texts) {
  std::vector<Request> requests;
  for (const std::string& text : texts) {
    const auto equals = text.find('=');
    if (equals == std::string::npos) throw UsageError("--set " + text + ": expected NAME=VALUE");
    Request request{text.substr(0, equals), text.substr(equals + 1)};
    const hostkit::SettableProperty* property = FindSettableNamed(request.name);
    if (property == nullptr) {
      std::vector<std::string> names;
      for (const auto& settable : hostkit::SettableProperties) names.push_back(settable.cliName);
      throw UsageError("--set " + request.name + ": unknown property" +
                       DidYouMean(request.name, names) + " (known: " + hostkit::SettableNames() +
                       ")");
    }
    switch (property->kind) {
      case Kind::Value:
        request.first = ParseNumber(request.text, request.name);
        break;
      case Kind::Range: {
        const auto colon = request.text.find(':');
        if (colon == std::string::npos) {
          throw UsageError("--set " + request.name + ": expected MIN:MAX, got '" + request.text +
                           "'");
        }
        // Only the first colon splits: in "1:2:3" the second part is "2:3", which ParseNumber
        // refuses for its leftover ":3".
        request.first = ParseNumber(request.text.substr(0, colon), request.name);
        request.second = ParseNumber(request.text.substr(colon + 1), request.name);
        break;
      }
      case Kind::Order: {
        const double order = ParseNumber(request.text, request.name);
        // The bound keeps the value far inside the range of a 32-bit integer, the type ReadFrom
        // uses for an order.
        if (order != std::floor(order) || std::fabs(order) > 1e6) {
          throw UsageError("--set order: '" + request.text + "' is not a whole number");
        }
        request.first = order;
        break;
      }
      case Kind::Switch: {
        // A copy is lowered, so request.text keeps the spelling that Asked returns.
        std::string v = request.text;
        std::transform(v.begin(), v.end(), v.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        if (v == "on" || v == "1" || v == "true" || v == "yes") {
          request.first = 1;
        } else if (v == "off" || v == "0" || v == "false" || v == "no") {
          request.first = 0;
        } else {
          throw UsageError("--set " + request.name + ": expected on or off, got '" + request.text +
                           "'");
        }
        break;
      }
    }
    // A later request for the same property wins.
    std::erase_if(requests, [&](const Request& r) { return r.name == request.name; });
    // The request dropped above had already been checked, so a bad value fails the parse even when
    // a later one would replace it.
    requests.push_back(request);
  }
  std::stable_sort(requests.begin(), requests.end(),
                   [](const Request& a, const Request& b) { return Rank(a.name) < Rank(b.name); });
  PropertySettings settings;
  settings.requests_ = std::move(requests);
  return settings;
}

std::vector<std::string> PropertySettings::ApplyTo(hostkit::EffectHost& host) const {
  std::vector<std::string> reports;
  for (const Request& request : requests_) {
    std::string line = hostkit::ApplySetting(
        host, request.name, FindSettableNamed(request.name)->id, request.first, request.second);
    // An empty line means there is nothing to report for this setting.
    if (!line.empty()) reports.push_back(std::move(line));
  }
  return reports;
}

}  // namespace cli

namespace cli {

bool PropertySettings::Has(const std::string& name) const {
  return std::any_of(requests_.begin(), requests_.end(),
                     [&](const Request& r) { return r.name == name; });
}

std::string PropertySettings::Asked(const std::string& name) const {
  for (const Request& request : requests_) {
    if (request.name == name) return request.text;
  }
  // No kind accepts an empty value, so "" can only mean that nothing was asked for under this
  // name.
  return "";
}

std::vector<StoredSetting> PropertySettings::ReadFrom(ZelEffect* effect) {
  std::vector<StoredSetting> values;
  for (const hostkit::SettableProperty& settable : hostkit::SettableProperties) {
    StoredSetting value{settable.cliName, settable.kind};
    switch (settable.kind) {
      case Kind::Value:
        value.first = hostkit::Get<double>(effect, settable.id);
        break;
      case Kind::Range: {
        const hostkit::RangeValue range = hostkit::GetRange(effect, settable.id);
        value.first = range.minimum;
        value.second = range.maximum;
        break;
      }
      case Kind::Order:
      case Kind::Switch:
        // A double holds any int32_t exactly, so orders and switches can share the field used for
        // real values.
        value.first = hostkit::Get<int32_t>(effect, settable.id);
        break;
    }
    values.push_back(value);
  }
  return values;
}

std::string PropertySettings::TextFor(const StoredSetting& setting) {
  switch (setting.kind) {
    case Kind::Range:
      return setting.name + "=" + Exact(setting.first) + ":" + Exact(setting.second);
    case Kind::Switch:
      return setting.name + (setting.first != 0 ? "=on" : "=off");
    default:
      // A value of 0.1 is written as "0.10000000000000001", which parses to the same double, and
      // an order of 4 as "4", which passes Parse's whole-number check.
      return setting.name + "=" + Exact(setting.first);
  }
}

}  // namespace cli
