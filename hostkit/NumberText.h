#pragma once

#include <cstdio>
#include <string>

namespace hostkit {

// A value as a person reads it: at most significantDigits significant digits, in the
// shorter of the fixed and the exponent form (printf's %g).
inline std::string NumberText(double value, int significantDigits = 10) {
  char text[40];
  std::snprintf(text, sizeof text, "%.*g", significantDigits, value);
  return text;
}

// The same, always with a fraction or an exponent ("2" becomes "2.0"), as a decimal
// literal in a description file must be written.
inline std::string RealNumberText(double value, int significantDigits = 10) {
  std::string text = NumberText(value, significantDigits);
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

}  // namespace hostkit
