#pragma once

// The bank's filter loop, written once for any lane width: V is double (one channel) or a
// GCC vector of W doubles (W channels side by side). Every lane does what the module's
// serial cascade does for one sample of its channel, operation for operation: the feedback
// step, each section left to right, the mix, the gain. Internal linkage throughout, so that
// a file built for another instruction set keeps its own copy.

#include <cstdint>
#include <cstring>
#include <utility>

#include "../SectionTypes.h"

namespace {
namespace channel_lanes {

template <typename V>
constexpr int32_t Width = sizeof(V) / sizeof(double);

template <typename V>
inline V Load(const double* from) {
  V v;
  std::memcpy(&v, from, sizeof v);
  return v;
}

template <typename V>
inline void Store(double* to, V v) {
  std::memcpy(to, &v, sizeof v);
}

template <typename V>
inline V Splat(double value) {
  if constexpr (Width<V> == 1) {
    return value;
  } else {
    return V{} + value;
  }
}

// How the gain stage scales a mixed output: not at all (a factor of 1), to +0 (a factor of
// 0), by one factor for the block, or by a factor per frame.
enum class GainMode { None, Zero, Fixed, PerFrame };

// One run of the loop over a stretch of frames for a group of channels.
struct LaneJob {
  const double* in;  // frame 0, the group's first channel
  double* out;
  std::ptrdiff_t stride;  // doubles from one frame to the next
  int32_t frames;
  int32_t vectors;  // vectors of the group's width side by side
  // The histories: section k's x1 of the group's channel j at x1[k * stateStride + j].
  double* x1;
  double* x2;
  double* y1;
  double* y2;
  double* last;  // the last section's output, per channel
  std::ptrdiff_t stateStride;
  const SectionTaps* taps;  // one row for every frame, without rows
  const TapRows* rows;      // a row per frame, frame s at rows->At(s, k)
  double feedback;
  double mix;
  double mixNorm;  // 1 + mix
  GainMode gain;
  double gainFactor;         // GainMode::Fixed
  const double* gainFrames;  // GainMode::PerFrame, one factor per frame
};

template <int K, typename Body>
inline void ForEachSection(Body&& body) {
  [&]<int... k>(std::integer_sequence<int, k...>) {
    (body(std::integral_constant<int, k>{}), ...);
  }
  (std::make_integer_sequence<int, K>{});
}

// J vectors of channels (from vector `first` on) through K sections, their chains
// interleaved within each frame so that they overlap.
template <typename V, int K, int J, bool PerFrame>
void RunVectors(const LaneJob& job, int32_t first) {
  constexpr int32_t W = Width<V>;
  const std::ptrdiff_t ss = job.stateStride;
  V x1[K][J], x2[K][J], y1[K][J], y2[K][J], last[J];
  for (int j = 0; j < J; ++j) {
    const int32_t c = (first + j) * W;
    for (int k = 0; k < K; ++k) {
      x1[k][j] = Load<V>(job.x1 + k * ss + c);
      x2[k][j] = Load<V>(job.x2 + k * ss + c);
      y1[k][j] = Load<V>(job.y1 + k * ss + c);
      y2[k][j] = Load<V>(job.y2 + k * ss + c);
    }
    last[j] = Load<V>(job.last + c);
  }
  V b0[K], b1[K], b2[K], a1[K], a2[K];
  const auto tapsOf = [&](int32_t s) {
    for (int k = 0; k < K; ++k) {
      const SectionTaps t = PerFrame ? job.rows->At(s, k) : job.taps[k];
      b0[k] = Splat<V>(t.b0);
      b1[k] = Splat<V>(t.b1);
      b2[k] = Splat<V>(t.b2);
      a1[k] = Splat<V>(t.a1);
      a2[k] = Splat<V>(t.a2);
    }
  };
  if constexpr (!PerFrame) tapsOf(0);
  const V feedback = Splat<V>(job.feedback);
  const V mix = Splat<V>(job.mix);
  const V norm = Splat<V>(job.mixNorm);
  const V fixedGain = Splat<V>(job.gainFactor);
  const double* const in = job.in + first * W;
  double* const out = job.out + first * W;
  const std::ptrdiff_t stride = job.stride;
  const GainMode gainMode = job.gain;
  for (int32_t s = 0; s < job.frames; ++s) {
    if constexpr (PerFrame) tapsOf(s);
    V gain = fixedGain;
    if (gainMode == GainMode::PerFrame) gain = Splat<V>(job.gainFrames[s]);
    for (int j = 0; j < J; ++j) {
      const V u = Load<V>(in + s * stride + j * W) + feedback * last[j];
      V signal = u;
      ForEachSection<K>([&](auto k) {
        const V y = b0[k] * signal + b1[k] * x1[k][j] + b2[k] * x2[k][j] - a1[k] * y1[k][j] -
                    a2[k] * y2[k][j];
        x2[k][j] = x1[k][j];
        x1[k][j] = signal;
        y2[k][j] = y1[k][j];
        y1[k][j] = y;
        signal = y;
      });
      last[j] = signal;
      V o = (signal + mix * u) / norm;
      // The operands in the gain stage's order: sample times the block's factor, the
      // frame's factor times the sample.
      if (gainMode == GainMode::Zero) {
        o = Splat<V>(0.0);
      } else if (gainMode == GainMode::Fixed) {
        o = o * gain;
      } else if (gainMode == GainMode::PerFrame) {
        o = gain * o;
      }
      Store(out + s * stride + j * W, o);
    }
  }
  for (int j = 0; j < J; ++j) {
    const int32_t c = (first + j) * W;
    for (int k = 0; k < K; ++k) {
      Store(job.x1 + k * ss + c, x1[k][j]);
      Store(job.x2 + k * ss + c, x2[k][j]);
      Store(job.y1 + k * ss + c, y1[k][j]);
      Store(job.y2 + k * ss + c, y2[k][j]);
    }
    Store(job.last + c, last[j]);
  }
}

template <typename V, int K, bool PerFrame>
void RunSections(const LaneJob& job) {
  for (int32_t v = 0; v < job.vectors; ++v) RunVectors<V, K, 1, PerFrame>(job, v);
}

// The loop for job.vectors vectors of V's width, job.taps or job.rows, 1 to MaxSections
// sections.
template <typename V>
void Run(const LaneJob& job, int32_t sections) {
  const auto run = [&]<int K>() {
    if (job.rows != nullptr) {
      RunSections<V, K, true>(job);
    } else {
      RunSections<V, K, false>(job);
    }
  };
  switch (sections) {
    case 1:
      run.template operator()<1>();
      break;
    case 2:
      run.template operator()<2>();
      break;
    case 3:
      run.template operator()<3>();
      break;
    case 4:
      run.template operator()<4>();
      break;
    default:
      run.template operator()<5>();
      break;
  }
}

}  // namespace channel_lanes
}  // namespace
