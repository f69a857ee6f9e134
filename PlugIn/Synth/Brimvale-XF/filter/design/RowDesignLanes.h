#pragma once

// The lane form of RowDesign.h's work, written once for any vector width; RowDesign.cpp
// instantiates it for SSE2 and RowDesignAvx2.cpp for AVX2. Internal linkage throughout, for
// the reason vector/Lanes.h gives. The formulas are DesignFormulas.h's, each section's taps
// its SectionRowOf, which SectionDesigner::Design runs on one sample.

#include <cstddef>
#include <cstring>
#include <numbers>
#include <type_traits>

#include "DesignFormulas.h"
#include "RootLanes.h"
#include "RowDesign.h"
#include "TangentLanes.h"

namespace {
namespace lanes {

// The rows of up to Block samples from `first` on, in two passes: the tangent and the terms of
// each sample first, then the sections' quotients, so that each pass is a short loop whose
// iterations overlap (one long chain per vector would wait on its own latencies).
template <typename V>
void DesignBlock(const RowDesignJob& job, int32_t first, int32_t count) {
  constexpr int32_t W = Width<V>;
  constexpr int32_t Block = 32;
  constexpr int32_t Vectors = Block / W;
  static_assert(Block % (2 * W) == 0);
  // Vector v of a parameter; lanes past the end get `fill` (cutoff 0: silent, Q 1).
  const auto lanesOf = [&](const double* values, int32_t v, double fill) {
    if ((v + 1) * W <= count) return Load<V>(values + first + v * W);
    return LoadFirst<V>(values + first + v * W, count - v * W, fill);
  };
  const int32_t vectors = (count + W - 1) / W;
  const bool perSample = job.q != nullptr;
  design::CutoffTerms<V> terms[Vectors];
  V divisor[Vectors];
  Mask<V> audible[Vectors];
  // The tangents two vectors at a time (Twin), their chains of latencies interleaved.
  V cutoff[Vectors], k[Vectors];
  if (job.cutoffFixed) {
    // One cutoff (Q modulated alone): one tangent, the same in every lane.
    const V fixed = Splat<V>(job.cutoff[0]);
    const V k0 = Tangent(design::PrewarpArgument(fixed, job.rate));
    for (int32_t v = 0; v < vectors; ++v) {
      cutoff[v] = fixed;
      k[v] = k0;
    }
  } else {
    for (int32_t v = 0; v < vectors; ++v) cutoff[v] = lanesOf(job.cutoff, v, 0.0);
    // An odd count of vectors pairs its last with silent lanes, whose rows are not stored.
    if (vectors % 2 != 0) cutoff[vectors] = Splat<V>(0.0);
    for (int32_t v = 0; v < vectors; v += 2) {
      const Twin<V> both =
          Tangent(design::PrewarpArgument(Twin<V>{cutoff[v], cutoff[v + 1]}, job.rate));
      k[v] = both.first;
      k[v + 1] = both.second;
    }
  }
  for (int32_t v = 0; v < vectors; ++v) {
    audible[v] = design::Audible(cutoff[v], job.rate);
    terms[v] = design::TermsOf(k[v]);
  }
  if (job.q != nullptr) {
    V q[Vectors], root[Vectors];
    for (int32_t v = 0; v < vectors; ++v) q[v] = lanesOf(job.q, v, 1.0);
    if (job.sections == 1 || job.sections == 2 || job.sections == 4) {
      for (int32_t v = 0; v < vectors; ++v) {
        root[v] = job.sections == 1 ? q[v] : job.sections == 2 ? Sqrt(q[v]) : Sqrt(Sqrt(q[v]));
      }
    } else {
      // By logarithm and exponential, two vectors at a time as the tangents above.
      if (vectors % 2 != 0) q[vectors] = Splat<V>(1.0);
      for (int32_t v = 0; v < vectors; v += 2) {
        const Twin<V> both = NthRoot(Twin<V>{q[v], q[v + 1]}, job.sections);
        root[v] = both.first;
        root[v + 1] = both.second;
      }
    }
    for (int32_t v = 0; v < vectors; ++v) divisor[v] = design::PoleDivisor(q[v], root[v]);
  }
  // The job's fields in locals: read through the job they would be loaded again after every
  // store of a row, which the compiler cannot tell apart from the job.
  const TapRowsRef rows = job.rows;
  const double* const poles = job.poles;
  const int32_t sections = job.sections;
  const auto quotients = [&](auto perSampleQ) {
    for (int32_t s = 0; s < sections; ++s) {
      const double pole = poles[s];
      for (int32_t v = 0; v < vectors; ++v) {
        V p;
        if constexpr (perSampleQ) {
          p = pole / divisor[v];
        } else {
          p = Splat<V>(pole);
        }
        const design::SectionRow<V> row = design::SectionRowOf(p, terms[v], audible[v]);
        const int32_t valid = count - v * W < W ? count - v * W : W;
        const int32_t sample = first + v * W;
        double* const b0 = rows.Field(0, s) + sample;
        double* const b1 = rows.Field(1, s) + sample;
        double* const b2 = rows.Field(2, s) + sample;
        double* const a1 = rows.Field(3, s) + sample;
        double* const a2 = rows.Field(4, s) + sample;
        if (valid == W) {
          // b2 is b0, the same quotient.
          Store(row.b0, b0);
          Store(row.b1, b1);
          Store(row.b0, b2);
          Store(row.a1, a1);
          Store(row.a2, a2);
        } else {
          for (int32_t j = 0; j < valid; ++j) {
            b0[j] = b2[j] = row.b0[j];
            b1[j] = row.b1[j];
            a1[j] = row.a1[j];
            a2[j] = row.a2[j];
          }
        }
      }
    }
  };
  if (perSample) {
    quotients(std::true_type{});
  } else {
    quotients(std::false_type{});
  }
}

template <typename V>
void DesignRowsIn(const RowDesignJob& job) {
  constexpr int32_t Block = 32;
  for (int32_t first = 0; first < job.count; first += Block) {
    DesignBlock<V>(job, first, job.count - first < Block ? job.count - first : Block);
  }
}

// Roots of count values, two vectors at a time as the row design takes them, then one
// padded vector at a time.
template <typename V>
void RootsIn(const double* q, double* out, int32_t count, int32_t n) {
  constexpr int32_t W = Width<V>;
  int32_t i = 0;
  for (; i + 2 * W <= count; i += 2 * W) {
    const Twin<V> r = NthRoot(Twin<V>{Load<V>(q + i), Load<V>(q + i + W)}, n);
    Store(r.first, out + i);
    Store(r.second, out + i + W);
  }
  for (; i < count; i += W) {
    double in[W];
    for (int32_t j = 0; j < W; ++j) in[j] = i + j < count ? q[i + j] : 1.0;
    const V r = NthRoot(Load<V>(in), n);
    StoreFirst(r, out + i, count - i < W ? count - i : W);
  }
}

// Two vectors at a time, as the row design takes them, then one, then the padded rest.
template <typename V>
void TangentsIn(const double* x, double* out, int32_t count) {
  constexpr int32_t W = Width<V>;
  int32_t i = 0;
  for (; i + 2 * W <= count; i += 2 * W) {
    const Twin<V> t = Tangent(Twin<V>{Load<V>(x + i), Load<V>(x + i + W)});
    Store(t.first, out + i);
    Store(t.second, out + i + W);
  }
  for (; i + W <= count; i += W) {
    const V t = Tangent(Load<V>(x + i));
    Store(t, out + i);
  }
  if (i == count) return;
  const V t = Tangent(LoadFirst<V>(x + i, count - i, 0.0));
  StoreFirst(t, out + i, count - i);
}

}  // namespace lanes
}  // namespace
