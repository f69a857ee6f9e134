// Several channels with one setting through ChannelBank, at the default setting (order 4,
// cutoff 440 Hz, Q 1.5, no feedback, no mix, 0 dB; 48 kHz) on noise, and beside it the
// ceiling of each lane width:
//   bank/C/W: C interleaved channels, lanes capped at W (1, 2, 4, 8), blocks of 1024 frames.
//   ceiling/W: the recurrences alone, two sections (order 4) per channel with no feedback,
//     mix or gain, in vectors of W lanes, enough of them side by side that their chains
//     overlap and the multipliers are the limit. What the bank cannot beat at that width.
// Both count channel samples a second.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "filter/channels/ChannelBank.h"
#include "filter/design/SectionDesigner.h"
#include "params/PropertyRules.h"
#include "vector/ProcessorIndex.h"

namespace {

constexpr int32_t Frames = 1024;

std::vector<double> Noise(std::size_t count) {
  std::mt19937 random(11);
  std::uniform_real_distribution<double> uniform(-0.5, 0.5);
  std::vector<double> samples(count);
  for (double& s : samples) s = uniform(random);
  return samples;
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

// The ceiling's loop: J vectors of W lanes, each through two sections a frame, the
// histories in registers. The input is one frame of J * W channels read again and again,
// so that loads cost as little as they can.
template <typename V, int J>
[[gnu::always_inline]] inline void Recurrences(const SectionTaps* taps, const double* input,
                                               int32_t frames, double* sink) {
  constexpr int W = sizeof(V) / sizeof(double);
  V x1[2][J] = {}, x2[2][J] = {}, y1[2][J] = {}, y2[2][J] = {};
  V b0[2], b1[2], b2[2], a1[2], a2[2];
  for (int k = 0; k < 2; ++k) {
    b0[k] = V{} + taps[k].b0;
    b1[k] = V{} + taps[k].b1;
    b2[k] = V{} + taps[k].b2;
    a1[k] = V{} + taps[k].a1;
    a2[k] = V{} + taps[k].a2;
  }
  for (int32_t s = 0; s < frames; ++s) {
    for (int j = 0; j < J; ++j) {
      V signal;
      std::memcpy(&signal, input + ((s & 63) * J + j) * W, sizeof signal);
      for (int k = 0; k < 2; ++k) {
        const V y = b0[k] * signal + b1[k] * x1[k][j] + b2[k] * x2[k][j] - a1[k] * y1[k][j] -
                    a2[k] * y2[k][j];
        x2[k][j] = x1[k][j];
        x1[k][j] = signal;
        y2[k][j] = y1[k][j];
        y1[k][j] = y;
        signal = y;
      }
    }
  }
  for (int j = 0; j < J; ++j) std::memcpy(sink + j * W, &y1[1][j], sizeof(V));
}

using Lanes1 = double __attribute__((vector_size(8)));
using Lanes2 = double __attribute__((vector_size(16)));
using Lanes4 = double __attribute__((vector_size(32)));
using Lanes8 = double __attribute__((vector_size(64)));

// Vectors side by side: four, or two of eight lanes (four AVX2 registers).
constexpr int Side = 1;
constexpr int Side8 = 2;

void Ceiling1(const SectionTaps* t, const double* in, int32_t n, double* sink) {
  Recurrences<Lanes1, Side>(t, in, n, sink);
}
void Ceiling2(const SectionTaps* t, const double* in, int32_t n, double* sink) {
  Recurrences<Lanes2, Side>(t, in, n, sink);
}
[[gnu::target("avx2")]] void Ceiling4(const SectionTaps* t, const double* in, int32_t n,
                                      double* sink) {
  Recurrences<Lanes4, Side>(t, in, n, sink);
}
// Eight lanes as pairs of AVX2 registers, as the bank runs them without AVX-512.
[[gnu::target("avx2")]] void Ceiling8Avx2(const SectionTaps* t, const double* in, int32_t n,
                                          double* sink) {
  Recurrences<Lanes8, Side8>(t, in, n, sink);
}

void Ceiling(benchmark::State& state) {
  const auto width = static_cast<int32_t>(state.range(0));
  if (width >= 4 && ProcessorIndex() < ProcessorAvx2) {
    state.SkipWithError("no AVX2");
    return;
  }
  SectionTaps taps[2];
  SectionDesigner designer;
  designer.Design(taps, 2, 48000, 440.0, 1.5);
  const std::vector<double> input = Noise(64 * 32);
  double sink[32] = {};
  using Entry = void (*)(const SectionTaps*, const double*, int32_t, double*);
  const Entry entry = width == 1   ? Ceiling1
                      : width == 2 ? Ceiling2
                      : width == 4 ? Ceiling4
                                   : Ceiling8Avx2;
  const int32_t lanes = width * (width == 8 ? Side8 : Side);  // channels side by side
  for (auto _ : state) {
    entry(taps, input.data(), Frames, sink);
    benchmark::DoNotOptimize(sink);
  }
  state.counters["samples/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * Frames * lanes, benchmark::Counter::kIsRate);
}

void BankCases(benchmark::internal::Benchmark* b) {
  for (int64_t channels : {1, 2, 8, 16, 64}) {
    for (int64_t width : {1, 2, 4, 8}) b->Args({channels, width});
  }
}

}  // namespace

BENCHMARK(Bank)->Name("bank")->ArgNames({"channels", "width"})->Apply(BankCases);
BENCHMARK(Ceiling)->Name("ceiling")->ArgName("width")->Arg(1)->Arg(2)->Arg(4)->Arg(8);
