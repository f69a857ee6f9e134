// The module's elementary functions beside the platform's, on the arguments the design and
// the gain stage give them: `.../own` and `.../platform`, calls per second over 4096
// independent arguments, and for the tangent also one call waiting for the previous one
// (`latency`), as the per-sample design does when nothing else overlaps it.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "filter/design/ElementaryFunctions.h"

namespace {

constexpr double Pi = 3.141592653589793;
constexpr std::size_t Count = 4096;

// Evenly spread over [low, high], in a scrambled order so that no branch learns the pattern.
std::vector<double> Spread(double low, double high) {
  std::vector<double> values(Count);
  for (std::size_t i = 0; i < Count; ++i) {
    const std::size_t at = (i * 2654435761u) % Count;
    values[i] = low + (high - low) * static_cast<double>(at) / static_cast<double>(Count - 1);
  }
  return values;
}

template <typename Function>
void Calls(benchmark::State& state, const std::vector<double>& arguments, Function function) {
  for (auto _ : state) {
    for (double x : arguments) benchmark::DoNotOptimize(function(x));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * arguments.size()));
}

// Each argument waits for the previous result (scaled to nothing, so the arguments stay).
template <typename Function>
void ChainedCalls(benchmark::State& state, const std::vector<double>& arguments,
                  Function function) {
  double result = 0.0;
  for (auto _ : state) {
    for (double x : arguments) result = function(x + 1e-300 * result);
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * arguments.size()));
}

// Cutoffs of 80 Hz to 8 kHz at 48 kHz, and the whole pre-warp interval.
const std::vector<double> DesignTangents = Spread(80.0 * Pi / 48000.0, 8000.0 * Pi / 48000.0);
const std::vector<double> AllTangents = Spread(0.0, 1.5707963267948966);
const std::vector<double> PoleAngles = Spread(Pi / 2, Pi);
const std::vector<double> Qs = Spread(1.0, 20.0);
const std::vector<double> Levels = Spread(-48.0, 48.0);
const std::vector<double> Gains = Spread(0.004, 251.0);

// q^(1/n) for the section count n in the benchmark's argument.
void RootOwn(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  Calls(state, Qs, [n](double q) { return NthRoot(q, n); });
}
void RootPlatform(benchmark::State& state) {
  const double exponent = 1.0 / static_cast<double>(state.range(0));
  Calls(state, Qs, [exponent](double q) { return std::pow(q, exponent); });
}
BENCHMARK(RootOwn)->Name("Calls/root_q_own")->DenseRange(2, 5);
BENCHMARK(RootPlatform)->Name("Calls/root_q_platform")->DenseRange(2, 5);

BENCHMARK_CAPTURE(Calls, tan_design_range_own, DesignTangents, Tangent);
BENCHMARK_CAPTURE(Calls, tan_design_range_platform, DesignTangents,
                  [](double x) { return std::tan(x); });
BENCHMARK_CAPTURE(Calls, tan_0_to_half_pi_own, AllTangents, Tangent);
BENCHMARK_CAPTURE(Calls, tan_0_to_half_pi_platform, AllTangents,
                  [](double x) { return std::tan(x); });
BENCHMARK_CAPTURE(ChainedCalls, tan_latency_own, DesignTangents, Tangent);
BENCHMARK_CAPTURE(ChainedCalls, tan_latency_platform, DesignTangents,
                  [](double x) { return std::tan(x); });
BENCHMARK_CAPTURE(Calls, cos_pole_angles_own, PoleAngles, Cosine);
BENCHMARK_CAPTURE(Calls, cos_pole_angles_platform, PoleAngles,
                  [](double x) { return std::cos(x); });
BENCHMARK_CAPTURE(Calls, db_to_gain_own, Levels, DecibelsToGain);
BENCHMARK_CAPTURE(Calls, db_to_gain_platform, Levels,
                  [](double db) { return std::pow(10.0, db / 20.0); });
BENCHMARK_CAPTURE(Calls, gain_to_db_own, Gains, GainToDecibels);
BENCHMARK_CAPTURE(Calls, gain_to_db_platform, Gains,
                  [](double gain) { return 20.0 * std::log10(gain); });

}  // namespace
