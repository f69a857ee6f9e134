#include "CascadeKernels.h"

#include <utility>

#include "../vector/ProcessorIndex.h"
#include "LaneCascade.h"

namespace {

template <int K, typename Body>
inline void ForEachSectionDescending(Body&& body) {
  [&]<int... k>(std::integer_sequence<int, k...>) {
    (body(std::integral_constant<int, K - 1 - k>{}), ...);
  }
  (std::make_integer_sequence<int, K>{});
}

template <int K, typename Body>
inline void ForEachSection(Body&& body) {
  [&]<int... k>(std::integer_sequence<int, k...>) {
    (body(std::integral_constant<int, k>{}), ...);
  }
  (std::make_integer_sequence<int, K>{});
}

// The histories of the first K sections.
template <int K>
inline void CopyHistory(const CascadeHistory& from, CascadeHistory& to) {
  for (int k = 0; k < K; ++k) {
    to.x1[k] = from.x1[k];
    to.x2[k] = from.x2[k];
    to.y1[k] = from.y1[k];
    to.y2[k] = from.y2[k];
  }
}

inline double Section(const SectionTaps& c, double x, double x1, double x2, double y1, double y2) {
  return c.b0 * x + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
}

// Taps for sample s: one fixed row copied into locals (kept in registers), or a row per
// sample.
template <int K, bool PerSample>
struct TapSource {
  explicit TapSource(const CascadeSpan& span) : rows(span.taps), stride(span.tapStride) {
    if constexpr (!PerSample) {
      for (int k = 0; k < K; ++k) fixed[k] = span.taps[k];
    }
  }
  const SectionTaps& At(int32_t s, int k) const {
    if constexpr (PerSample) {
      return rows[s * stride + k];
    } else {
      return fixed[k];
    }
  }
  const SectionTaps* rows;
  std::ptrdiff_t stride;
  SectionTaps fixed[K] = {};
};

template <int K, bool PerSample>
void Serial(const CascadeSpan& span, double feedback, CascadeHistory& h, double& lastOutput) {
  const TapSource<K, PerSample> taps(span);
  // A copy the compiler can keep in registers; written back at the end.
  CascadeHistory local;
  CopyHistory<K>(h, local);
  auto& x1 = local.x1;
  auto& x2 = local.x2;
  auto& y1 = local.y1;
  auto& y2 = local.y2;
  double last = lastOutput;
  // The span's fields in locals, kept in registers rather than loaded again after every
  // store of an output (see LaneKernel::SteadySteps).
  const double* const in = span.in;
  double* const out = span.out;
  const double mix = span.mix, norm = span.mixNorm;
  for (int32_t s = 0; s < span.count; ++s) {
    const double u = in[s] + feedback * last;
    double signal = u;
    ForEachSection<K>([&](auto k) {
      const double y = Section(taps.At(s, k), signal, x1[k], x2[k], y1[k], y2[k]);
      x2[k] = x1[k];
      x1[k] = signal;
      y2[k] = y1[k];
      y1[k] = y;
      signal = y;
    });
    last = signal;
    out[s] = (signal + mix * u) / norm;
  }
  lastOutput = last;
  CopyHistory<K>(local, h);
}

template <int K, bool PerSample, bool Divide>
void Pipelined(const CascadeSpan& span, CascadeHistory& h, double& lastOutput) {
  const TapSource<K, PerSample> taps(span);
  // A copy the compiler can keep in registers; written back at the end.
  CascadeHistory local;
  CopyHistory<K>(h, local);
  auto& x1 = local.x1;
  auto& x2 = local.x2;
  auto& y1 = local.y1;
  auto& y2 = local.y2;
  const int32_t n = span.count;
  const double* const in = span.in;
  double* const out = span.out;
  const double mix = span.mix, norm = span.mixNorm;

  // Section k at step t works on sample t - k, fed by section k - 1's output for that
  // sample, which it made at step t - 1 and which is still its y1: sections are visited
  // from the last to the first, so none has moved on yet.
  const auto step = [&](int32_t t, auto k) {
    const int32_t s = t - k;
    double x;
    if constexpr (k == 0) {
      x = in[s];
    } else {
      x = y1[k - 1];
    }
    const double y = Section(taps.At(s, k), x, x1[k], x2[k], y1[k], y2[k]);
    x2[k] = x1[k];
    x1[k] = x;
    y2[k] = y1[k];
    y1[k] = y;
    if constexpr (k == K - 1) out[s] = MixedOutput<Divide>(y, in[s], mix, norm);
  };
  // Filling and draining the pipeline: only the sections with a sample in range work.
  const auto partialStep = [&](int32_t t) {
    ForEachSectionDescending<K>([&](auto k) {
      const int32_t s = t - k;
      if (s >= 0 && s < n) step(t, k);
    });
  };

  int32_t t = 0;
  for (; t < K - 1 && t < n; ++t) partialStep(t);
  for (; t < n; ++t) {
    ForEachSectionDescending<K>([&](auto k) { step(t, k); });
  }
  for (; t < n + K - 1; ++t) partialStep(t);

  if (n > 0) lastOutput = y1[K - 1];
  CopyHistory<K>(local, h);
}

}  // namespace

