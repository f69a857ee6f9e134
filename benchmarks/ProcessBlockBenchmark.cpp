// ProcessBlock through the binary interface on a loaded instance, each case beside the
// plain reference path of the tests, in one binary and one run, so that the ratio of the
// two is read off one machine at one time. Reports samples per second.
//
// Run: build/<config>/bin/brimvale-xf-bench [--benchmark_repetitions=5 ...]

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "BlockPins.h"
#include "EffectHost.h"
#include "ReferenceFilter.h"
#include "StreamInstance.h"
#include "filter/SectionTypes.h"
#include "filter/design/SectionDesigner.h"
#include "host/PlugIn.h"
#include "params/PropertyId.h"

namespace {

const hostkit::ModuleLibrary& Module() {
  static const hostkit::ModuleLibrary module(hostkit::DefaultModulePath());
  return module;
}

struct Case {
  int32_t block = 512;
  uint32_t format = FormatDouble;
  std::function<void(ZelEffect*)> configure = [](ZelEffect*) {};
  bool cutoffMod = false, qMod = false, gainMod = false;
  int32_t zeroEvery = 0;  // if above 0, every zeroEvery-th input sample is +0.0
};

std::size_t SampleSize(uint32_t format) {
  if (format & FormatDouble) return 8;
  if (format & FormatInt16) return 2;
  return 4;
}

void Fill(uint32_t format, std::vector<uint8_t>& bytes, const std::vector<double>& values) {
  const std::size_t size = SampleSize(format);
  bytes.resize(values.size() * size);
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (format & FormatDouble) {
      std::memcpy(&bytes[i * 8], &values[i], 8);
    } else if (format & FormatInt16) {
      const auto v = static_cast<int16_t>(std::lround(values[i]));
      std::memcpy(&bytes[i * 2], &v, 2);
    } else if (format & FormatInt32) {
      const auto v = static_cast<int32_t>(std::lround(values[i]));
      std::memcpy(&bytes[i * 4], &v, 4);
    } else {
      const auto v = static_cast<float>(values[i]);
      std::memcpy(&bytes[i * 4], &v, 4);
    }
  }
}

// A started instance and its pins, one block of a noise signal and, where connected, a
// full-range sine on the control pins (a different value every sample).
class Bench {
 public:
  explicit Bench(const Case& c) : case_(c), host_(Module()), pins_(c.format, c.block) {
    effect_ = hostkit::LoadForStream(host_, {48000, c.block, 1, c.format});
    c.configure(effect_);
    effect_->StartProcessing();
    const double amplitude = (c.format & (FormatInt16 | FormatInt32)) ? 8000.0 : 0.5;
    std::vector<double> signal(c.block), sine(c.block);
    uint64_t state = 88172645463325252ull;
    for (int32_t i = 0; i < c.block; ++i) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      signal[i] = amplitude * (static_cast<double>(state >> 11) / 4503599627370496.0 - 1.0);
      if (c.zeroEvery > 0 && i % c.zeroEvery == c.zeroEvery - 1) signal[i] = 0.0;
      sine[i] = 0.999 * FullScale16 * std::sin(2.0 * std::numbers::pi * i / c.block);
    }
    Fill(c.format, pinBytes_[0], signal);
    for (int pin = 1; pin < 4; ++pin) Fill(c.format, pinBytes_[pin], sine);
    pinBytes_[4].assign(c.block * SampleSize(c.format), 0);
    const bool connected[4] = {true, c.cutoffMod, c.qMod, c.gainMod};
    for (int pin = 0; pin < 4; ++pin) {
      pins_.input[pin].data = connected[pin] ? pinBytes_[pin].data() : nullptr;
      referencePins_[pin] = {c.format, pins_.input[pin].data, c.block};
    }
    pins_.output.data = pinBytes_[4].data();
    reference_ = reference::ReferenceFilter::CopyOf(*static_cast<PlugIn*>(effect_));
  }

  void Fast() { pins_.Process(effect_); }
  void Plain() {
    reference_.Process(referencePins_, {case_.format, pinBytes_[4].data(), case_.block});
  }

 private:
  Case case_;
  hostkit::EffectHost host_;
  ZelEffect* effect_ = nullptr;
  std::vector<uint8_t> pinBytes_[5];
  hostkit::BlockPins pins_;
  reference::Pin referencePins_[4];
  reference::ReferenceFilter reference_;
};

// The same binary can run a case up to 30 % faster or slower depending on where the
// instance, its section records and its block buffers lie in memory. Each case therefore
// runs on several instances, each made after a padding allocation of another size so that
// it and its buffers land elsewhere, timed in turn in batches of at least 8192 samples; the
// figure is the median of their rates.
constexpr int Placements = 5;

