#include "CascadeKernels.h"

#include <algorithm>
#include <utility>

#include "../../vector/ProcessorIndex.h"
#include "LaneCascade.h"
#include "PipelinedSteps.h"

namespace {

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
    out[s] = MixedOutput<true>(signal, u, mix, norm);
  }
  lastOutput = last;
  CopyHistory<K>(local, h);
}

}  // namespace

namespace {

template <int K>
void SerialFor(const CascadeSpan& span, double feedback, CascadeHistory& h, double& last) {
  if (span.rows == nullptr) {
    Serial<K, false>(span, feedback, h, last);
  } else {
    Serial<K, true>(span, feedback, h, last);
  }
}

template <int K, bool PerSample, int FirstSection = 0>
void PipelinedMixed(const CascadeSpan& span, CascadeHistory& h, double& last) {
  if (span.mixNorm != 1.0) {
    Pipelined<K, PerSample, PassOutput::MixedDivided, FirstSection>(span, h, last);
  } else {
    Pipelined<K, PerSample, PassOutput::Mixed, FirstSection>(span, h, last);
  }
}

// Sections [First, First + K) of h as sections [0, K) of a history of their own.
template <int First, int K>
CascadeHistory HistoryOf(const CascadeHistory& h) {
  CascadeHistory part;  // sections K and on are not read
  for (int k = 0; k < K; ++k) {
    part.x1[k] = h.x1[First + k];
    part.x2[k] = h.x2[First + k];
    part.y1[k] = h.y1[First + k];
    part.y2[k] = h.y2[First + k];
  }
  return part;
}

template <int First, int K>
void PutHistory(const CascadeHistory& part, CascadeHistory& h) {
  for (int k = 0; k < K; ++k) {
    h.x1[First + k] = part.x1[k];
    h.x2[First + k] = part.x2[k];
    h.y1[First + k] = part.y1[k];
    h.y2[First + k] = part.y2[k];
  }
}

// Four or five sections with a row of taps per sample keep more values than there are
// registers, and the spilled histories lengthen every recurrence. Done as two passes, the
// first sections into a buffer and the others from there, each pass's histories stay in
// registers; every sample still goes through the same operations in the same order.
template <int K>
void PipelinedInTwoPasses(const CascadeSpan& span, CascadeHistory& h, double& last) {
  constexpr int First = (K + 1) / 2;
  constexpr int Second = K - First;
  CascadeHistory first = HistoryOf<0, First>(h);
  CascadeHistory second = HistoryOf<First, Second>(h);
  constexpr int32_t Piece = 256;
  double between[Piece];
  double unused = 0.0;
  for (int32_t start = 0; start < span.count; start += Piece) {
    const int32_t n = std::min(Piece, span.count - start);
    const double* in = span.in + start;
    const int32_t row = span.firstRow + start;
    Pipelined<First, true, PassOutput::Raw>(
        {First, nullptr, span.rows, in, between, n, 0.0, 1.0, nullptr, row}, first, unused);
    PipelinedMixed<Second, true, First>(
        {Second, nullptr, span.rows, between, span.out + start, n, span.mix, span.mixNorm, in, row},
        second, last);
  }
  PutHistory<0, First>(first, h);
  PutHistory<First, Second>(second, h);
}

template <int K>
void PipelinedFor(const CascadeSpan& span, CascadeHistory& h, double& last) {
  if (span.rows == nullptr) {
    PipelinedMixed<K, false>(span, h, last);
  } else if constexpr (K >= 4) {
    PipelinedInTwoPasses<K>(span, h, last);
  } else {
    PipelinedMixed<K, true>(span, h, last);
  }
}

}  // namespace

void SerialCascade(const CascadeSpan& span, double feedback, CascadeHistory& history,
                   double& lastOutput) {
  WithSectionCount(span.sections,
                   [&](auto k) { SerialFor<k>(span, feedback, history, lastOutput); });
}

void PipelinedCascade(const CascadeSpan& span, CascadeHistory& history, double& lastOutput) {
#if defined(__SSE2__)
  // Two or more scalar sections in flight hold more taps and histories than there are
  // registers and issue too many operations a sample; in lanes they share the work. Per-sample
  // taps would have to be gathered lane by lane. A short span spends too much of its time
  // filling and draining the lanes' longer pipeline, less so with two sections in one SSE2
  // register: at 32 samples that is 1 % faster than the scalar kernel, where four AVX2 lanes
  // are 25 % slower (held to SSE2, two sections in lanes gain 4 % on long spans too).
  constexpr int32_t MinLaneSpan = 64;
  constexpr int32_t MinPairSpan = 32;
  if (span.rows == nullptr) {
    const bool avx2 = ProcessorIndex() >= ProcessorAvx2;
    if (avx2 && span.count >= MinLaneSpan) {
      if (LaneCascadeAvx2(span, history, lastOutput)) return;
    } else if (span.count >= MinLaneSpan || (span.sections == 2 && span.count >= MinPairSpan)) {
      if (LaneCascadeSse2(span, history, lastOutput)) return;
    }
  }
#endif
  WithSectionCount(span.sections, [&](auto k) { PipelinedFor<k>(span, history, lastOutput); });
}
