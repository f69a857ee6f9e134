#include "LaneCascade.h"

#if defined(__SSE2__)
#include <emmintrin.h>

#include <type_traits>

namespace {

// Section k sits in lane k (vector k / 2, lane k % 2; with an odd count the last vector's
// high lane idles with zero taps, and nothing reads what it computes) and at step t works
// on sample t - Skew * k. Each lane computes its section's sum with the same operations in
// the same order as the scalar code (b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2, left to right),
// and IEEE arithmetic is the same in every lane, so each output has the scalar bits. A
// section's input is the output its predecessor made Skew steps earlier: with a skew of 1
// the move from one lane to the next would sit in every step's chain of dependencies, with
// 3 it overlaps two later steps.
template <int Sections>
struct LaneKernel {
  static constexpr int Vectors = (Sections + 1) / 2;
  static constexpr int Skew = 3;
  static constexpr int Fill = Skew * (Sections - 1);  // steps before the last section starts

  struct Lanes {
    __m128d b0[Vectors], b1[Vectors], b2[Vectors], a1[Vectors], a2[Vectors];
    __m128d x1[Vectors], x2[Vectors], y1[Vectors], y2[Vectors];
    // Outputs of the last three steps, newest first; while every lane works, d1 and d2 are
    // y1 and y2.
    __m128d d1[Vectors], d2[Vectors], d3[Vectors];
  };

  static __m128d Pair(const double* values, int j) {
    return _mm_set_pd(2 * j + 1 < Sections ? values[2 * j + 1] : 0.0, values[2 * j]);
  }

  template <typename Field>
  static __m128d TapPair(const SectionTaps* taps, int j, Field field) {
    const double high = 2 * j + 1 < Sections ? taps[2 * j + 1].*field : 0.0;
    return _mm_set_pd(high, taps[2 * j].*field);
  }

  static void Store(__m128d v, double* values, int j) {
    double pair[2];
    _mm_storeu_pd(pair, v);
    values[2 * j] = pair[0];
    if (2 * j + 1 < Sections) values[2 * j + 1] = pair[1];
  }

  // The last section's lane of its vector.
  static double LastLane(__m128d v) {
    return _mm_cvtsd_f64(Sections % 2 == 1 ? v : _mm_unpackhi_pd(v, v));
  }

  static inline __m128d Section(const Lanes& l, int j, __m128d x) {
    __m128d sum = _mm_mul_pd(l.b0[j], x);
    sum = _mm_add_pd(sum, _mm_mul_pd(l.b1[j], l.x1[j]));
    sum = _mm_add_pd(sum, _mm_mul_pd(l.b2[j], l.x2[j]));
    sum = _mm_sub_pd(sum, _mm_mul_pd(l.a1[j], l.y1[j]));
    return _mm_sub_pd(sum, _mm_mul_pd(l.a2[j], l.y2[j]));
  }

  // Every section's input at this step: sample t for section 0 (given), for the others their
  // predecessor's output of Skew steps ago.
  static inline void Inputs(const Lanes& l, double first, __m128d (&x)[Vectors]) {
    x[0] = _mm_unpacklo_pd(_mm_set_sd(first), l.d3[0]);
    for (int j = 1; j < Vectors; ++j) x[j] = _mm_shuffle_pd(l.d3[j - 1], l.d3[j], 1);
  }

  static inline __m128d Select(__m128d mask, __m128d a, __m128d b) {
    return _mm_or_pd(_mm_and_pd(mask, a), _mm_andnot_pd(mask, b));
  }

  // A step while the pipeline fills or drains: a lane whose sample is outside the span keeps
  // its history.
  template <bool Divide>
  static void PartialStep(Lanes& l, const CascadeSpan& span, int32_t t) {
    const int32_t n = span.count;
    __m128d x[Vectors];
    Inputs(l, t < n ? span.in[t] : 0.0, x);
    for (int j = 0; j < Vectors; ++j) {
      const int32_t s0 = t - Skew * 2 * j, s1 = s0 - Skew;
      const bool on0 = s0 >= 0 && s0 < n, on1 = 2 * j + 1 < Sections && s1 >= 0 && s1 < n;
      const __m128d mask = _mm_castsi128_pd(_mm_set_epi64x(on1 ? -1 : 0, on0 ? -1 : 0));
      const __m128d y = Section(l, j, x[j]);
      l.x2[j] = Select(mask, l.x1[j], l.x2[j]);
      l.x1[j] = Select(mask, x[j], l.x1[j]);
      l.y2[j] = Select(mask, l.y1[j], l.y2[j]);
      l.y1[j] = Select(mask, y, l.y1[j]);
      l.d3[j] = l.d2[j];
      l.d2[j] = l.d1[j];
      l.d1[j] = y;
      if (j == Vectors - 1 && (Sections % 2 == 1 ? on0 : on1)) {
        const int32_t s = Sections % 2 == 1 ? s0 : s1;
        span.out[s] = MixedOutput<Divide>(LastLane(y), span.in[s], span.mix, span.mixNorm);
      }
    }
  }

