/*
 * Parses NAME=VALUE texts into typed requests, applies them to an effect host and reads an
 * effect's stored settings back. The table here gives only names and ids; the kind of a property
 * and its place in the order of application come from hostkit::SettableProperties. Parse rejects
 * unknown names and sorts the requests, so ApplyTo can look up ids without a check and simply walk
 * the list.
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
#include "host/ZelEffect.h"
#include "params/PropertyId.h"

namespace cli {

namespace {

using Kind = SettingKind;

// The --set names of the settable properties.
struct PropertyName {
  const char* name;
  int32_t id;
};
// The ids here and in hostkit::SettableProperties must match one to one: KindOf and ReadFrom
// dereference what they find in the other table without a check. The row order matters only for
// Names and the list in the error message.
const PropertyName propertyNames[] = {
    {"cutoff-range", PropCutoffRange},
    {"q-range", PropQRange},
    {"gain-range", PropGainRange},
    {"order", PropOrder},
    {"cutoff", PropCutoff},
    {"q", PropQ},
    {"gain", PropGain},
    {"mix", PropMix},
    {"feedback", PropFeedback},
    {"mute", PropMute},
    {"bypass", PropBypass},
};

// The match is exact and case-sensitive; nullptr means an unknown name.
const PropertyName* Find(const std::string& name) {
  for (const PropertyName& entry : propertyNames) {
    if (name == entry.name) return &entry;
  }
  return nullptr;
}

Kind KindOf(const PropertyName& property) {
  return hostkit::FindSettable(property.id)->kind;
}

// The position of a request's property in the order of application.
std::ptrdiff_t Rank(const std::string& name) {
  // FindSettable points into SettableProperties, so the difference is the row's index. The name
  // must already have passed Find.
  return hostkit::FindSettable(Find(name)->id) - std::begin(hostkit::SettableProperties);
}

double ParseNumber(const std::string& text, const std::string& what) {
  double value = 0.0;
  const char* begin = text.data();
  const char* end = begin + text.size();
  // from_chars ignores the locale and skips neither spaces nor a leading plus, so " 3" and "+3"
  // fail. "3dB" stops before the end and fails too, while "inf" and "nan" parse but are caught by
  // isfinite.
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
  for (const PropertyName& entry : propertyNames) names.emplace_back(entry.name, KindOf(entry));
  return names;
}

PropertySettings PropertySettings::Parse(const std::vector<std::string>& texts) {
  std::vector<Request> requests;
  for (const std::string& text : texts) {
    const auto equals = text.find('=');
    if (equals == std::string::npos) throw UsageError("--set " + text + ": expected NAME=VALUE");
    // Split at the first equals sign; a later one stays in the value and fails there.
    Request request{text.substr(0, equals), text.substr(equals + 1)};
    const PropertyName* property = Find(request.name);
    if (property == nullptr) {
      std::vector<std::string> names;
      std::string known;
      for (const PropertyName& entry : propertyNames) {
        names.push_back(entry.name);
        known += (known.empty() ? "" : ", ") + std::string(entry.name);
      }
      throw UsageError("--set " + request.name + ": unknown property" +
                       DidYouMean(request.name, names) + " (known: " + known + ")");
    }
    switch (KindOf(*property)) {
      case Kind::Value:
        request.first = ParseNumber(request.text, request.name);
        break;
      case Kind::Range: {
        // "20:8000" gives first = 20 and second = 8000. With "20:" the second number is empty and
        // ParseNumber throws. Whether MIN lies below MAX is not checked here.
        const auto colon = request.text.find(':');
        if (colon == std::string::npos) {
          throw UsageError("--set " + request.name + ": expected MIN:MAX, got '" + request.text +
                           "'");
        }
        request.first = ParseNumber(request.text.substr(0, colon), request.name);
        request.second = ParseNumber(request.text.substr(colon + 1), request.name);
        break;
      }
      case Kind::Order: {
        const double order = ParseNumber(request.text, request.name);
        // "4", "4.0" and "1e1" pass, "2.5" does not. The bound keeps the number well inside
        // int32_t; whether the module supports that order is not checked here.
        if (order != std::floor(order) || std::fabs(order) > 1e6) {
          throw UsageError("--set order: '" + request.text + "' is not a whole number");
        }
        request.first = order;
        break;
      }
      case Kind::Switch: {
        std::string v = request.text;
        // tolower is undefined for negative values, hence the unsigned char parameter.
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
    // The list holds at most one request per name. An invalid text throws before this point, even
    // when a later text would have replaced it.
    requests.push_back(request);
  }
  // Moving a row in hostkit::SettableProperties changes the order in which requests are applied.
  std::stable_sort(requests.begin(), requests.end(),
                   [](const Request& a, const Request& b) { return Rank(a.name) < Rank(b.name); });
  PropertySettings settings;
  settings.requests_ = std::move(requests);
  return settings;
}

std::vector<std::string> PropertySettings::ApplyTo(hostkit::EffectHost& host) const {
  std::vector<std::string> reports;
  for (const Request& request : requests_) {
    std::string line = hostkit::ApplySetting(host, request.name, Find(request.name)->id,
                                             request.first, request.second);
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

// Gives the value as it was typed, not the parsed number: after "mix=0.50" the result is "0.50".
std::string PropertySettings::Asked(const std::string& name) const {
  for (const Request& request : requests_) {
    if (request.name == name) return request.text;
  }
  return "";
}

std::vector<StoredSetting> PropertySettings::ReadFrom(ZelEffect* effect) {
  std::vector<StoredSetting> values;
  for (const hostkit::SettableProperty& settable : hostkit::SettableProperties) {
    const auto property = std::find_if(std::begin(propertyNames), std::end(propertyNames),
                                       [&](const PropertyName& p) { return p.id == settable.id; });
    StoredSetting value{property->name, settable.kind};
    switch (settable.kind) {
      case Kind::Value:
        effect->GetProperty(settable.id, &value.first);
        break;
      case Kind::Range: {
        // A range is read into room for three doubles, of which only the first two, MIN and MAX,
        // are kept.
        double triple[3] = {};
        effect->GetProperty(settable.id, triple);
        value.first = triple[0];
        value.second = triple[1];
        break;
      }
      case Kind::Order:
      case Kind::Switch: {
        // Orders and switches are read as int32_t, not double, so the buffer must have that type;
        // the widening to double afterwards is exact.
        int32_t stored = 0;
        effect->GetProperty(settable.id, &stored);
        value.first = stored;
        break;
      }
    }
    values.push_back(value);
  }
  return values;
}

// Writes a setting in the form that Parse accepts. A range of 20 and 8000 gives
// "cutoff-range=20:8000", and an order of 4 gives "order=4", since %.17g drops trailing zeros.
std::string PropertySettings::TextFor(const StoredSetting& setting) {
  switch (setting.kind) {
    case Kind::Range:
      return setting.name + "=" + Exact(setting.first) + ":" + Exact(setting.second);
    case Kind::Switch:
      return setting.name + (setting.first != 0 ? "=on" : "=off");
    default:
      return setting.name + "=" + Exact(setting.first);
  }
}

}  // namespace cli
