// What a DAW user meets when moving a low-pass plugin's controls, on any LV2 plugin, for the
// comparison in benchmarks/README.md. In 256-frame blocks at 48 kHz, through the tests' own
// lilv host with a worker:
//   - a cutoff step from 1 kHz to 4 kHz and a Q step from 10 to 1 on 100 Hz at 0.5 plus
//     1.5 kHz at 0.25: the peak above 6 kHz from 100 ms before the step on;
//   - a cutoff swept from 20 Hz to 20 kHz in one second (in pitch), a new value every block
//     and every 6 blocks, on a 100 Hz sine at 0.5: the peak above 10 kHz;
//   - the cutoff at 20 kHz at a 44.1 kHz rate: the level of a 1 kHz sine, in dB;
//   - a 0.1 s noise burst at the lowest cutoff and the highest Q the plugin takes, then 10 s
//     of silence: how many output samples are subnormal numbers.
// Values beyond a plugin's port range are clamped to it (as a host's automation is).
//
// usage: brimvale-xf-lv2-control-changes PLUGIN_URI CUTOFF_SYMBOL Q_SYMBOL [SYMBOL=VALUE ...]
//        (plugins are looked up in LV2_PATH; the settings are applied before activation)

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "ClickMeasure.h"
#include "Lv2Host.h"

