// Several channels with one setting through ChannelBank, at the default setting (order 4,
// cutoff 440 Hz, Q 1.5, no feedback, no mix, 0 dB; 48 kHz) on noise, and beside it the
// ceiling of each lane width:
//   bank/C/W: C interleaved channels, lanes capped at W (1, 2, 4, 8), blocks of 1024 frames.
//   ceiling/W/J: the recurrences alone, two sections (order 4) per channel with no feedback,
//     mix or gain, in J vectors of W lanes side by side so that their chains overlap; the
//     best J is the width's ceiling, what the bank cannot beat at that width (the
//     multipliers, or the registers, are the limit).
// Both count channel samples a second.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "BenchmarkNoise.h"
#include "filter/channels/ChannelBank.h"
#include "filter/channels/ChannelLanes.h"
#include "filter/design/SectionDesigner.h"
#include "params/PropertyRules.h"
#include "vector/ProcessorIndex.h"

namespace {

constexpr int32_t Frames = 1024;

std::vector<double> Noise(std::size_t count) {
  return BenchmarkNoise(count, 0.5, 11);
}

void Bank(benchmark::State& state) {
  const auto channels = static_cast<int32_t>(state.range(0));
  const auto width = static_cast<int32_t>(state.range(1));
  ChannelBank::CapLaneWidth(width);
  if (ChannelBank::LaneWidth() != width) {
    state.SkipWithError("lane width not available on this processor");
    ChannelBank::CapLaneWidth(8);
    return;
  }
  ChannelBank bank(channels, Frames);
  SetDefaults(bank.parameters);
  bank.sampleRate = 48000;
  bank.Reset();
  const std::vector<double> input = Noise(static_cast<std::size_t>(Frames) * channels);
  std::vector<double> output(input.size());
  for (auto _ : state) {
    bank.ProcessBlock(input.data(), output.data(), Frames, nullptr, nullptr, nullptr);
    benchmark::DoNotOptimize(output.data());
    benchmark::ClobberMemory();
  }
  ChannelBank::CapLaneWidth(8);
  state.counters["samples/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * Frames * channels, benchmark::Counter::kIsRate);
}

// The ceiling's loop: J vectors of V's lanes, each through two sections a frame, the
// histories in registers (every array indexed by constants). The input is 64 frames read
// again and again, so that loads cost as little as they can.
template <typename V, int J>
[[gnu::always_inline]] inline void Recurrences(const SectionTaps* taps, const double* input,
                                               int32_t frames, double* sink) {
  using namespace channel_lanes;
  constexpr int W = Width<V>;
  V x1[2][J], x2[2][J], y1[2][J], y2[2][J];
  Unroll<2>([&](auto k) {
    Unroll<J>([&](auto j) { x1[k][j] = x2[k][j] = y1[k][j] = y2[k][j] = Splat<V>(0.0); });
  });
  for (int32_t s = 0; s < frames; ++s) {
    V signal[J];
    Unroll<J>([&](auto j) { signal[j] = Load<V>(input + ((s & 63) * J + j) * W); });
    Unroll<2>([&](auto k) {
      const V b0 = Splat<V>(taps[k].b0), b1 = Splat<V>(taps[k].b1), b2 = Splat<V>(taps[k].b2);
      const V a1 = Splat<V>(taps[k].a1), a2 = Splat<V>(taps[k].a2);
      Unroll<J>([&](auto j) {
        const V y = b0 * signal[j] + b1 * x1[k][j] + b2 * x2[k][j] - a1 * y1[k][j] - a2 * y2[k][j];
        x2[k][j] = x1[k][j];
        x1[k][j] = signal[j];
        y2[k][j] = y1[k][j];
        y1[k][j] = y;
        signal[j] = y;
      });
    });
  }
  Unroll<J>([&](auto j) { Store(y1[1][j], sink + j * W); });
}

using Lanes2 = Doubles<2>;
using Lanes4 = Doubles<4>;
using Lanes8 = channel_lanes::Pair<Lanes4>;

using Entry = void (*)(const SectionTaps*, const double*, int32_t, double*);

template <int J>
void Ceiling1(const SectionTaps* t, const double* in, int32_t n, double* sink) {
  Recurrences<double, J>(t, in, n, sink);
}
template <int J>
void Ceiling2(const SectionTaps* t, const double* in, int32_t n, double* sink) {
  Recurrences<Lanes2, J>(t, in, n, sink);
}
template <int J>
[[gnu::target("avx2")]] void Ceiling4(const SectionTaps* t, const double* in, int32_t n,
                                      double* sink) {
  Recurrences<Lanes4, J>(t, in, n, sink);
}
// Eight lanes as pairs of AVX2 registers, as the bank runs them without AVX-512.
template <int J>
[[gnu::target("avx2")]] void Ceiling8(const SectionTaps* t, const double* in, int32_t n,
                                      double* sink) {
  Recurrences<Lanes8, J>(t, in, n, sink);
}

template <int J>
Entry CeilingEntry(int32_t width) {
  switch (width) {
    case 1:
      return Ceiling1<J>;
    case 2:
      return Ceiling2<J>;
    case 4:
      return Ceiling4<J>;
    default:
      return Ceiling8<J>;
  }
}

void Ceiling(benchmark::State& state) {
  const auto width = static_cast<int32_t>(state.range(0));
  const auto vectors = static_cast<int32_t>(state.range(1));
  if (width >= 4 && ProcessorIndex() < ProcessorAvx2) {
    state.SkipWithError("no AVX2");
    return;
  }
  SectionTaps taps[2];
  SectionDesigner designer;
  designer.Design(taps, 2, 48000, 440.0, 1.5);
  const std::vector<double> input = Noise(64 * 4 * 8);
  double sink[4 * 8] = {};
  const Entry entry = vectors == 1   ? CeilingEntry<1>(width)
                      : vectors == 2 ? CeilingEntry<2>(width)
                      : vectors == 3 ? CeilingEntry<3>(width)
                                     : CeilingEntry<4>(width);
  for (auto _ : state) {
    entry(taps, input.data(), Frames, sink);
    benchmark::DoNotOptimize(sink);
  }
  state.counters["samples/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * Frames * width * vectors,
                         benchmark::Counter::kIsRate);
}

void BankCases(benchmark::internal::Benchmark* b) {
  for (int64_t channels : {1, 2, 8, 16, 64}) {
    for (int64_t width : {1, 2, 4, 8}) b->Args({channels, width});
  }
}

}  // namespace

BENCHMARK(Bank)->Name("bank")->ArgNames({"channels", "width"})->Apply(BankCases);
BENCHMARK(Ceiling)
    ->Name("ceiling")
    ->ArgNames({"width", "vectors"})
    ->ArgsProduct({{1, 2, 4, 8}, {1, 2, 3, 4}});
