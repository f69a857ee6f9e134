#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "ModulationSource.h"

namespace cli {

enum class Shape { Sine, Triangle, Saw, Square };

// A control signal of hz cycles a second at rate: depth times the shape's -1 ... 1, each
// sample's phase taken from its index.
class Oscillator : public ModulationSource {
 public:
  Oscillator(double hz, Shape shape, double depth, int32_t rate)
      : step_(hz / rate), shape_(shape), depth_(depth) {}

  void Read(double* out, std::size_t count) override {
    if (shape_ == Shape::Sine) {
      ReadSine(out, count);
      return;
    }
    for (std::size_t i = 0; i < count; ++i, ++position_) {
      // The phase from the sample index, so that no error builds up over a long file.
      const double phase = Fraction(static_cast<double>(position_) * step_);
      double value = 0.0;
      switch (shape_) {
        case Shape::Triangle:
          value = phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase;
          break;
        case Shape::Saw:
          value = 2.0 * phase - 1.0;
          break;
        case Shape::Square:
          value = phase < 0.5 ? 1.0 : -1.0;
          break;
        case Shape::Sine:
          break;
      }
      out[i] = depth_ * value;
    }
  }
  double Reach() const override { return depth_; }
  bool Regular() const override { return true; }

 private:
  // The fractional part of x >= 0: what fmod(x, 1.0) gives, exactly, at a fraction of its
  // cost.
  static double Fraction(double x) { return x - std::floor(x); }

  // One sine and one cosine per stretch of samples: each stretch starts from the phase of
  // its first sample's index and goes on by rotations, whose rounding (some 1e-16 a step)
  // stays below 1e-13 over a stretch and never builds up beyond it. Lanes phasors a sample
  // apart each turn by Lanes steps at a time: independent products, which the processor
  // overlaps, where one phasor turning a step a sample waits on each product in turn.
  void ReadSine(double* out, std::size_t count) {
    constexpr std::size_t Stretch = 1024, Lanes = 4;
    for (std::size_t i = 0; i < count;) {
      const double phase =
          2.0 * std::numbers::pi * Fraction(static_cast<double>(position_) * step_);
      const double startRe = std::cos(phase), startIm = std::sin(phase);
      const std::size_t n = std::min(Stretch, count - i);
      double re[Lanes], im[Lanes];
      for (std::size_t k = 0; k < Lanes; ++k) {
        re[k] = startRe * laneCos_[k] - startIm * laneSin_[k];
        im[k] = startRe * laneSin_[k] + startIm * laneCos_[k];
      }
      std::size_t j = 0;
      for (; j + Lanes <= n; j += Lanes) {
        for (std::size_t k = 0; k < Lanes; ++k) {
          out[i + j + k] = depth_ * im[k];
          const double next = re[k] * laneCos_[Lanes] - im[k] * laneSin_[Lanes];
          im[k] = re[k] * laneSin_[Lanes] + im[k] * laneCos_[Lanes];
          re[k] = next;
        }
      }
      for (std::size_t k = 0; j < n; ++j, ++k) out[i + j] = depth_ * im[k];
      i += n;
      position_ += n;
    }
  }

  // The turns of 0 to 4 steps, for ReadSine.
  static constexpr std::size_t Turns = 5;
  static std::array<double, Turns> TurnCos(double step) {
    std::array<double, Turns> turns{};
    for (std::size_t k = 0; k < Turns; ++k) turns[k] = std::cos(2.0 * std::numbers::pi * step * k);
    return turns;
  }
  static std::array<double, Turns> TurnSin(double step) {
    std::array<double, Turns> turns{};
    for (std::size_t k = 0; k < Turns; ++k) turns[k] = std::sin(2.0 * std::numbers::pi * step * k);
    return turns;
  }

  double step_;
  std::array<double, Turns> laneCos_ = TurnCos(step_), laneSin_ = TurnSin(step_);
  Shape shape_;
  double depth_;
  uint64_t position_ = 0;
};

}  // namespace cli
