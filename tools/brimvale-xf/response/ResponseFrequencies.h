#pragma once

#include <string>
#include <vector>

namespace cli {

// The frequencies a response is read at, in the table and on the plot's axis: 20, 50,
// 100, 200, 500 Hz, 1k, 2k, 5k, 10k, 20k and on in that sequence, below halfRateHz.
inline std::vector<double> MarkedFrequencies(double halfRateHz) {
  std::vector<double> marks;
  for (double decade = 10.0; decade < halfRateHz; decade *= 10.0) {
    for (const double step : {2.0, 5.0, 10.0}) {
      if (decade * step < halfRateHz && decade * step >= 20.0) marks.push_back(decade * step);
    }
  }
  return marks;
}

// "20", "500", "1k", "20k": how an axis names the marked frequencies.
inline std::string FrequencyLabel(double hz) {
  return hz >= 1000.0 ? std::to_string(static_cast<long>(hz / 1000.0)) + "k"
                      : std::to_string(static_cast<long>(hz));
}

}  // namespace cli
