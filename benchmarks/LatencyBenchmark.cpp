// The latencies of a dependent double addition and multiplication on this machine, from
// which the report works out each case's bound: no exact filter can go faster than the
// chain of dependent operations its recurrence forms, however its work is scheduled.
//   a section's own recurrence: y = (f - a1 y1) - a2 y2, a multiplication and two
//     subtractions from one output to the next;
//   with feedback, one sample's whole path: the input plus feedback times the previous
//     output (a multiplication and an addition), then every section from its input
//     (a multiplication and four additions).

#include <benchmark/benchmark.h>

namespace {

constexpr int ChainLength = 4096;

// Each step waits for the one before; the operand is hidden from the compiler, so that it
// can neither fold the step away nor know the values.
template <bool Multiply>
void Chain(benchmark::State& state) {
  double operand = Multiply ? 1.0 : 0.0;
  double value = 0.5;
  benchmark::DoNotOptimize(operand);
  for (auto _ : state) {
    for (int i = 0; i < ChainLength; ++i) {
      if constexpr (Multiply) {
        value = value * operand;
      } else {
        value = value + operand;
      }
    }
    benchmark::DoNotOptimize(value);
  }
  state.counters["ns/op"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * ChainLength,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(Chain<false>)->Name("latency/add");
BENCHMARK(Chain<true>)->Name("latency/mul");

}  // namespace
