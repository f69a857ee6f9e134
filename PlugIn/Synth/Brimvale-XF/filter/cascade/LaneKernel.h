#pragma once

// The cascade with its sections in vector lanes, written once over the vector type V
// (vector/Lanes.h: Doubles<2> in LaneCascade.cpp for SSE2, Doubles<4> in
// LaneCascadeAvx2.cpp for AVX2). Everything here has internal linkage: each source file
// that includes it compiles its own copy with its own instruction set, so code built for
// AVX2 can never be linked in place of a baseline caller's copy.

#include <cstdint>
#include <cstring>
#include <utility>

#include "../../vector/Lanes.h"
#include "CascadeKernels.h"

namespace {

// Section k sits in lane k % Width of vector k / Width (lanes beyond the last section idle
// with zero taps, and nothing reads what they compute) and at step t works on sample
// t - Skew * k. Each lane computes its section's sum with the same operations in the same
// order as the scalar code (b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2, left to right), and IEEE
// arithmetic is the same in every lane, so each output has the scalar bits. A section's
// input is the output its predecessor made Skew steps earlier: with a skew of 1 the move
// from one lane to the next would sit in every step's chain of dependencies, with 3 it
// overlaps two later steps.
template <typename V, int Sections>
struct LaneKernel {
  using M = Mask<V>;
  static constexpr int Width = ::Width<V>;
  static constexpr int Vectors = (Sections + Width - 1) / Width;
  static constexpr int Skew = 3;
  static constexpr int Fill = Skew * (Sections - 1);  // steps before the last section starts
  static constexpr int LastVector = (Sections - 1) / Width;
  static constexpr int LastLane = (Sections - 1) % Width;

  struct Taps {
    V b0[Vectors], b1[Vectors], b2[Vectors], a1[Vectors], a2[Vectors];
  };

  // Histories, and the outputs of the last three steps, newest first; while every lane
  // works, d1 and d2 are y1 and y2.
  struct State {
    V x1[Vectors], x2[Vectors], y1[Vectors], y2[Vectors];
    V d1[Vectors], d2[Vectors], d3[Vectors];
  };

  static V Gather(const double* values, int j) {
    double lanes[Width];
    for (int i = 0; i < Width; ++i) {
      const int k = Width * j + i;
      lanes[i] = k < Sections ? values[k] : 0.0;
    }
    return Load<V>(lanes);
  }

  template <typename Field>
  static V GatherTaps(const SectionTaps* taps, int j, Field field) {
    double lanes[Width];
    for (int i = 0; i < Width; ++i) {
      const int k = Width * j + i;
      lanes[i] = k < Sections ? taps[k].*field : 0.0;
    }
    return Load<V>(lanes);
  }

  static void Scatter(V v, double* values, int j) {
    double lanes[Width];
    Store(v, lanes);
    for (int i = 0; i < Width; ++i) {
      const int k = Width * j + i;
      if (k < Sections) values[k] = lanes[i];
    }
  }

  static inline V Section(const Taps& c, int j, V x, V x1, V x2, V y1, V y2) {
    return c.b0[j] * x + c.b1[j] * x1 + c.b2[j] * x2 - c.a1[j] * y1 - c.a2[j] * y2;
  }

  // Every section's input at this step: sample t for section 0 (given), for the others their
  // predecessor's output of Skew steps ago.
  static inline void Inputs(double first, const V (&d3)[Vectors], V (&x)[Vectors]) {
    x[0] = ShiftIn(first, d3[0]);
    for (int j = 1; j < Vectors; ++j) x[j] = ShiftUp(d3[j - 1], d3[j]);
  }

  // A step in which only the lanes set in `on` work (the pipeline filling or draining); the
  // others keep their histories. `first` is section 0's input; with `output` the last
  // section's result is stored.
  template <bool Divide>
  static void MaskedStep(const Taps& c, State& l, const CascadeSpan& span, int32_t t, double first,
                         const M (&on)[Vectors], bool output) {
    V x[Vectors];
    Inputs(first, l.d3, x);
    for (int j = 0; j < Vectors; ++j) {
      const V y = Section(c, j, x[j], l.x1[j], l.x2[j], l.y1[j], l.y2[j]);
      l.x2[j] = Select<V>(on[j], l.x1[j], l.x2[j]);
      l.x1[j] = Select<V>(on[j], x[j], l.x1[j]);
      l.y2[j] = Select<V>(on[j], l.y1[j], l.y2[j]);
      l.y1[j] = Select<V>(on[j], y, l.y1[j]);
      l.d3[j] = l.d2[j];
      l.d2[j] = l.d1[j];
      l.d1[j] = y;
    }
    if (output) {
      const int32_t s = t - Fill;
      span.out[s] =
          MixedOutput<Divide>(l.d1[LastVector][LastLane], span.in[s], span.mix, span.mixNorm);
    }
  }

