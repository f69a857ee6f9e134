#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

// The click measure of the LV2 tests and the benchmark notes: a 1 kHz tone at -6 dBFS goes
// through a filter at 500 Hz, a setting changes, and what the output holds above 4 kHz
// around the change is its click. The content above 4 kHz is the output through an
// eighth-order Butterworth high-pass at 4 kHz (the tone itself comes through it 96 dB
// down, near -102 dBFS); the measure is that signal's peak in dBFS over a window.
namespace click {

inline constexpr double Rate = 48000.0;
inline constexpr double ToneHz = 1000.0;
inline constexpr double ToneAmplitude = 0.5;  // -6 dBFS

inline std::vector<float> Tone(std::size_t samples) {
  std::vector<float> tone(samples);
  for (std::size_t i = 0; i < samples; ++i) {
    tone[i] = static_cast<float>(ToneAmplitude * std::sin(2.0 * M_PI * ToneHz * double(i) / Rate));
  }
  return tone;
}

// The signal above a frequency: four second-order high-pass sections with the Butterworth
// pole angles of order 8.
inline std::vector<double> Above(const std::vector<float>& signal, double hz) {
  std::vector<double> x(signal.begin(), signal.end());
  const double w = 2.0 * M_PI * hz / Rate;
  for (int k = 1; k <= 4; ++k) {
    const double q = 1.0 / (2.0 * std::cos(M_PI * (2 * k - 1) / 16.0));
    const double alpha = std::sin(w) / (2.0 * q), c = std::cos(w), a0 = 1.0 + alpha;
    const double b0 = (1.0 + c) / 2.0 / a0, b1 = -(1.0 + c) / a0, b2 = b0;
    const double a1 = -2.0 * c / a0, a2 = (1.0 - alpha) / a0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (double& v : x) {
      const double y = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
      x2 = x1;
      x1 = v;
      y2 = y1;
      y1 = y;
      v = y;
    }
  }
  return x;
}

inline std::vector<double> AboveFourKilohertz(const std::vector<float>& signal) {
  return Above(signal, 4000.0);
}

// Peak of the content above 4 kHz over [from, to), in dBFS (-400 for none at all).
inline double PeakDb(const std::vector<double>& high, std::size_t from, std::size_t to) {
  double peak = 0.0;
  for (std::size_t i = from; i < std::min(to, high.size()); ++i)
    peak = std::max(peak, std::fabs(high[i]));
  return peak > 0.0 ? 20.0 * std::log10(peak) : -400.0;
}

}  // namespace click
