#include "PropertySettings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "CliError.h"
#include "NumberText.h"
#include "host/ZelEffect.h"
#include "params/PropertyId.h"

namespace cli {

namespace {

using Kind = SettingKind;

struct PropertyName {
  const char* name;
  Kind kind;
  int32_t id;
  int32_t rangeId;  // for values: the range whose limits are reported
};

// Application order.
const PropertyName propertyNames[] = {
    {"cutoff-range", Kind::Range, PropCutoffRange, 0},
    {"q-range", Kind::Range, PropQRange, 0},
    {"gain-range", Kind::Range, PropGainRange, 0},
    {"order", Kind::Order, PropOrder, 0},
    {"cutoff", Kind::Value, PropCutoff, PropCutoffRange},
    {"q", Kind::Value, PropQ, PropQRange},
    {"gain", Kind::Value, PropGain, PropGainRange},
    {"mix", Kind::Value, PropMix, -1},
    {"feedback", Kind::Value, PropFeedback, -1},
    {"mute", Kind::Switch, PropMute, 0},
    {"bypass", Kind::Switch, PropBypass, 0},
};

const PropertyName* Find(const std::string& name) {
  for (const PropertyName& entry : propertyNames) {
    if (name == entry.name) return &entry;
  }
  return nullptr;
}

double ParseNumber(const std::string& text, const std::string& what) {
  double value = 0.0;
  const char* begin = text.data();
  const char* end = begin + text.size();
  const auto [stop, error] = std::from_chars(begin, end, value);
  if (error != std::errc() || stop != end || !std::isfinite(value)) {
    throw UsageError("--set " + what + ": '" + text + "' is not a finite number");
  }
  return value;
}

std::string Number(double value) {
  return hostkit::NumberText(value);
}

// Enough digits to read back the same double.
std::string Exact(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

}  // namespace

PropertySettings PropertySettings::Parse(const std::vector<std::string>& texts) {
  std::vector<Request> requests;
  for (const std::string& text : texts) {
    const auto equals = text.find('=');
    if (equals == std::string::npos) throw UsageError("--set " + text + ": expected NAME=VALUE");
    Request request{text.substr(0, equals), text.substr(equals + 1)};
    const PropertyName* property = Find(request.name);
    if (property == nullptr) {
      throw UsageError("--set " + request.name + ": unknown property (known: cutoff, q, gain, " +
                       "order, mix, feedback, mute, bypass, cutoff-range, q-range, gain-range)");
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
        request.first = ParseNumber(request.text.substr(0, colon), request.name);
        request.second = ParseNumber(request.text.substr(colon + 1), request.name);
        break;
      }
      case Kind::Order: {
        const double order = ParseNumber(request.text, request.name);
        if (order != std::floor(order) || std::fabs(order) > 1e6) {
          throw UsageError("--set order: '" + request.text + "' is not a whole number");
        }
        request.first = order;
        break;
      }
      case Kind::Switch: {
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
    requests.push_back(request);
  }
  std::stable_sort(requests.begin(), requests.end(),
                   [](const Request& a, const Request& b) { return Find(a.name) < Find(b.name); });
  PropertySettings settings;
  settings.requests_ = std::move(requests);
  return settings;
}

std::vector<std::string> PropertySettings::ApplyTo(ZelEffect* effect) const {
  std::vector<std::string> reports;
  for (const Request& request : requests_) {
    const PropertyName& property = *Find(request.name);
    switch (property.kind) {
      case Kind::Value: {
        double value = request.first;
        effect->SetProperty(property.id, &value, 0);
        double stored = 0.0;
        effect->GetProperty(property.id, &stored);
        if (stored != request.first) {
          std::string line =
              request.name + ": asked " + Number(request.first) + ", stored " + Number(stored);
          double range[3] = {0.0, 1.0, 0.0};
          if (property.rangeId >= 0) effect->GetProperty(property.rangeId, range);
          line += " (range " + Number(range[0]) + " to " + Number(range[1]) + ")";
          reports.push_back(line);
        }
        break;
      }
      case Kind::Range: {
        double triple[3];
        effect->GetProperty(property.id, triple);
        triple[0] = request.first;
        triple[1] = request.second;
        effect->SetProperty(property.id, triple, 0);
        double stored[3];
        effect->GetProperty(property.id, stored);
        if (stored[0] != request.first || stored[1] != request.second) {
          reports.push_back(request.name + ": asked " + Number(request.first) + ":" +
                            Number(request.second) + ", stored " + Number(stored[0]) + ":" +
                            Number(stored[1]));
        }
        break;
      }
      case Kind::Order: {
        int32_t order = static_cast<int32_t>(std::clamp(request.first, -1e6, 1e6));
        const int32_t asked = order;
        effect->SetProperty(property.id, &order, 0);
        int32_t stored = 0;
        effect->GetProperty(property.id, &stored);
        if (stored != asked) {
          reports.push_back("order: asked " + std::to_string(asked) + ", stored " +
                            std::to_string(stored) + " (even, 2 to 10)");
        }
        break;
      }
      case Kind::Switch: {
        int32_t on = static_cast<int32_t>(request.first);
        effect->SetProperty(property.id, &on, 0);
        break;
      }
    }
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
  return "";
}

std::vector<StoredSetting> PropertySettings::ReadFrom(ZelEffect* effect) {
  std::vector<StoredSetting> values;
  for (const PropertyName& property : propertyNames) {
    StoredSetting value{property.name, property.kind};
    switch (property.kind) {
      case Kind::Value:
        effect->GetProperty(property.id, &value.first);
        break;
      case Kind::Range: {
        double triple[3] = {};
        effect->GetProperty(property.id, triple);
        value.first = triple[0];
        value.second = triple[1];
        break;
      }
      case Kind::Order:
      case Kind::Switch: {
        int32_t stored = 0;
        effect->GetProperty(property.id, &stored);
        value.first = stored;
        break;
      }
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
      return setting.name + "=" + Exact(setting.first);
  }
}

}  // namespace cli
