#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "SettingRequests.h"

class ZelEffect;

namespace cli {

using hostkit::SettingKind;

// One property's value as an instance holds it, under its --set name: first is the value
// (or a range's minimum), second a range's maximum.
struct StoredSetting {
  std::string name;
  SettingKind kind;
  double first = 0.0;
  double second = 0.0;
};

// The --set NAME=VALUE requests of one command line, parsed. They are applied in the host
// kit's order whatever the order on the command line (hostkit::SettableProperties: the
// ranges first, so that a value is clamped into the range asked for beside it).
class PropertySettings {
 public:
  // Throws UsageError for an unknown name or a value that does not parse.
  static PropertySettings Parse(const std::vector<std::string>& requests);

  // Sets every requested property on the host's instance and returns one line for each
  // that the module stored differently from the request.
  std::vector<std::string> ApplyTo(hostkit::EffectHost& host) const;

  // Whether a request names the property, and the text it asked for ("" if none).
  bool Has(const std::string& name) const;
  std::string Asked(const std::string& name) const;

  // The --set names, each with the kind of value it takes.
  static std::vector<std::pair<std::string, SettingKind>> Names();

  // Every settable property as the instance holds it, in application order.
  static std::vector<StoredSetting> ReadFrom(ZelEffect* effect);

  // The --set text that asks for a stored value exactly ("cutoff=800", "q-range=1:20").
  static std::string TextFor(const StoredSetting& setting);

 private:
  struct Request {
    std::string name;
    std::string text;
    double first = 0.0;   // the value, or a range's minimum
    double second = 0.0;  // a range's maximum
  };
  std::vector<Request> requests_;  // in application order
};

}  // namespace cli
