#pragma once

#include <cmath>
#include <cstdint>

// A control's glide: the value the module hears moves to a new target through two one-pole
// smoothers in a row, a critically damped second-order path. Its value and its slope are
// continuous whatever the host does (a step, or a new target every block of a sweep), so a
// change puts nothing into the sound above the few tens of hertz the glide moves at. The
// bridge hands the module the glide through its per-sample modulation pins, which design
// the filter for every sample's value exactly; once the glide has arrived the pin is let go
// and the value is the plain setting again.
//
// Values are in the unit the glide runs in: the logarithm of the cutoff or Q (equal steps
// in pitch), or decibels for the gain.
namespace bridge {

class Glide {
 public:
  // A glide with time constant `seconds` for each smoother at `rate` samples a second.
  void SetTime(double seconds, double rate) { step_ = 1.0 - std::exp(-1.0 / (seconds * rate)); }
  // Straight to the value: nothing moves.
  void Jump(double value) {
    first_ = second_ = target_ = value;
    moving_ = false;
  }
  void Toward(double target) {
    if (target == target_) return;
    target_ = target;
    moving_ = true;
  }
  bool Moving() const { return moving_; }
  double Target() const { return target_; }

  // The value for the next sample. Within `Arrived` of the target in both smoothers, the
  // glide is over and sits on the target.
  double Next() {
    if (!moving_) return target_;
    first_ += step_ * (target_ - first_);
    second_ += step_ * (first_ - second_);
    if (std::fabs(first_ - target_) <= Arrived && std::fabs(second_ - target_) <= Arrived) {
      Jump(target_);
    }
    return second_;
  }

  // A millionth in the logarithm: a cutoff 0.0001 % off, a gain 10^-6 dB.
  static constexpr double Arrived = 1e-6;

 private:
  double first_ = 0.0, second_ = 0.0, target_ = 0.0;
  double step_ = 1.0;
  bool moving_ = false;
};

}  // namespace bridge
