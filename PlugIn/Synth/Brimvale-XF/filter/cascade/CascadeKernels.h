#pragma once

#include <cstddef>
#include <cstdint>

#include "../SectionTypes.h"

// The cascade's inner loops over a span of samples. Both compute, for every sample and
// section, y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2 accumulated left to right, and the mixed
// output (y + mix u) / (1 + mix), operation for operation as the per-sample steps do; they
// differ only in the order in which independent operations are issued.

// All section histories, section k in element k.
struct CascadeHistory {
  double x1[MaxSections];
  double x2[MaxSections];
  double y1[MaxSections];
  double y2[MaxSections];
};

// A span of samples and the taps for each of them.
struct CascadeSpan {
  int32_t sections;         // 1 to MaxSections
  const SectionTaps* taps;  // one row of `sections` taps for every sample, without `rows`
  // A row per sample: sample s has rows->At(firstRow + s, k); null: `taps`.
  const TapRows* rows;
  const double* in;
  double* out;  // may be `in`
  int32_t count;
  double mix;
  double mixNorm;  // 1 + mix
  // The cascade's input, for the mix, in the second of two passes over the sections (whose
  // `in` is the first pass's output); other spans leave it null and mix `in`. The lane
  // kernels take no such span.
  const double* mixed = nullptr;
  int32_t firstRow = 0;
};

// The mixed output (y + mix u) / (1 + mix) of every kernel; dividing by exactly 1 changes
// no finite value, so the pipelined kernels skip it (Divide false) when mix is 0. Internal linkage, so that a
// source file built for another instruction set keeps its own copy.
namespace {
template <bool Divide>
inline double MixedOutput(double y, double u, double mix, double norm) {
  const double sum = y + mix * u;
  if constexpr (Divide) {
    return sum / norm;
  } else {
    return sum;
  }
}
}  // namespace

// The exact per-sample order: the input plus feedback times the previous output, then every
// section in turn. lastOutput carries the last section's output from sample to sample.
void SerialCascade(const CascadeSpan& span, double feedback, CascadeHistory& history,
                   double& lastOutput);

// Without feedback every section depends only on its own past and on the section before it,
// so section k works on sample t - k while section k + 1 works on sample t - k - 1: the
// sections' recurrences overlap instead of forming one chain per sample. Each sample's
// input is taken as it is, which is what the feedback step gives when feedback is 0,
// the previous output is finite and the sample is not -0.0; the caller makes sure of that.
// `out` must not be `in`. All values must be finite (the division by a mixNorm of exactly 1
// is left out).
void PipelinedCascade(const CascadeSpan& span, CascadeHistory& history, double& lastOutput);
