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

// Eight lanes as two vectors of four, for AVX2: the same operations lane by lane.
template <typename H>
struct Pair {
  H low, high;
};

#define BRIMVALE_PAIR_OPERATOR(op)                                          \
  template <typename H>                                                     \
  [[gnu::always_inline]] inline Pair<H> operator op(Pair<H> x, Pair<H> y) { \
    return {x.low op y.low, x.high op y.high};                              \
  }
BRIMVALE_PAIR_OPERATOR(+)
BRIMVALE_PAIR_OPERATOR(-)
BRIMVALE_PAIR_OPERATOR(*)
BRIMVALE_PAIR_OPERATOR(/)
#undef BRIMVALE_PAIR_OPERATOR

template <typename V>
struct Memory {
  [[gnu::always_inline]] static V Load(const double* from) {
    V v;
    __builtin_memcpy(&v, from, sizeof v);
    return v;
  }
  [[gnu::always_inline]] static void Store(double* to, V v) { __builtin_memcpy(to, &v, sizeof v); }
};
// Half by half, so that each half stays a register.
template <typename H>
struct Memory<Pair<H>> {
  [[gnu::always_inline]] static Pair<H> Load(const double* from) {
    return {Memory<H>::Load(from), Memory<H>::Load(from + Width<H>)};
  }
  [[gnu::always_inline]] static void Store(double* to, Pair<H> v) {
    Memory<H>::Store(to, v.low);
    Memory<H>::Store(to + Width<H>, v.high);
  }
};

template <typename V>
[[gnu::always_inline]] inline V Load(const double* from) {
  return Memory<V>::Load(from);
}

template <typename V>
[[gnu::always_inline]] inline void Store(double* to, V v) {
  Memory<V>::Store(to, v);
}

template <typename V>
struct SplatOf {
  [[gnu::always_inline]] static V Of(double value) {
    // Lane by lane: V{} + value would turn -0.0 into +0.0.
    if constexpr (Width<V> == 1) {
      return value;
    } else {
      V v;
      for (int32_t i = 0; i < Width<V>; ++i) v[i] = value;
      return v;
    }
  }
};
template <typename H>
struct SplatOf<Pair<H>> {
  [[gnu::always_inline]] static Pair<H> Of(double value) {
    const H half = SplatOf<H>::Of(value);
    return {half, half};
  }
};

template <typename V>
[[gnu::always_inline]] inline V Splat(double value) {
  return SplatOf<V>::Of(value);
}

// body(0), body(1) ... body(N - 1), each index a constant: arrays indexed so stay in
// registers (a loop over them would keep them in memory).
template <int N, typename Body>
[[gnu::always_inline]] inline void Unroll(Body&& body) {
  [&]<int... k>(std::integer_sequence<int, k...>) __attribute__((always_inline)) {
    (body(std::integral_constant<int, k>{}), ...);
  }
  (std::make_integer_sequence<int, N>{});
}

// What a run does beside the sections: taps per frame or fixed, the division by 1 + mix
// (left out when that is exactly 1: x / 1 is x for every result of an operation), and the
// gain stage's product.
struct Variant {
  bool perFrame;
  bool divide;
  bool scaled;
};

// The histories of J vectors of channels through K sections, in registers. Section k's
// last two inputs are section k - 1's last two outputs (the bank keeps its histories so,
// and so does every pass), so only the first section keeps its inputs.
template <typename V, int K, int J>
struct LaneState {
  V x1[J], x2[J], y1[K][J], y2[K][J], last[J];
};

// The vector type of one register: a Pair's half, or V itself.
template <typename V>
struct RegisterOf {
  using Type = V;
};
template <typename H>
struct RegisterOf<Pair<H>> {
  using Type = H;
};

// Whether any of the doubles of `frames` frames of `lanes` channels is -0.0, by their
// bits, read R (a register's vector, or double) at a time.
// The bits of W doubles (the attribute cannot take a size that depends on a template).
template <int32_t W>
struct BitsOf;
template <>
struct BitsOf<1> {
  using Type = uint64_t;
};
template <>
struct BitsOf<2> {
  using Type = uint64_t __attribute__((vector_size(16)));
};
template <>
struct BitsOf<4> {
  using Type = uint64_t __attribute__((vector_size(32)));
};
template <>
struct BitsOf<8> {
  using Type = uint64_t __attribute__((vector_size(64)));
};

