// The chains of dependent operations that no exact filter can shorten, timed on this machine
// as the module's own kernels compute them, from which the report takes each case's bound:
//   chain/section: one section's recurrence, y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2 summed
//     left to right; from one output to the next the path is a multiplication and two
//     subtractions. Without feedback the sections overlap, so at any order the cascade can
//     go no faster than this.
//   chain/feedback/K: with feedback one sample's whole path, the input plus feedback times
//     the previous output, then every one of K sections from its input.
// Both run the default design (cutoff 440 Hz, Q 1.5, 48 kHz) on noise, in the operation
// order of the module's step-by-step kernel, so that what is timed is the real chain and
// not a sum of separately timed latencies.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "BenchmarkNoise.h"
#include "filter/SectionTypes.h"
#include "filter/design/SectionDesigner.h"

namespace {

constexpr int32_t ChainLength = 4096;

std::vector<double> Noise() {
  return BenchmarkNoise(ChainLength, 0.1, 7);
}

struct History {
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

// As the module's Section and its history update.
inline double Step(const SectionTaps& c, double x, History& h) {
  const double y = c.b0 * x + c.b1 * h.x1 + c.b2 * h.x2 - c.a1 * h.y1 - c.a2 * h.y2;
  h.x2 = h.x1;
  h.x1 = x;
  h.y2 = h.y1;
  h.y1 = y;
  return y;
}

void Design(SectionTaps* taps, int32_t sections) {
  SectionDesigner designer;
  designer.Design(taps, sections, 48000, 440.0, 1.5);
  for (int32_t k = 0; k < sections; ++k) benchmark::DoNotOptimize(taps[k]);
}

void SectionChain(benchmark::State& state) {
  SectionTaps taps[1];
  Design(taps, 1);
  const std::vector<double> input = Noise();
  History h;
  for (auto _ : state) {
    for (int32_t i = 0; i < ChainLength; ++i) Step(taps[0], input[i], h);
    benchmark::DoNotOptimize(h);
  }
  state.counters["samples/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * ChainLength, benchmark::Counter::kIsRate);
}

void FeedbackChain(benchmark::State& state) {
  const auto sections = static_cast<int32_t>(state.range(0));
  SectionTaps taps[MaxSections];
  Design(taps, sections);
  double feedback = 0.5;
  benchmark::DoNotOptimize(feedback);
  const std::vector<double> input = Noise();
  History h[MaxSections];
  double last = 0.0;
  for (auto _ : state) {
    for (int32_t i = 0; i < ChainLength; ++i) {
      double signal = input[i] + feedback * last;
      for (int32_t k = 0; k < sections; ++k) signal = Step(taps[k], signal, h[k]);
      last = signal;
    }
    benchmark::DoNotOptimize(last);
  }
  state.counters["samples/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * ChainLength, benchmark::Counter::kIsRate);
}

BENCHMARK(SectionChain)->Name("chain/section");
// The report's feedback case is order 4: two sections.
BENCHMARK(FeedbackChain)->Name("chain/feedback")->Arg(2);

}  // namespace
