#pragma once

#include <algorithm>
#include <cmath>

#include "ModuleLink.h"
#include "host/HostCallback.h"

// How the glides of cutoff, Q and gain (Glide.h) reach the module: through the per-sample
// modulation pins their CV would use, in the pins' full scale over the settings' ranges.
namespace bridge {

// Cutoff, Q and gain (0, 1, 2, the module's control pins 1 to 3): their ports and ranges.
inline constexpr Port ModulatedPort[3] = {PortCutoff, PortQ, PortGain};
inline constexpr Port RangeMinimum[3] = {PortCutoffMin, PortQMin, PortGainMin};
inline constexpr Port RangeMaximum[3] = {PortCutoffMax, PortQMax, PortGainMax};

// Where a glide is to go for the settings, in its unit (the logarithm of cutoff and Q, the
// gain in dB), within its range; false when it cannot glide there through the pin: a range
// whose ends are not finite or not in order, or a value that is NaN (which the module
// refuses, so that the value in force stays).
inline bool GlideTarget(const Settings& s, int i, double& target) {
  const double low = s.value[RangeMinimum[i]], high = s.value[RangeMaximum[i]];
  const double value = s.value[ModulatedPort[i]];
  if (!(low < high) || !std::isfinite(low) || !std::isfinite(high) || std::isnan(value)) {
    return false;
  }
  const double held = std::clamp(value, low, high);
  target = i == 2 ? held : std::log(held);
  return true;
}

// GlideTarget() remembered for the settings it was last asked about: run() asks every block,
// and the settings seldom change (a logarithm a block saved). NaN never matches, so that a
// refused value is looked at afresh.
class GlideAim {
 public:
  bool Target(const Settings& s, int i, double& target) {
    const float now[3] = {s.value[RangeMinimum[i]], s.value[RangeMaximum[i]],
                          s.value[ModulatedPort[i]]};
    if (!std::equal(now, now + 3, asked_)) {
      std::copy_n(now, 3, asked_);
      glides_ = GlideTarget(s, i, target_);
    }
    target = target_;
    return glides_;
  }

 private:
  float asked_[3] = {NAN, NAN, NAN};  // range ends and value
  bool glides_ = false;
  double target_ = 0.0;
};

// The pin sample that gives `value` (in the glide's unit) with the settings' range: -full
// scale at the range's lower end, +full scale at its upper end, linearly in Hz, in Q and in
// the gain's amplitude. Rounded to a float, so that any host handing floats to the module
// can give it the same.
inline double PinSample(const Settings& s, int i, double value) {
  double low = s.value[RangeMinimum[i]], high = s.value[RangeMaximum[i]];
  if (i == 2) {
    low = std::pow(10.0, low / 20.0);
    high = std::pow(10.0, high / 20.0);
  }
  const double x = i == 2 ? std::pow(10.0, value / 20.0) : std::exp(value);
  return double(float((2.0 * (x - low) / (high - low) - 1.0) * FullScale16));
}

}  // namespace bridge