namespace {

constexpr std::size_t Block = 256;

struct Setting {
  std::string symbol;
  float value;
};

struct Plugin {
  const char* uri;
  const char* cutoff;
  const char* q;
  std::vector<Setting> setup;
};

// The port's bounds, for clamping.
void Bounds(const Lv2Host& host, const char* symbol, float& minimum, float& maximum) {
  const LilvPlugin* plugin = host.plugin();
  const uint32_t n = lilv_plugin_get_num_ports(plugin);
  std::vector<float> low(n), high(n), defaults(n);
  lilv_plugin_get_port_ranges_float(plugin, low.data(), high.data(), defaults.data());
  const uint32_t i = host.PortIndex(symbol);
  minimum = low[i];
  maximum = high[i];
}

float Clamped(const Lv2Host& host, const char* symbol, float value) {
  float minimum = 0, maximum = 0;
  Bounds(host, symbol, minimum, maximum);
  return std::clamp(value, minimum, maximum);
}

std::vector<float> Sines(std::size_t n, double rate, double a100, double a1500, double a1000) {
  std::vector<float> x(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = double(i) / rate;
    x[i] = float(a100 * std::sin(2 * M_PI * 100 * t) + a1500 * std::sin(2 * M_PI * 1500 * t) +
                 a1000 * std::sin(2 * M_PI * 1000 * t));
  }
  return x;
}

Lv2Host& Prepared(Lv2Host& host, const Plugin& p) {
  for (const Setting& s : p.setup) host.Set(s.symbol.c_str(), s.value);
  return host;
}

// The peak above `hz` from `from` on, of the output for `changes`.
double Click(const Plugin& p, const std::vector<float>& input, const std::vector<Setting>& before,
             std::vector<Lv2Host::Change> changes, double hz, std::size_t from) {
  Lv2Host host(Block, true, click::Rate, p.uri);
  Prepared(host, p);
  for (const Setting& s : before)
    host.Set(s.symbol.c_str(), Clamped(host, s.symbol.c_str(), s.value));
  for (auto& c : changes) c.value = Clamped(host, c.symbol, c.value);
  host.Activate();
  const std::vector<float> out = host.Process(input, Block, changes);
  return click::PeakDb(click::Above(out, hz), from, out.size());
}

std::vector<Lv2Host::Change> Sweep(const char* cutoff, std::size_t blocks) {
  std::vector<Lv2Host::Change> changes;
  for (std::size_t at = 12000; at <= 60000; at += blocks * Block) {
    const double share = std::min(1.0, double(at - 12000) / 48000.0);
    changes.push_back({at, cutoff, float(20.0 * std::pow(1000.0, share))});
  }
  return changes;
}

double Rms(const std::vector<float>& x, std::size_t from) {
  double sum = 0;
  for (std::size_t i = from; i < x.size(); ++i) sum += double(x[i]) * x[i];
  return std::sqrt(sum / double(x.size() - from));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s PLUGIN_URI CUTOFF_SYMBOL Q_SYMBOL [SYMBOL=VALUE ...]\n",
                 argv[0]);
    return 2;
  }
  Plugin p{argv[1], argv[2], argv[3], {}};
  for (int i = 4; i < argc; ++i) {
    const char* equals = std::strchr(argv[i], '=');
    if (equals == nullptr) {
      std::fprintf(stderr, "not SYMBOL=VALUE: %s\n", argv[i]);
      return 2;
    }
    p.setup.push_back(
        {std::string(const_cast<const char*>(argv[i]), equals), std::strtof(equals + 1, nullptr)});
  }
  try {
    const std::vector<float> twoTones = Sines(96000, click::Rate, 0.5, 0.25, 0);
    const std::vector<float> bass = Sines(96000, click::Rate, 0.5, 0, 0);
    const double cutoffStep =
        Click(p, twoTones, {{p.cutoff, 1000}}, {{24000, p.cutoff, 4000}}, 6000, 19200);
    const double qStep =
        Click(p, twoTones, {{p.cutoff, 1000}, {p.q, 10}}, {{24000, p.q, 1}}, 6000, 19200);
    const double sweep1 = Click(p, bass, {}, Sweep(p.cutoff, 1), 10000, 7200);
    const double sweep6 = Click(p, bass, {}, Sweep(p.cutoff, 6), 10000, 7200);

    // Fully open at 44.1 kHz.
    const std::vector<float> tone = Sines(44032, 44100, 0, 0, 0.5);
    Lv2Host open(Block, true, 44100, p.uri);
    Prepared(open, p).Set(p.cutoff, Clamped(open, p.cutoff, 20000));
    open.Activate();
    const std::vector<float> opened = open.Process(tone, Block);
    const double openDb = 20 * std::log10(std::max(1e-30, Rms(opened, 22016) / Rms(tone, 22016)));

    // The tail of a burst at the lowest cutoff and highest Q.
    std::vector<float> burst(10 * 48000 / Block * Block, 0.0f);
    uint64_t seed = 1;
    for (std::size_t i = 0; i < 4800; ++i) {
      seed = seed * 6364136223846793005ull + 1442695040888963407ull;
      burst[i] = float(double(seed >> 11) / double(1ull << 53) - 0.5);
    }
    Lv2Host tail(Block, true, click::Rate, p.uri);
    Prepared(tail, p);
    float low = 0, high = 0;
    Bounds(tail, p.cutoff, low, high);
    tail.Set(p.cutoff, low);
    Bounds(tail, p.q, low, high);
    tail.Set(p.q, high);
    tail.Activate();
    const std::vector<float> tailOut = tail.Process(burst, Block);
    const auto subnormals = std::count_if(
        tailOut.begin(), tailOut.end(), [](float x) { return std::fpclassify(x) == FP_SUBNORMAL; });

    std::printf("%s\n  cutoff 1 kHz -> 4 kHz, above 6 kHz: %7.1f dBFS\n", p.uri, cutoffStep);
    std::printf("  Q 10 -> 1, above 6 kHz:             %7.1f dBFS\n", qStep);
    std::printf("  sweep every block, above 10 kHz:    %7.1f dBFS\n", sweep1);
    std::printf("  sweep every 6 blocks, above 10 kHz: %7.1f dBFS\n", sweep6);
    std::printf("  cutoff 20 kHz at 44.1 kHz, 1 kHz:   %7.1f dB\n", openDb);
    std::printf("  subnormal samples after a burst:    %7ld\n", long(subnormals));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[1], e.what());
    return 1;
  }
  return 0;
}
