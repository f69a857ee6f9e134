#pragma once

// The building blocks of the cascade's scalar kernels (CascadeKernels.cpp). Internal linkage
// throughout, so that a file built for another instruction set keeps its own copy.

#include <cstdint>
#include <utility>

#include "CascadeKernels.h"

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
// sample, whose sections FirstSection .. FirstSection + K - 1 are these K.
template <int K, bool PerSample, int FirstSection = 0>
struct TapSource {
  explicit TapSource(const CascadeSpan& span) : rows(span.rows), first(span.firstRow) {
    if constexpr (!PerSample) {
      for (int k = 0; k < K; ++k) fixed[k] = span.taps[k];
    }
  }
  // A copy of a row per sample's taps; a reference to the fixed row's.
  decltype(auto) At(int32_t s, int k) const {
    if constexpr (PerSample) {
      return rows->At(first + s, FirstSection + k);
    } else {
      return static_cast<const SectionTaps&>(fixed[k]);
    }
  }
  const TapRows* rows;
  int32_t first;
  SectionTaps fixed[K] = {};
};

// What the last section of a pass writes: its output as it is (for a later pass), or the
// mixed output, divided by mixNorm or not.
enum class PassOutput { Raw, Mixed, MixedDivided };

// The pipelined kernel of PipelinedCascade for K sections (with a row per sample, the
// rows' sections from FirstSection on).
template <int K, bool PerSample, PassOutput Output, int FirstSection = 0>
void Pipelined(const CascadeSpan& span, CascadeHistory& h, double& lastOutput) {
  const TapSource<K, PerSample, FirstSection> taps(span);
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
  // The cascade's input, which the mix takes; a later pass (FirstSection > 0) gets its
  // signal from `in` and the cascade's input from `mixed`. Without one the mix reads `in`,
  // one pointer fewer for the loop to hold.
  const double* const mixed = FirstSection > 0 ? span.mixed : in;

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
    if constexpr (k == K - 1) {
      if constexpr (Output == PassOutput::Raw) {
        out[s] = y;
      } else {
        out[s] = MixedOutput<Output == PassOutput::MixedDivided>(y, mixed[s], mix, norm);
      }
    }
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

}  // namespace
