// The parts of a modulated cutoff at order 4 (two sections) that no faster design can
// leave out, each timed from the module's own routine on the cutoffs of the ProcessBlock
// case cutoff_osc_order4 (a full-range sine on the control pin, 80 Hz to 8 kHz at 48 kHz, a
// new cutoff every sample), in chunks of 64 samples as block processing takes them; the
// report (report.py) prints them beside the case:
//   parts/tangent: the pre-warp tangents in vector lanes (the row design's own entry, AVX2
//     or SSE2 as the processor index allows).
//   parts/divisions/2: the row design with one cutoff and one Q for the whole chunk
//     (SectionDesigner::DesignRows), which leaves its pass of quotients: three correctly
//     rounded divisions a section and sample, and the stores of the taps.
//   parts/recurrence: the cascade's kernel (PipelinedCascade) on one section of fixed taps
//     over 4096 samples. A cascade's sections overlap, so the part that cannot shrink is one
//     section's recurrence; the report holds this one against chain/section
//     (ChainBenchmark.cpp), the same chain timed apart.
//   parts/cascade_over_rows/2: for comparison, the cascade of both sections over the
//     sweep's per-sample taps, in spans of 64 as block processing filters a modulated block.
// In a file of its own: in ChainBenchmark.cpp's, this code led the compiler to build
// chain/feedback/2 differently, and that chain ran at 61 instead of 93 M/s.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "BenchmarkNoise.h"
#include "filter/SectionTypes.h"
#include "filter/cascade/CascadeKernels.h"
#include "filter/design/RowDesign.h"
#include "filter/design/SectionDesigner.h"
#include "vector/ProcessorIndex.h"

namespace {

// Noise of a tenth of full scale, as the chains take.
std::vector<double> Noise(std::size_t count) {
  return BenchmarkNoise(count, 0.1, 7);
}

constexpr int32_t Rate = 48000;
constexpr int32_t Chunk = 64;  // as block processing designs and filters a modulated block

// The cutoffs the ProcessBlock case sweeps: its control sine of period 512 samples, mapped
// onto the default range of 80 Hz to 8 kHz.
std::vector<double> SweptCutoffs() {
  std::vector<double> cutoffs(512);
  for (std::size_t i = 0; i < cutoffs.size(); ++i) {
    const double control =
        0.999 * std::sin(2.0 * std::numbers::pi * static_cast<double>(i) / 512.0);
    cutoffs[i] = (control + 1.0) * (8000.0 - 80.0) * 0.5 + 80.0;
  }
  return cutoffs;
}

void PerSample(benchmark::State& state, std::size_t samples) {
  state.counters["samples/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(samples),
                         benchmark::Counter::kIsRate);
}

void TangentPart(benchmark::State& state) {
  std::vector<double> arguments = SweptCutoffs();
  for (double& x : arguments) x = x * std::numbers::pi / Rate;  // as the design pre-warps
  std::vector<double> tangents(arguments.size());
  const auto entry = ProcessorIndex() >= ProcessorAvx2 ? TangentsAvx2 : TangentsSse2;
  for (auto _ : state) {
    for (std::size_t i = 0; i < arguments.size(); i += Chunk)
      entry(arguments.data() + i, tangents.data() + i, Chunk);
    benchmark::DoNotOptimize(tangents.data());
    benchmark::ClobberMemory();
  }
  PerSample(state, arguments.size());
}

void DivisionsPart(benchmark::State& state) {
  const auto sections = static_cast<int32_t>(state.range(0));
  SectionDesigner designer;
  static TapRows rows;
  const double cutoff = 440.0, q = 1.5;
  for (auto _ : state) {
    designer.DesignRows(rows.Ref(), Chunk, sections, Rate, &cutoff, 0, &q, 0);
    benchmark::DoNotOptimize(&rows);
    benchmark::ClobberMemory();
  }
  PerSample(state, Chunk);
}

// One section of the default design (440 Hz, Q 1.5) over noise, as the cascade kernel runs
// it for a span of fixed taps: the recurrence alone, with nothing between the spans.
void RecurrencePart(benchmark::State& state) {
  SectionDesigner designer;
  SectionTaps taps[1];
  designer.Design(taps, 1, Rate, 440.0, 1.5);
  const std::vector<double> input = Noise(4096);
  std::vector<double> output(input.size());
  CascadeHistory history{};
  double last = 0.0;
  for (auto _ : state) {
    const CascadeSpan span{
        1,   taps, nullptr, input.data(), output.data(), static_cast<int32_t>(input.size()),
        0.0, 1.0};
    PipelinedCascade(span, history, last);
    benchmark::DoNotOptimize(output.data());
    benchmark::ClobberMemory();
  }
  PerSample(state, input.size());
}

// The cascade of K sections over per-sample taps (the sweep's, designed once), in spans of
// 64 as block processing filters a modulated block.
void CascadeOverRows(benchmark::State& state) {
  const auto sections = static_cast<int32_t>(state.range(0));
  const std::vector<double> cutoffs = SweptCutoffs();
  const std::vector<double> qs(Chunk, 1.5);
  const std::size_t chunks = cutoffs.size() / Chunk;
  std::vector<TapRows> rows(chunks);
  SectionDesigner designer;
  for (std::size_t c = 0; c < chunks; ++c)
    designer.DesignRows(rows[c].Ref(), Chunk, sections, Rate, cutoffs.data() + c * Chunk, 1,
                        qs.data(), 0);
  const std::vector<double> input = Noise(cutoffs.size());
  std::vector<double> output(input.size());
  CascadeHistory history{};
  double last = 0.0;
  for (auto _ : state) {
    for (std::size_t c = 0; c < chunks; ++c) {
      const CascadeSpan span{
          sections, nullptr, &rows[c], input.data() + c * Chunk, output.data() + c * Chunk,
          Chunk,    0.0,     1.0};
      PipelinedCascade(span, history, last);
    }
    benchmark::DoNotOptimize(output.data());
    benchmark::ClobberMemory();
  }
  PerSample(state, chunks * Chunk);
}

BENCHMARK(TangentPart)->Name("parts/tangent");
BENCHMARK(DivisionsPart)->Name("parts/divisions")->Arg(2);
BENCHMARK(RecurrencePart)->Name("parts/recurrence");
BENCHMARK(CascadeOverRows)->Name("parts/cascade_over_rows")->Arg(2);

}  // namespace
