#pragma once

// The lane form of RowDesign.h's work, written once for any vector width; RowDesign.cpp
// instantiates it for SSE2 and RowDesignAvx2.cpp for AVX2. Internal linkage throughout, for
// the reason TangentLanes.h gives. Every expression is SectionDesigner::Design's.

#include <cstring>
#include <numbers>

#include "RowDesign.h"
#include "TangentLanes.h"

namespace {
namespace lanes {

template <typename V>
constexpr int32_t Width = sizeof(V) / sizeof(double);

template <typename V>
V Load(const double* from) {
  V v;
  std::memcpy(&v, from, sizeof v);
  return v;
}

// The rows of Width<V> samples from `first` on, of which `valid` are stored.
template <typename V, typename Sqrt>
void DesignLanes(const RowDesignJob& job, const double* cutoffs, const double* qs,
                 const double* powers, int32_t first, int32_t valid, Sqrt sqrt) {
  const V zero{};
  const V cutoff = Load<V>(cutoffs);
  const V k = Tangent(cutoff * std::numbers::pi / job.rate);
  const Mask<V> audible = (cutoff < job.rate * 0.5) & (cutoff > 0.0);
  const V twoK = 2.0 * k;
  const V fourK2 = twoK * twoK;
  const V eightK2 = twoK * 2.0 * twoK;
  const V eightK2Minus8 = eightK2 - 8.0;
  V divisor = Splat<V>(1.0);
  const bool perSample = qs != nullptr || powers != nullptr;
  if (qs != nullptr) {
    const V q = Load<V>(qs);
    const V root = job.sections == 1 ? q : job.sections == 2 ? sqrt(q) : sqrt(sqrt(q));
    divisor = Select(q > 0.0, root, divisor);
  } else if (powers != nullptr) {
    divisor = Load<V>(powers);
  }
  for (int32_t s = 0; s < job.sections; ++s) {
    // Q not above 0 divides by exactly 1, which is the cosine itself.
    const V p = perSample ? job.poles[s] / divisor : Splat<V>(job.poles[s]);
    const V eightKp = (4.0 * p) * twoK;
    const V d = fourK2 - eightKp + 4.0;
    const V b0 = Select(audible, fourK2 / d, zero);
    const V b1 = Select(audible, eightK2 / d, zero);
    const V a1 = Select(audible, eightK2Minus8 / d, zero);
    const V a2 = Select(audible, (fourK2 + eightKp + 4.0) / d, zero);
    for (int32_t j = 0; j < valid; ++j) {
      job.rows[(first + j) * job.stride + s] = SectionTaps{b0[j], b1[j], b0[j], a1[j], a2[j]};
    }
  }
}

template <typename V, typename Sqrt>
void DesignRowsIn(const RowDesignJob& job, Sqrt sqrt) {
  constexpr int32_t W = Width<V>;
  int32_t i = 0;
  for (; i + W <= job.count; i += W) {
    DesignLanes<V>(job, job.cutoff + i, job.q ? job.q + i : nullptr,
                   job.power ? job.power + i : nullptr, i, W, sqrt);
  }
  if (i == job.count) return;
  // The last samples, with lanes past the end silent (cutoff 0) and of Q 1.
  double cutoffs[W] = {}, qs[W], powers[W];
  for (int32_t j = 0; j < W; ++j) {
    const bool inside = i + j < job.count;
    if (inside) cutoffs[j] = job.cutoff[i + j];
    qs[j] = inside && job.q ? job.q[i + j] : 1.0;
    powers[j] = inside && job.power ? job.power[i + j] : 1.0;
  }
  DesignLanes<V>(job, cutoffs, job.q ? qs : nullptr, job.power ? powers : nullptr, i, job.count - i,
                 sqrt);
}

template <typename V>
void TangentsIn(const double* x, double* out, int32_t count) {
  constexpr int32_t W = Width<V>;
  for (int32_t i = 0; i < count; i += W) {
    double in[W] = {};
    const int32_t valid = count - i < W ? count - i : W;
    std::memcpy(in, x + i, valid * sizeof(double));
    const V t = Tangent(Load<V>(in));
    std::memcpy(out + i, &t, valid * sizeof(double));
  }
}

}  // namespace lanes
}  // namespace
