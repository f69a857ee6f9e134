// The click measure of the LV2 tests (tests/lv2/ClickMeasure.h) on any LV2 plugin, for the
// comparison in benchmarks/README.md: a 1 kHz tone at -6 dBFS in 256-frame blocks, the
// setup applied before activation, then each change 0.375 s after the previous one (the
// first at 0.25 s); printed is the peak of the content above 4 kHz around each change.
//
// usage: brimvale-xf-lv2-clicks PLUGIN_URI [SYMBOL=VALUE ...] -- SYMBOL=VALUE ...
//        (plugins are looked up in LV2_PATH)

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "ClickMeasure.h"
#include "Lv2Host.h"

namespace {

struct Setting {
  std::string symbol;
  float value;
};

bool Parse(const char* text, Setting& setting) {
  const char* equals = std::strchr(text, '=');
  if (equals == nullptr) return false;
  setting.symbol.assign(text, equals);
  setting.value = std::strtof(equals + 1, nullptr);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<Setting> setup, changes;
  bool afterDashes = false;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) {
      afterDashes = true;
      continue;
    }
    Setting s;
    if (!Parse(argv[i], s)) {
      std::fprintf(stderr, "not SYMBOL=VALUE: %s\n", argv[i]);
      return 2;
    }
    (afterDashes ? changes : setup).push_back(s);
  }
  if (argc < 2 || changes.empty()) {
    std::fprintf(stderr, "usage: %s PLUGIN_URI [SYMBOL=VALUE ...] -- SYMBOL=VALUE ...\n", argv[0]);
    return 2;
  }
  constexpr std::size_t Block = 256, First = 12000, Spacing = 18000;
  try {
    Lv2Host host(Block, true, click::Rate, argv[1]);
    for (const Setting& s : setup) host.Set(s.symbol.c_str(), s.value);
    host.Activate();
    std::vector<Lv2Host::Change> timeline;
    for (std::size_t k = 0; k < changes.size(); ++k) {
      timeline.push_back({First + k * Spacing, changes[k].symbol.c_str(), changes[k].value});
    }
    const std::vector<float> out =
        host.Process(click::Tone(First + changes.size() * Spacing), Block, timeline);
    const std::vector<double> high = click::AboveFourKilohertz(out);
    std::printf("%s\n  steady, before the first change: %7.1f dBFS\n", argv[1],
                click::PeakDb(high, 4800, First - 480));
    for (const auto& change : timeline) {
      std::printf("  %s = %g: %7.1f dBFS\n", change.symbol, change.value,
                  click::PeakDb(high, change.at - 480, change.at + 9600));
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[1], e.what());
    return 1;
  }
  return 0;
}