void Run(benchmark::State& state, const Case& c, bool plain) {
  std::vector<std::vector<uint8_t>> padding;
  std::vector<std::unique_ptr<Bench>> benches;
  padding.reserve(Placements);
  for (int p = 0; p < Placements; ++p) {
    padding.emplace_back(static_cast<std::size_t>(p) * 1088 + 64, uint8_t{1});
    benches.push_back(std::make_unique<Bench>(c));
  }
  const int32_t batch = std::max<int32_t>(1, 8192 / c.block);
  std::vector<double> seconds(Placements, 0.0);
  for (auto _ : state) {
    for (int p = 0; p < Placements; ++p) {
      Bench& bench = *benches[p];
      const auto start = std::chrono::steady_clock::now();
      for (int32_t b = 0; b < batch; ++b) {
        if (plain) {
          bench.Plain();
        } else {
          bench.Fast();
        }
        benchmark::ClobberMemory();
      }
      seconds[p] += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
  }
  std::vector<double> rates;
  const double samples = static_cast<double>(state.iterations()) * batch * c.block;
  for (const double s : seconds) rates.push_back(s > 0 ? samples / s : 0.0);
  std::sort(rates.begin(), rates.end());
  state.counters["samples/s"] = rates[Placements / 2];
  state.counters["slowest"] = rates.front();
  state.counters["fastest"] = rates.back();
}

template <typename T>
std::function<void(ZelEffect*)> Set(int32_t id, T value) {
  return [id, value](ZelEffect* effect) {
    T copy = value;
    effect->SetProperty(id, &copy, 0);
  };
}

std::function<void(ZelEffect*)> Both(std::function<void(ZelEffect*)> a,
                                     std::function<void(ZelEffect*)> b) {
  return [a, b](ZelEffect* effect) {
    a(effect);
    b(effect);
  };
}

void Register(const std::string& name, const Case& c) {
  benchmark::RegisterBenchmark((name + "/module").c_str(),
                               [c](benchmark::State& s) { Run(s, c, false); });
  benchmark::RegisterBenchmark((name + "/plain").c_str(),
                               [c](benchmark::State& s) { Run(s, c, true); });
}

// The designer block processing runs, with the cutoff changing at every call as under
// "CutOff Osc" (Q stays, so its share of the work is kept between calls).
void DesignBenchmark(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  SectionTaps taps[MaxSections];
  SectionDesigner designer;
  double cutoff = 440.0;
  for (auto _ : state) {
    designer.Design(taps, n, 48000, cutoff, 1.5);
    cutoff = cutoff < 8000.0 ? cutoff + 1.0 : 440.0;
    benchmark::DoNotOptimize(taps);
  }
  state.counters["designs/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

int main(int argc, char** argv) {
  Register("defaults_order4", {});
  Register("order6", {512, FormatDouble, Set<int32_t>(PropOrder, 6)});
  Register("order8", {512, FormatDouble, Set<int32_t>(PropOrder, 8)});
  Register("order10", {512, FormatDouble, Set<int32_t>(PropOrder, 10)});
  Register("feedback0.5_mix0.5",
           {512, FormatDouble, Both(Set(PropFeedback, 0.5), Set(PropMix, 0.5))});
  Register("cutoff_osc_order4", {512, FormatDouble, [](ZelEffect*) {}, true});
  Register("cutoff_osc_order10", {512, FormatDouble, Set<int32_t>(PropOrder, 10), true});
  // The module's tangent is cheapest below an eighth of the rate; this sweep stays above it
  // (6 to 20 kHz at 48 kHz).
  const std::array<double, 3> highCutoffs{6000.0, 20000.0, 8000.0};
  Register("cutoff_osc_above_rate_over_8_order4",
           {512, FormatDouble, Set(PropCutoffRange, highCutoffs), true});
  Register("q_osc_order4", {512, FormatDouble, [](ZelEffect*) {}, false, true});
  // Three and five sections take Q's root by logarithm and exponential, two by square roots.
  Register("q_osc_order6", {512, FormatDouble, Set<int32_t>(PropOrder, 6), false, true});
  Register("q_osc_order10", {512, FormatDouble, Set<int32_t>(PropOrder, 10), false, true});
  Register("all_control_pins", {512, FormatDouble, [](ZelEffect*) {}, true, true, true});
  Register("float_pins", {512, FormatMarker | FormatFloat});
  Register("int16_pins", {512, FormatMarker | FormatInt16});
  Case zeros;
  zeros.zeroEvery = 200;
  Register("plus_zero_every200_order4", zeros);
  zeros.format = FormatMarker | FormatInt16;
  Register("int16_pins_plus_zero_every200", zeros);
  Register("block32", {32});
  Register("block4096", {4096});
  benchmark::RegisterBenchmark("design_sections", DesignBenchmark)->Arg(1)->Arg(5);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
