#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
#if defined(__SSE2__)
      // The same products and sums as the loop below, two lanes to a register.
      static_assert(Lanes == 4);
      {
        const __m128d depth = _mm_set1_pd(depth_);
        const __m128d turnCos = _mm_set1_pd(laneCos_[Lanes]),
                      turnSin = _mm_set1_pd(laneSin_[Lanes]);
        __m128d re01 = _mm_loadu_pd(re), re23 = _mm_loadu_pd(re + 2);
        __m128d im01 = _mm_loadu_pd(im), im23 = _mm_loadu_pd(im + 2);
        for (; j + Lanes <= n; j += Lanes) {
          _mm_storeu_pd(out + i + j, _mm_mul_pd(depth, im01));
          _mm_storeu_pd(out + i + j + 2, _mm_mul_pd(depth, im23));
          const __m128d next01 = _mm_sub_pd(_mm_mul_pd(re01, turnCos), _mm_mul_pd(im01, turnSin));
          const __m128d next23 = _mm_sub_pd(_mm_mul_pd(re23, turnCos), _mm_mul_pd(im23, turnSin));
          im01 = _mm_add_pd(_mm_mul_pd(re01, turnSin), _mm_mul_pd(im01, turnCos));
          im23 = _mm_add_pd(_mm_mul_pd(re23, turnSin), _mm_mul_pd(im23, turnCos));
          re01 = next01;
          re23 = next23;
        }
        _mm_storeu_pd(re, re01);
        _mm_storeu_pd(re + 2, re23);
        _mm_storeu_pd(im, im01);
        _mm_storeu_pd(im + 2, im23);
      }
#endif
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
