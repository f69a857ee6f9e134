#pragma once

#include <optional>
#include <string>
#include <vector>

class ZelEffect;

namespace cli {

// The --set NAME=VALUE requests of one command line, parsed. They are applied in a fixed
// order whatever the order on the command line: the three ranges first (so that a value is
// clamped into the range asked for beside it), then the order, the three values, mix,
// feedback, mute and bypass.
class PropertySettings {
 public:
  // Throws UsageError for an unknown name or a value that does not parse.
  static PropertySettings Parse(const std::vector<std::string>& requests);

  // Sets every requested property on the instance and returns one line for each that the
  // module stored differently from the request.
  std::vector<std::string> ApplyTo(ZelEffect* effect) const;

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
