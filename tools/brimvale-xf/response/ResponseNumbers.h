#pragma once

#include <cmath>

namespace cli {

// value as printf prints it with this many decimals, but 0 where it rounds to zero: a
// value just below zero is shown as 0.0000, never as "-0.0000".
inline double Shown(double value, int decimals) {
  return std::round(value * std::pow(10.0, decimals)) == 0.0 ? 0.0 : value;
}

}  // namespace cli