  // Step t of a span of any length: a lane works when its sample is inside the span.
  template <bool Divide>
  static void PartialStep(const Taps& c, State& l, const CascadeSpan& span, int32_t t) {
    const int32_t n = span.count;
    M on[Vectors];
    bool last = false;
    for (int j = 0; j < Vectors; ++j) {
      bool lanes[Width];
      for (int i = 0; i < Width; ++i) {
        const int k = Width * j + i;
        const int32_t s = t - Skew * k;
        lanes[i] = k < Sections && s >= 0 && s < n;
      }
      on[j] = MaskOf<V>(lanes);
      if (j == LastVector) last = lanes[LastLane];
    }
    MaskedStep<Divide>(c, l, span, t, t < n ? span.in[t] : 0.0, on, last);
  }

  // The lanes that work in the steps that fill and drain the pipeline of a span longer than
  // Fill: at fill step o (step o) section k works once o >= Skew k, at drain step o (step
  // n + o) while o < Skew k; the last section's results come out while draining only.
  struct EdgeMasks {
    int64_t fill[Fill + 1][Vectors][Width];  // all bits set for a lane that works
    int64_t drain[Fill][Vectors][Width];
  };
  static constexpr EdgeMasks MakeEdgeMasks() {
    EdgeMasks m{};
    for (int o = 0; o <= Fill; ++o) {
      for (int k = 0; k < Sections; ++k) {
        m.fill[o][k / Width][k % Width] = o >= Skew * k ? -1 : 0;
        if (o < Fill) m.drain[o][k / Width][k % Width] = o < Skew * k ? -1 : 0;
      }
    }
    return m;
  }
  static constexpr EdgeMasks Edges = MakeEdgeMasks();

  static void Masks(const int64_t (&lanes)[Vectors][Width], M (&on)[Vectors]) {
    static_assert(sizeof(M) == sizeof lanes[0]);
    for (int j = 0; j < Vectors; ++j) std::memcpy(&on[j], lanes[j], sizeof on[j]);
  }

  // Steps in which every lane works, unmasked, six at a time, on a copy of the state that the
  // compiler can keep in registers, as it keeps the span's fields (read through the span,
  // the mix would be loaded again after every store of an output, which may alias it, and
  // that load waits whenever the stack and the block buffer meet modulo 4096 bytes);
  // returns the step after the last one. Within the six, the histories change roles instead
  // of being moved: a step's input takes the register of the input two steps back (which it
  // no longer needs), its output that of the output three steps back, so the roles repeat
  // every six steps.
  template <bool Divide>
  static int32_t SteadySteps(const Taps& taps, State& lanes, const CascadeSpan& span, int32_t t) {
    const Taps c = taps;
    const int32_t n = span.count;
    const double* const in = span.in;
    double* const out = span.out;
    const double mix = span.mix, norm = span.mixNorm;
    V xs[Vectors][2], ys[Vectors][3];
    for (int j = 0; j < Vectors; ++j) {
      xs[j][0] = lanes.x1[j];
      xs[j][1] = lanes.x2[j];
      ys[j][0] = lanes.y1[j];
      ys[j][1] = lanes.y2[j];
      ys[j][2] = lanes.d3[j];
    }
    const auto step = [&](int32_t at, auto phase) {
      constexpr int p = decltype(phase)::value;
      constexpr int x1 = p % 2, x2 = 1 - p % 2;
      constexpr int y1 = (3 - p % 3) % 3, y2 = (4 - p % 3) % 3, y3 = (5 - p % 3) % 3;
      V d3[Vectors], x[Vectors];
      for (int j = 0; j < Vectors; ++j) d3[j] = ys[j][y3];
      Inputs(in[at], d3, x);
      for (int j = 0; j < Vectors; ++j) {
        ys[j][y3] = Section(c, j, x[j], xs[j][x1], xs[j][x2], ys[j][y1], ys[j][y2]);
        xs[j][x2] = x[j];
      }
      const int32_t s = at - Fill;
      out[s] = MixedOutput<Divide>(ys[LastVector][y3][LastLane], in[s], mix, norm);
    };
    for (; t + 6 <= n; t += 6) {
      step(t, Phase<0>{});
      step(t + 1, Phase<1>{});
      step(t + 2, Phase<2>{});
      step(t + 3, Phase<3>{});
      step(t + 4, Phase<4>{});
      step(t + 5, Phase<5>{});
    }
    for (int j = 0; j < Vectors; ++j) {
      lanes.x1[j] = xs[j][0];
      lanes.x2[j] = xs[j][1];
      lanes.y1[j] = ys[j][0];
      lanes.y2[j] = ys[j][1];
      lanes.d3[j] = ys[j][2];
    }
    return t;
  }