  // Steps in which every lane works, unmasked, six at a time, on a copy of the state that the
  // compiler can keep in registers; returns the step after the last one. Within the six, the
  // histories change roles instead of being moved: a step's input takes the register of the input
  // two steps back (which it no longer needs), its output that of the output three steps back, so
  // the roles repeat every six steps.
  template <bool Divide>
  static int32_t SteadySteps(Lanes& lanes, const CascadeSpan& span, int32_t t) {
    Lanes l = lanes;
    const int32_t n = span.count;
    __m128d b0[Vectors], b1[Vectors], b2[Vectors], a1[Vectors], a2[Vectors];
    __m128d xs[Vectors][2], ys[Vectors][3];
    for (int j = 0; j < Vectors; ++j) {
      b0[j] = l.b0[j];
      b1[j] = l.b1[j];
      b2[j] = l.b2[j];
      a1[j] = l.a1[j];
      a2[j] = l.a2[j];
      xs[j][0] = l.x1[j];
      xs[j][1] = l.x2[j];
      ys[j][0] = l.y1[j];
      ys[j][1] = l.y2[j];
      ys[j][2] = l.d3[j];
    }
    const auto step = [&](int32_t at, auto phase) {
      constexpr int p = decltype(phase)::value;
      constexpr int x1 = p % 2, x2 = 1 - p % 2;
      constexpr int y1 = (3 - p % 3) % 3, y2 = (4 - p % 3) % 3, y3 = (5 - p % 3) % 3;
      __m128d x[Vectors];
      x[0] = _mm_unpacklo_pd(_mm_set_sd(span.in[at]), ys[0][y3]);
      for (int j = 1; j < Vectors; ++j) x[j] = _mm_shuffle_pd(ys[j - 1][y3], ys[j][y3], 1);
      for (int j = 0; j < Vectors; ++j) {
        __m128d sum = _mm_mul_pd(b0[j], x[j]);
        sum = _mm_add_pd(sum, _mm_mul_pd(b1[j], xs[j][x1]));
        sum = _mm_add_pd(sum, _mm_mul_pd(b2[j], xs[j][x2]));
        sum = _mm_sub_pd(sum, _mm_mul_pd(a1[j], ys[j][y1]));
        ys[j][y3] = _mm_sub_pd(sum, _mm_mul_pd(a2[j], ys[j][y2]));
        xs[j][x2] = x[j];
      }
      const int32_t s = at - Fill;
      span.out[s] =
          MixedOutput<Divide>(LastLane(ys[Vectors - 1][y3]), span.in[s], span.mix, span.mixNorm);
    };
    for (; t + 6 <= n; t += 6) {
      step(t, std::integral_constant<int, 0>{});
      step(t + 1, std::integral_constant<int, 1>{});
      step(t + 2, std::integral_constant<int, 2>{});
      step(t + 3, std::integral_constant<int, 3>{});
      step(t + 4, std::integral_constant<int, 4>{});
      step(t + 5, std::integral_constant<int, 5>{});
    }
    for (int j = 0; j < Vectors; ++j) {
      l.x1[j] = xs[j][0];
      l.x2[j] = xs[j][1];
      l.y1[j] = ys[j][0];
      l.y2[j] = ys[j][1];
      l.d3[j] = ys[j][2];
    }
    lanes = l;
    return t;
  }

  template <bool Divide>
  static void Run(const CascadeSpan& span, CascadeHistory& h, double& lastOutput) {
    Lanes l;
    for (int j = 0; j < Vectors; ++j) {
      l.b0[j] = TapPair(span.taps, j, &SectionTaps::b0);
      l.b1[j] = TapPair(span.taps, j, &SectionTaps::b1);
      l.b2[j] = TapPair(span.taps, j, &SectionTaps::b2);
      l.a1[j] = TapPair(span.taps, j, &SectionTaps::a1);
      l.a2[j] = TapPair(span.taps, j, &SectionTaps::a2);
      l.x1[j] = Pair(h.x1, j);
      l.x2[j] = Pair(h.x2, j);
      l.y1[j] = Pair(h.y1, j);
      l.y2[j] = Pair(h.y2, j);
      l.d1[j] = l.d2[j] = l.d3[j] = _mm_setzero_pd();
    }
    const int32_t n = span.count;
    int32_t t = 0;
    for (; t < Fill && t < n; ++t) PartialStep<Divide>(l, span, t);
    t = SteadySteps<Divide>(l, span, t);
    if (n > Fill) {
      for (int j = 0; j < Vectors; ++j) {
        l.d1[j] = l.y1[j];
        l.d2[j] = l.y2[j];
      }
    }
    for (; t < n + Fill; ++t) PartialStep<Divide>(l, span, t);
    for (int j = 0; j < Vectors; ++j) {
      Store(l.x1[j], h.x1, j);
      Store(l.x2[j], h.x2, j);
      Store(l.y1[j], h.y1, j);
      Store(l.y2[j], h.y2, j);
    }
    if (n > 0) lastOutput = h.y1[Sections - 1];
  }
};

}  // namespace

bool LaneCascade(const CascadeSpan& span, CascadeHistory& history, double& lastOutput) {
  const bool divide = span.mixNorm != 1.0;
  switch (span.sections) {
    case 3:
      divide ? LaneKernel<3>::Run<true>(span, history, lastOutput)
             : LaneKernel<3>::Run<false>(span, history, lastOutput);
      return true;
    case 4:
      divide ? LaneKernel<4>::Run<true>(span, history, lastOutput)
             : LaneKernel<4>::Run<false>(span, history, lastOutput);
      return true;
    case 5:
      divide ? LaneKernel<5>::Run<true>(span, history, lastOutput)
             : LaneKernel<5>::Run<false>(span, history, lastOutput);
      return true;
    default:
      return false;
  }
}

#endif
