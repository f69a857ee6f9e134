#pragma once

// The bank's filter loop, written once for any lane width: V is double (one channel) or a
// GCC vector of W doubles (W neighbouring channels of a frame). Every lane does what the
// module's serial cascade does for one sample of its channel, operation for operation: the
// feedback step, each section left to right, the mix, the gain. ChannelLanes.cpp
// instantiates it for the baseline (one lane, and two in SSE2), ChannelLanesAvx2.cpp and
// ChannelLanesAvx512.cpp for their instruction sets.
//
// Internal linkage throughout, here and in vector/Lanes.h, whose vector types and helpers
// it is written with: a file built for another instruction set must keep its own copy of
// everything it runs, so that the linker cannot hand its code to a baseline caller.

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "../../vector/Lanes.h"
#include "ChannelLaneJob.h"

namespace {
namespace channel_lanes {

// Eight lanes as two vectors of four, for AVX2: the same operations lane by lane, loaded,
// stored and filled half by half, so that each half stays a register.
template <typename H>
struct Pair {
  H low, high;

  [[gnu::always_inline]] static Pair Splat(double value) {
    const H half = ::Splat<H>(value);
    return {half, half};
  }
  [[gnu::always_inline]] static Pair Load(const double* from) {
    return {::Load<H>(from), ::Load<H>(from + Width<H>)};
  }
  [[gnu::always_inline]] static void Store(const Pair& v, double* to) {
    ::Store(v.low, to);
    ::Store(v.high, to + Width<H>);
  }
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

// One register's value times both halves: a tap or factor shared by every lane, held once.
template <typename H>
[[gnu::always_inline]] inline Pair<H> operator*(H c, Pair<H> v) {
  return {c * v.low, c * v.high};
}
template <typename H>
[[gnu::always_inline]] inline Pair<H> operator/(Pair<H> v, H c) {
  return {v.low / c, v.high / c};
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

// Whether any of the doubles of `frames` frames of Lanes channels is -0.0, R (a register's
// vector, or double) at a time. The bits are compared with -0.0's where the instruction set
// compares 64-bit integers; SSE2 does not, so for two lanes a zero of either sign keeps its
// bits through the mask of `== 0.0` (a comparison of doubles) and anything else gives none,
// and the sign bit of all of them OR-ed shows a -0.0.
template <typename R, int32_t Lanes>
[[gnu::always_inline]] inline bool AnyNegativeZero(const double* in, std::ptrdiff_t stride,
                                                   int32_t frames) {
  constexpr int32_t RW = Width<R>;
  constexpr int32_t Registers = Lanes / RW;  // of a frame
  constexpr bool byMask = RW == 2;
  using U = std::conditional_t<RW == 1, uint64_t, decltype(R{} == R{})>;
  constexpr uint64_t signBit = uint64_t{1} << 63;
  // One for each register of a frame, so that the steps overlap.
  U found[Registers] = {};
  for (int32_t s = 0; s < frames; ++s) {
    Unroll<Registers>([&](auto i) __attribute__((always_inline)) {
      const double* const at = in + s * stride + i * RW;
      U bits;
      __builtin_memcpy(&bits, at, sizeof bits);
      if constexpr (RW == 1) {
        found[i] |= bits == signBit;
      } else if constexpr (byMask) {
        found[i] |= (U)(Load<R>(at) == 0.0) & bits;
      } else {
        found[i] |= (U)(bits == signBit);
      }
    });
  }
  Unroll<Registers>([&](auto i) __attribute__((always_inline)) {
    if constexpr (i > 0) found[0] |= found[i];
  });
  uint64_t any;
  if constexpr (RW == 1) {
    any = found[0];
  } else {
    uint64_t flags[RW];
    __builtin_memcpy(flags, &found[0], sizeof flags);
    any = 0;
    for (int32_t lane = 0; lane < RW; ++lane) any |= flags[lane];
    if constexpr (byMask) any >>= 63;
  }
  return any != 0;
}

template <typename V, int J>
[[gnu::always_inline]] inline bool AllFinite(const V (&values)[J]) {
  bool finite = true;
  for (const V& v : values) {
    double lanes[Width<V>];
    Store(v, lanes);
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
  const LaneTapRows* const rows = job.rows;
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
      Store(o, frameOut + j * W);
    });
  }
}

// Whether the pass without feedback skews the sections (SkewedPass) for vectors of V: where
// it was measured faster, two lanes; wider vectors have chains enough side by side, and
// the skew's rows cost them more than it gains.
template <typename V>
constexpr bool Skewed() {
  return Width<V> == 2;
}

// How many frames each section runs behind the one before it in SkewedPass.
template <typename V, int K>
constexpr int Skew() {
  return 8;
}

// The rows of a SkewedPass: section k's outputs for the stretch's frames, after the two
// frames before it, Lanes doubles a frame.
template <int K, int Lanes>
struct SkewRows {
  double y[K][(MaxLaneFrames + 2) * Lanes];
};

// Pass<..., FeedForward = true> with the sections' chains overlapped across frames: section
// k works on frame t - k * D while section 0 works on frame t, so that one step of the loop
// holds K independent recurrences rather than one chain through the sections (which the
// processor could overlap only across as many frames as it can look ahead). Section k reads
// section k - 1's outputs from a row written D frames earlier. Every frame of every section
// goes through the same operations as in Pass, so the bits are Pass's.
template <typename V, int K, int J, Variant X>
[[gnu::always_inline]] inline void SkewedPass(const ChannelLaneJob& job, LaneState<V, K, J>& st,
                                              const double* in, double* out,
                                              std::ptrdiff_t outStride,
                                              SkewRows<K, J * Width<V>>& rows_) {
  constexpr int32_t W = Width<V>;
  constexpr int32_t L = J * W;
  constexpr int D = Skew<V, K>();
  const LaneTapRows* const rows = job.rows;
  const double* const tapLanes = job.tapLanes;
  // Taps and factors shared by every lane, one register each.
  using R = typename RegisterOf<V>::Type;
  const R mix = Splat<R>(job.mix);
  const R norm = Splat<R>(job.mixNorm);
  const double fixedGain = job.gainFactor;
  const double* const gains = job.gain == ChannelGain::PerFrame ? job.gainFrames : &fixedGain;
  const std::ptrdiff_t gainStep = job.gain == ChannelGain::PerFrame ? 1 : 0;
  const std::ptrdiff_t stride = job.stride;
  const int32_t frames = job.frames;
  // Section 0's inputs before the stretch, and every other section's (the outputs of the
  // one before it) at the head of its row.
  double head[2 * L];
  Unroll<J>([&](auto j) __attribute__((always_inline)) {
    Store(st.x2[j], head + j * W);
    Store(st.x1[j], head + L + j * W);
    Unroll<K>([&](auto k) __attribute__((always_inline)) {
      Store(st.y2[k][j], rows_.y[k] + j * W);
      Store(st.y1[k][j], rows_.y[k] + L + j * W);
    });
  });
  // Fixed taps held as values: read through tapLanes they would be read again after every
  // store to the rows, which the compiler cannot tell apart from them.
  R taps[K][5];
  if constexpr (!X.perFrame) {
    Unroll<K>([&](auto k) __attribute__((always_inline)) {
      for (int i = 0; i < 5; ++i) taps[k][i] = Load<R>(tapLanes + (k * 5 + i) * MaxLaneWidth);
    });
  }
  // Section k on frame s, its input and the two before it at x, x1 and x2.
  auto step = [&](auto k, int32_t s, const double* x, const double* x1, const double* x2)
      __attribute__((always_inline)) {
    R b0, b1, b2, a1, a2;
    if constexpr (X.perFrame) {
      b0 = Splat<R>(rows->b0[k][s]);
      b1 = Splat<R>(rows->b1[k][s]);
      b2 = Splat<R>(rows->b2[k][s]);
      a1 = Splat<R>(rows->a1[k][s]);
      a2 = Splat<R>(rows->a2[k][s]);
    } else {
      b0 = taps[k][0];
      b1 = taps[k][1];
      b2 = taps[k][2];
      a1 = taps[k][3];
      a2 = taps[k][4];
    }
    // The output before last is read back from the row: off the recurrence's chain, it
    // need not take a register.
    double* const row = rows_.y[k] + (s + 2) * L;
    Unroll<J>([&](auto j) __attribute__((always_inline)) {
      const V y1 = st.y1[k][j], y2 = Load<V>(row - 2 * L + j * W);
      const V y = b0 * Load<V>(x + j * W) + b1 * Load<V>(x1 + j * W) + b2 * Load<V>(x2 + j * W) -
                  a1 * y1 - a2 * y2;
      st.y1[k][j] = y;
      Store(y, row + j * W);
      if constexpr (k + 1 == K) {
        V o = y + mix * Load<V>(in + s * stride + j * W);
        if constexpr (X.divide) o = o / norm;
        if constexpr (X.scaled) o = Splat<R>(gains[s * gainStep]) * o;
        Store(o, out + s * outStride + j * W);
      }
    });
  };
  auto input = [&](int32_t s) __attribute__((always_inline))->const double* {
    return s >= 0 ? in + s * stride : head + (s + 2) * L;
  };
  // Section k on frame s, which may be one of the first two.
  auto edgeStep = [&](auto k, int32_t s) __attribute__((always_inline)) {
    if constexpr (k == 0) {
      step(k, s, input(s), input(s - 1), input(s - 2));
    } else {
      const double* const r = rows_.y[k - 1] + (s + 2) * L;
      step(k, s, r, r - L, r - 2 * L);
    }
  };
  auto fastStep = [&](auto k, int32_t s) __attribute__((always_inline)) {
    if constexpr (k == 0) {
      const double* const x = in + s * stride;
      step(k, s, x, x - stride, x - 2 * stride);
    } else {
      const double* const r = rows_.y[k - 1] + (s + 2) * L;
      step(k, s, r, r - L, r - 2 * L);
    }
  };
  const int32_t last = frames - 1 + (K - 1) * D;
  const int32_t steady = (K - 1) * D > 2 ? (K - 1) * D : 2;
  int32_t t = 0;
  for (; t <= last && (t < steady || t >= frames); ++t) {
    Unroll<K>([&](auto k) __attribute__((always_inline)) {
      const int32_t s = t - k * D;
      if (s >= 0 && s < frames) edgeStep(k, s);
    });
  }
  for (; t < frames; ++t) {
    Unroll<K>([&](auto k) __attribute__((always_inline)) { fastStep(k, t - k * D); });
  }
  for (; t <= last; ++t) {
    Unroll<K>([&](auto k) __attribute__((always_inline)) {
      const int32_t s = t - k * D;
      if (s >= 0 && s < frames) edgeStep(k, s);
    });
  }
  // Section 0's inputs before the next stretch; st.last is the last section's output.
  Unroll<J>([&](auto j) __attribute__((always_inline)) {
    Unroll<K>([&](auto k) __attribute__((always_inline)) {
      st.y2[k][j] = Load<V>(rows_.y[k] + frames * L + j * W);
    });
    st.x2[j] = Load<V>(input(frames - 2) + j * W);
    st.x1[j] = Load<V>(input(frames - 1) + j * W);
    st.last[j] = st.y1[K - 1][j];
  });
}

// The pass without feedback: the sections skewed where there are several.
template <typename V, int K, int J, Variant X>
[[gnu::always_inline]] inline void FeedForwardPass(const ChannelLaneJob& job,
                                                   LaneState<V, K, J>& st, const double* in,
                                                   double* out, std::ptrdiff_t outStride) {
  if constexpr (K > 1 && Skewed<V>()) {
    SkewRows<K, J * Width<V>> rows;
    SkewedPass<V, K, J, X>(job, st, in, out, outStride, rows);
  } else {
    Pass<V, K, J, X, true>(job, st, in, out, outStride);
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
      FeedForwardPass<V, K, J, X>(job, st, in, out, stride);
      done = AllFinite(st.last);
    } else {
      // The outputs wait in the job's scratch frames, so that the input stays for a pass
      // again.
      double* const outputs = job.scratch + static_cast<std::ptrdiff_t>(first) * W;
      FeedForwardPass<V, K, J, X>(job, st, in, outputs, stride);
      done = AllFinite(st.last);
      for (int32_t s = 0; done && s < frames; ++s) {
        Unroll<J>([&](auto j) {
          Store(Load<V>(outputs + s * stride + j * W), out + s * stride + j * W);
        });
      }
    }
    if (!done) st = before;
  }
  if (!done) Pass<V, K, J, X, false>(job, st, in, out, stride);
  Unroll<J>([&](auto j) {
    const std::ptrdiff_t c = static_cast<std::ptrdiff_t>(first + j) * W;
    Store(st.x1[j], job.x1 + c);
    Store(st.x2[j], job.x2 + c);
    Unroll<K>([&](auto k) {
      if constexpr (k > 0) {
        Store(st.y1[k - 1][j], job.x1 + k * ss + c);
        Store(st.y2[k - 1][j], job.x2 + k * ss + c);
      }
      Store(st.y1[k][j], job.y1 + k * ss + c);
      Store(st.y2[k][j], job.y2 + k * ss + c);
    });
    Store(st.last[j], job.last + c);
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
  return K <= 2 && registers == 1 && !Skewed<V>() ? 2 : 1;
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