// Whether any of the doubles of `frames` frames of Lanes channels is -0.0, by its bits, R
// (a register's vector, or double) at a time.
template <typename R, int32_t Lanes>
[[gnu::always_inline]] inline bool AnyNegativeZero(const double* in, std::ptrdiff_t stride,
                                                   int32_t frames) {
  constexpr int32_t RW = Width<R>;
  constexpr int32_t Registers = Lanes / RW;  // of a frame
  using U = typename BitsOf<RW>::Type;
  U sign;
  if constexpr (RW == 1) {
    sign = uint64_t{1} << 63;
  } else {
    for (int32_t lane = 0; lane < RW; ++lane) sign[lane] = uint64_t{1} << 63;
  }
  // One for each register of a frame, so that the steps overlap.
  U found[Registers] = {};
  for (int32_t s = 0; s < frames; ++s) {
    Unroll<Registers>([&](auto i) {
      U bits;
      __builtin_memcpy(&bits, in + s * stride + i * RW, sizeof bits);
      found[i] |= (U)(bits == sign);
    });
  }
  Unroll<Registers>([&](auto i) {
    if constexpr (i > 0) found[0] |= found[i];
  });
  uint64_t flags[RW];
  __builtin_memcpy(flags, &found[0], sizeof flags);
  uint64_t any = 0;
  for (int32_t lane = 0; lane < RW; ++lane) any |= flags[lane];
  return any != 0;
}

template <typename V, int J>
[[gnu::always_inline]] inline bool AllFinite(const V (&values)[J]) {
  bool finite = true;
  for (const V& v : values) {
    double lanes[Width<V>];
    Store(lanes, v);
    for (double x : lanes) finite &= x - x == 0.0;
  }
  return finite;
}

// One pass of the loop over the job's frames for J vectors of channels from `in` to `out`
// (frames `outStride` doubles apart). FeedForward takes each frame's input as the cascade's
// input, which is what the feedback step gives when feedback is 0, the previous output is
// finite and the input is not -0.0 (Settled tells afterwards whether that held).
template <typename V, int K, int J, Variant X, bool FeedForward>
[[gnu::always_inline]] inline void Pass(const ChannelLaneJob& job, LaneState<V, K, J>& st,
                                        const double* in, double* out, std::ptrdiff_t outStride) {
  constexpr int32_t W = Width<V>;
  const TapRows* const rows = job.rows;
  const double* const tapLanes = job.tapLanes;
  const V feedback = Splat<V>(job.feedback);
  const V mix = Splat<V>(job.mix);
  const V norm = Splat<V>(job.mixNorm);
  // The block's factor, or one per frame: gains[s * gainStep].
  const double fixedGain = job.gainFactor;
  const double* const gains = job.gain == ChannelGain::PerFrame ? job.gainFrames : &fixedGain;
  const std::ptrdiff_t gainStep = job.gain == ChannelGain::PerFrame ? 1 : 0;
  const std::ptrdiff_t stride = job.stride;
  const int32_t frames = job.frames;
  for (int32_t s = 0; s < frames; ++s) {
    const double* const frameIn = in + s * stride;
    double* const frameOut = out + s * outStride;
    V u[J], signal[J], x1[J], x2[J];
    Unroll<J>([&](auto j) {
      if constexpr (FeedForward) {
        u[j] = Load<V>(frameIn + j * W);
      } else {
        u[j] = Load<V>(frameIn + j * W) + feedback * st.last[j];
      }
      signal[j] = u[j];
      x1[j] = st.x1[j];
      x2[j] = st.x2[j];
      st.x2[j] = st.x1[j];
      st.x1[j] = u[j];
    });
    Unroll<K>([&](auto k) {
      // Broadcast from memory, or whole vectors read from memory (which the compiler
      // cannot keep in registers, the outputs' stores being doubles too).
      V b0, b1, b2, a1, a2;
      if constexpr (X.perFrame) {
        b0 = Splat<V>(rows->b0[k][s]);
        b1 = Splat<V>(rows->b1[k][s]);
        b2 = Splat<V>(rows->b2[k][s]);
        a1 = Splat<V>(rows->a1[k][s]);
        a2 = Splat<V>(rows->a2[k][s]);
      } else {
        const double* const t = tapLanes + k * 5 * MaxLaneWidth;
        b0 = Load<V>(t);
        b1 = Load<V>(t + MaxLaneWidth);
        b2 = Load<V>(t + 2 * MaxLaneWidth);
        a1 = Load<V>(t + 3 * MaxLaneWidth);
        a2 = Load<V>(t + 4 * MaxLaneWidth);
      }
      Unroll<J>([&](auto j) {
        const V y1 = st.y1[k][j], y2 = st.y2[k][j];
        const V y = b0 * signal[j] + b1 * x1[j] + b2 * x2[j] - a1 * y1 - a2 * y2;
        // The next section's inputs before this frame: this one's outputs before it.
        x1[j] = y1;
        x2[j] = y2;
        st.y2[k][j] = y1;
        st.y1[k][j] = y;
        signal[j] = y;
      });
    });
    Unroll<J>([&](auto j) {
      st.last[j] = signal[j];
      V o = signal[j] + mix * u[j];
      if constexpr (X.divide) o = o / norm;
      if constexpr (X.scaled) o = Splat<V>(gains[s * gainStep]) * o;
      Store(frameOut + j * W, o);
    });
  }
}

