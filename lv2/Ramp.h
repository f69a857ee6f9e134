#pragma once

#include <cmath>
#include <cstdint>

// A gain that moves from where it is to a target along a raised cosine over a fixed number
// of samples. The raised cosine has no corner at either end, so the spectrum of a fade
// falls off fast away from the signal it fades (a straight ramp spreads a tone far wider).
namespace bridge {

class Ramp {
 public:
  explicit Ramp(float value = 0.0f) : from_(value), to_(value) {}

  // Starts moving from the present value; a ramp already heading there goes on.
  void MoveTo(float target, uint32_t samples) {
    if (target == to_) return;
    from_ = Value();
    to_ = target;
    length_ = samples;
    position_ = 0;
    if (samples == 0) from_ = target;
  }
  void Jump(float value) {
    from_ = to_ = value;
    position_ = length_ = 0;
  }
  bool Moving() const { return position_ < length_; }
  float Target() const { return to_; }
  float Value() const {
    if (!Moving()) return to_;
    const double phase = double(position_) / double(length_);
    const double shape = 0.5 - 0.5 * std::cos(3.14159265358979323846 * phase);
    return static_cast<float>(from_ + (to_ - from_) * shape);
  }
  // The value for this sample, then on to the next.
  float Next() {
    const float value = Value();
    if (Moving()) ++position_;
    return value;
  }

 private:
  float from_, to_;
  uint32_t position_ = 0, length_ = 0;
};

}  // namespace bridge
