#pragma once

// The bank's filter loop, written once for any lane width: V is double (one channel) or a
// GCC vector of W doubles (W neighbouring channels of a frame). Every lane does what the
// module's serial cascade does for one sample of its channel, operation for operation: the
// feedback step, each section left to right, the mix, the gain. ChannelBank.cpp and
// ChannelLanesSse2.cpp instantiate it for the baseline, ChannelLanesAvx2.cpp and
// ChannelLanesAvx512.cpp for their instruction sets.
//
// Internal linkage throughout, and no call of an inline function of another header: a
// file built for another instruction set must keep its own copy of everything it runs, so
// that the linker cannot hand its code to a baseline caller.

#include <cstdint>
#include <cstring>
#include <utility>

#include "ChannelLaneJob.h"

namespace {
namespace channel_lanes {

template <typename V>
constexpr int32_t Width = sizeof(V) / sizeof(double);

template <typename V>
inline V Load(const double* from) {
  V v;
  __builtin_memcpy(&v, from, sizeof v);
  return v;
}

template <typename V>
inline void Store(double* to, V v) {
  __builtin_memcpy(to, &v, sizeof v);
}

template <typename V>
inline V Splat(double value) {
  if constexpr (Width<V> == 1) {
    return value;
  } else {
    return V{} + value;
  }
}

template <int K, typename Body>
inline void ForEachSection(Body&& body) {
  [&]<int... k>(std::integer_sequence<int, k...>) {
    (body(std::integral_constant<int, k>{}), ...);
  }
  (std::make_integer_sequence<int, K>{});
}

// What a run does beside the sections: taps per frame or fixed, the division by 1 + mix
// (left out when that is exactly 1: x / 1 is x for every result of an operation), and the
// gain stage's product.
struct Variant {
  bool perFrame;
  bool divide;
  bool scaled;
};

// J vectors of channels (from vector `first` on) through K sections, their chains
// interleaved within each frame so that they overlap.
template <typename V, int K, int J, Variant X>
void RunVectors(const ChannelLaneJob& job, int32_t first) {
  constexpr int32_t W = Width<V>;
  const std::ptrdiff_t ss = job.stateStride;
  V x1[K][J], x2[K][J], y1[K][J], y2[K][J], last[J];
  for (int j = 0; j < J; ++j) {
    const std::ptrdiff_t c = static_cast<std::ptrdiff_t>(first + j) * W;
    for (int k = 0; k < K; ++k) {
      x1[k][j] = Load<V>(job.x1 + k * ss + c);
      x2[k][j] = Load<V>(job.x2 + k * ss + c);
      y1[k][j] = Load<V>(job.y1 + k * ss + c);
      y2[k][j] = Load<V>(job.y2 + k * ss + c);
    }
    last[j] = Load<V>(job.last + c);
  }
  V b0[K], b1[K], b2[K], a1[K], a2[K];
  if constexpr (!X.perFrame) {
    for (int k = 0; k < K; ++k) {
      b0[k] = Splat<V>(job.taps[k].b0);
      b1[k] = Splat<V>(job.taps[k].b1);
      b2[k] = Splat<V>(job.taps[k].b2);
      a1[k] = Splat<V>(job.taps[k].a1);
      a2[k] = Splat<V>(job.taps[k].a2);
    }
  }
  const TapRows* const rows = job.rows;
  const V feedback = Splat<V>(job.feedback);
  const V mix = Splat<V>(job.mix);
  const V norm = Splat<V>(job.mixNorm);
  // The block's factor, or one per frame: gainFrames[s * gainStep].
  const double fixedGain = job.gainFactor;
  const double* const gains = job.gain == ChannelGain::PerFrame ? job.gainFrames : &fixedGain;
  const std::ptrdiff_t gainStep = job.gain == ChannelGain::PerFrame ? 1 : 0;
  const double* const in = job.in + static_cast<std::ptrdiff_t>(first) * W;
  double* const out = job.out + static_cast<std::ptrdiff_t>(first) * W;
  const std::ptrdiff_t stride = job.stride;
  const int32_t frames = job.frames;
  for (int32_t s = 0; s < frames; ++s) {
    if constexpr (X.perFrame) {
      for (int k = 0; k < K; ++k) {
        b0[k] = Splat<V>(rows->b0[k][s]);
        b1[k] = Splat<V>(rows->b1[k][s]);
        b2[k] = Splat<V>(rows->b2[k][s]);
        a1[k] = Splat<V>(rows->a1[k][s]);
        a2[k] = Splat<V>(rows->a2[k][s]);
      }
    }
    const double* const frameIn = in + s * stride;
    double* const frameOut = out + s * stride;
    V u[J], signal[J];
    for (int j = 0; j < J; ++j) {
      u[j] = Load<V>(frameIn + j * W) + feedback * last[j];
      signal[j] = u[j];
    }
    ForEachSection<K>([&](auto k) {
      for (int j = 0; j < J; ++j) {
        const V y = b0[k] * signal[j] + b1[k] * x1[k][j] + b2[k] * x2[k][j] - a1[k] * y1[k][j] -
                    a2[k] * y2[k][j];
        x2[k][j] = x1[k][j];
        x1[k][j] = signal[j];
        y2[k][j] = y1[k][j];
        y1[k][j] = y;
        signal[j] = y;
      }
    });
    for (int j = 0; j < J; ++j) {
      last[j] = signal[j];
      V o = signal[j] + mix * u[j];
      if constexpr (X.divide) o = o / norm;
      if constexpr (X.scaled) o = Splat<V>(gains[s * gainStep]) * o;
      Store(frameOut + j * W, o);
    }
  }
  for (int j = 0; j < J; ++j) {
    const std::ptrdiff_t c = static_cast<std::ptrdiff_t>(first + j) * W;
    for (int k = 0; k < K; ++k) {
      Store(job.x1 + k * ss + c, x1[k][j]);
      Store(job.x2 + k * ss + c, x2[k][j]);
      Store(job.y1 + k * ss + c, y1[k][j]);
      Store(job.y2 + k * ss + c, y2[k][j]);
    }
    Store(job.last + c, last[j]);
  }
}

// The vectors J at a time, the rest one at a time.
template <typename V, int K, int J, Variant X>
void RunGroup(const ChannelLaneJob& job) {
  int32_t v = 0;
  if constexpr (J > 1) {
    for (; v + J <= job.vectors; v += J) RunVectors<V, K, J, X>(job, v);
  }
  for (; v < job.vectors; ++v) RunVectors<V, K, 1, X>(job, v);
}

// How many vectors of W lanes one frame loop carries for K sections: enough independent
// chains to keep the multipliers busy, few enough that the histories stay in registers.
template <typename V, int K>
constexpr int Interleave() {
  if constexpr (Width<V> == 1) {
    return K <= 2 ? 4 : 2;
  } else {
    return K <= 2 ? 2 : 1;
  }
}

template <typename V, int K, bool PerFrame, bool Divide>
void RunScaled(const ChannelLaneJob& job) {
  constexpr int J = Interleave<V, K>();
  if (job.gain == ChannelGain::None || job.gain == ChannelGain::Zero) {
    RunGroup<V, K, J, Variant{PerFrame, Divide, false}>(job);
  } else {
    RunGroup<V, K, J, Variant{PerFrame, Divide, true}>(job);
  }
}

template <typename V, int K>
void RunSections(const ChannelLaneJob& job) {
  const bool divide = job.mixNorm != 1.0;
  if (job.rows != nullptr) {
    divide ? RunScaled<V, K, true, true>(job) : RunScaled<V, K, true, false>(job);
  } else {
    divide ? RunScaled<V, K, false, true>(job) : RunScaled<V, K, false, false>(job);
  }
}

// The loop for job.vectors vectors of V's width. ChannelGain::Zero runs as None: the
// caller writes the zeros.
template <typename V>
void Run(const ChannelLaneJob& job) {
  switch (job.sections) {
    case 1:
      RunSections<V, 1>(job);
      break;
    case 2:
      RunSections<V, 2>(job);
      break;
    case 3:
      RunSections<V, 3>(job);
      break;
    case 4:
      RunSections<V, 4>(job);
      break;
    default:
      RunSections<V, 5>(job);
      break;
  }
}

}  // namespace channel_lanes
}  // namespace