// J vectors of channels (from vector `first` on) through K sections, their chains
// interleaved within each frame so that they overlap. Without feedback the frames' chains
// overlap too (each frame's cascade input is its input): a stretch with a -0.0 input, or in
// which an output turns out NaN or infinite (from then on the feedback step's 0 times that
// output is NaN), is done again the step-by-step way from where it began.
template <typename V, int K, int J, Variant X>
void RunVectors(const ChannelLaneJob& job, int32_t first) {
  constexpr int32_t W = Width<V>;
  const std::ptrdiff_t ss = job.stateStride;
  LaneState<V, K, J> st;
  Unroll<J>([&](auto j) {
    const std::ptrdiff_t c = static_cast<std::ptrdiff_t>(first + j) * W;
    st.x1[j] = Load<V>(job.x1 + c);
    st.x2[j] = Load<V>(job.x2 + c);
    Unroll<K>([&](auto k) {
      st.y1[k][j] = Load<V>(job.y1 + k * ss + c);
      st.y2[k][j] = Load<V>(job.y2 + k * ss + c);
    });
    st.last[j] = Load<V>(job.last + c);
  });
  const double* const in = job.in + static_cast<std::ptrdiff_t>(first) * W;
  double* const out = job.out + static_cast<std::ptrdiff_t>(first) * W;
  const std::ptrdiff_t stride = job.stride;
  const int32_t frames = job.frames;
  // Without feedback, from a finite last output, with no input -0.0. The last section's
  // output, once NaN or infinite, stays so to the end of the stretch (a1 times it is NaN
  // or infinite whatever a1 is, 0 included), so a finite one at the end shows that every
  // frame's feedback step would have given its input as it is.
  bool done = false;
  using R = typename RegisterOf<V>::Type;
  if (job.feedback == 0.0 && frames <= MaxLaneFrames && AllFinite(st.last) &&
      !AnyNegativeZero<R, J * W>(in, stride, frames)) {
    const LaneState<V, K, J> before = st;
    if (out != in) {
      Pass<V, K, J, X, true>(job, st, in, out, stride);
      done = AllFinite(st.last);
    } else {
      // The outputs wait in the job's scratch frames, so that the input stays for a pass
      // again.
      double* const outputs = job.scratch + static_cast<std::ptrdiff_t>(first) * W;
      Pass<V, K, J, X, true>(job, st, in, outputs, stride);
      done = AllFinite(st.last);
      for (int32_t s = 0; done && s < frames; ++s) {
        Unroll<J>([&](auto j) {
          Store(out + s * stride + j * W, Load<V>(outputs + s * stride + j * W));
        });
      }
    }
    if (!done) st = before;
  }
  if (!done) Pass<V, K, J, X, false>(job, st, in, out, stride);
  Unroll<J>([&](auto j) {
    const std::ptrdiff_t c = static_cast<std::ptrdiff_t>(first + j) * W;
    Store(job.x1 + c, st.x1[j]);
    Store(job.x2 + c, st.x2[j]);
    Unroll<K>([&](auto k) {
      if constexpr (k > 0) {
        Store(job.x1 + k * ss + c, st.y1[k - 1][j]);
        Store(job.x2 + k * ss + c, st.y2[k - 1][j]);
      }
      Store(job.y1 + k * ss + c, st.y1[k][j]);
      Store(job.y2 + k * ss + c, st.y2[k][j]);
    });
    Store(job.last + c, st.last[j]);
  });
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
  constexpr int registers = sizeof(V) / sizeof(typename RegisterOf<V>::Type);
  return K <= 2 && registers == 1 ? 2 : 1;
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