  template <int P>
  struct Phase {
    static constexpr int value = P;
  };

  template <bool Divide>
  static void Run(const CascadeSpan& span, CascadeHistory& h, double& lastOutput) {
    Taps c;
    State l;
    for (int j = 0; j < Vectors; ++j) {
      c.b0[j] = GatherTaps(span.taps, j, &SectionTaps::b0);
      c.b1[j] = GatherTaps(span.taps, j, &SectionTaps::b1);
      c.b2[j] = GatherTaps(span.taps, j, &SectionTaps::b2);
      c.a1[j] = GatherTaps(span.taps, j, &SectionTaps::a1);
      c.a2[j] = GatherTaps(span.taps, j, &SectionTaps::a2);
      l.x1[j] = Gather(h.x1, j);
      l.x2[j] = Gather(h.x2, j);
      l.y1[j] = Gather(h.y1, j);
      l.y2[j] = Gather(h.y2, j);
      l.d1[j] = l.d2[j] = l.d3[j] = V{};
    }
    const int32_t n = span.count;
    if (n > Fill) {
      M on[Vectors];
      int32_t t = 0;
      for (; t < Fill; ++t) {
        Masks(Edges.fill[t], on);
        MaskedStep<Divide>(c, l, span, t, span.in[t], on, false);
      }
      t = SteadySteps<Divide>(c, l, span, t);
      for (int j = 0; j < Vectors; ++j) {
        l.d1[j] = l.y1[j];
        l.d2[j] = l.y2[j];
      }
      Masks(Edges.fill[Fill], on);  // every lane
      for (; t < n; ++t) MaskedStep<Divide>(c, l, span, t, span.in[t], on, true);
      for (; t < n + Fill; ++t) {
        Masks(Edges.drain[t - n], on);
        MaskedStep<Divide>(c, l, span, t, 0.0, on, true);
      }
    } else {
      for (int32_t t = 0; t < n + Fill; ++t) PartialStep<Divide>(c, l, span, t);
    }
    for (int j = 0; j < Vectors; ++j) {
      Scatter(l.x1[j], h.x1, j);
      Scatter(l.x2[j], h.x2, j);
      Scatter(l.y1[j], h.y1, j);
      Scatter(l.y2[j], h.y2, j);
    }
    if (n > 0) lastOutput = h.y1[Sections - 1];
  }
};

// Runs the lane kernel for `MinSections` to MaxSections sections; false, touching nothing,
// for another count.
template <typename V, int MinSections>
bool RunLanes(const CascadeSpan& span, CascadeHistory& history, double& lastOutput) {
  bool ran = false;
  const bool divide = span.mixNorm != 1.0;
  [&]<int... k>(std::integer_sequence<int, k...>) {
    ((span.sections == MinSections + k
          ? (ran = true,
             divide
                 ? LaneKernel<V, MinSections + k>::template Run<true>(span, history, lastOutput)
                 : LaneKernel<V, MinSections + k>::template Run<false>(span, history, lastOutput))
          : void()),
     ...);
  }
  (std::make_integer_sequence<int, MaxSections - MinSections + 1>{});
  return ran;
}

}  // namespace