namespace {

template <int K>
void SerialFor(const CascadeSpan& span, double feedback, CascadeHistory& h, double& last) {
  if (span.tapStride == 0) {
    Serial<K, false>(span, feedback, h, last);
  } else {
    Serial<K, true>(span, feedback, h, last);
  }
}

template <int K>
void PipelinedFor(const CascadeSpan& span, CascadeHistory& h, double& last) {
  const bool divide = span.mixNorm != 1.0;
  if (span.tapStride == 0) {
    divide ? Pipelined<K, false, true>(span, h, last) : Pipelined<K, false, false>(span, h, last);
  } else {
    divide ? Pipelined<K, true, true>(span, h, last) : Pipelined<K, true, false>(span, h, last);
  }
}

}  // namespace

// Calls body with the section count as a compile-time constant, so that each count gets
// its own fully unrolled loop.
template <typename Body>
void WithSectionCount(int32_t sections, Body&& body) {
  switch (sections) {
    case 1:
      body(std::integral_constant<int, 1>{});
      break;
    case 2:
      body(std::integral_constant<int, 2>{});
      break;
    case 3:
      body(std::integral_constant<int, 3>{});
      break;
    case 4:
      body(std::integral_constant<int, 4>{});
      break;
    case 5:
      body(std::integral_constant<int, 5>{});
      break;
    default:
      break;
  }
}

void SerialCascade(const CascadeSpan& span, double feedback, CascadeHistory& history,
                   double& lastOutput) {
  WithSectionCount(span.sections,
                   [&](auto k) { SerialFor<k>(span, feedback, history, lastOutput); });
}

void PipelinedCascade(const CascadeSpan& span, CascadeHistory& history, double& lastOutput) {
#if defined(__SSE2__)
  // Three or more scalar sections in flight issue too many operations a sample; in lanes
  // they share the work, and with AVX2 two sections gain a little too. Per-sample taps would
  // have to be gathered lane by lane. A short span spends too much of its time filling and
  // draining the lanes' longer pipeline (with two sections and 32 samples the scalar kernel
  // is 25 % faster).
  constexpr int32_t MinLaneSpan = 64;
  if (span.tapStride == 0 && span.count >= MinLaneSpan) {
    if (ProcessorIndex() >= ProcessorAvx2) {
      if (LaneCascadeAvx2(span, history, lastOutput)) return;
    } else if (span.sections >= 3 && LaneCascadeSse2(span, history, lastOutput)) {
      return;
    }
  }
#endif
  WithSectionCount(span.sections, [&](auto k) { PipelinedFor<k>(span, history, lastOutput); });
}
