#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ControlValues.h"
#include "EffectHost.h"
#include "ModuleFacts.h"
#include "ModuleLibrary.h"
#include "ResponseAnalysis.h"

namespace ui {

// What the window draws for one set of control values.
struct MeasuredResponse {
  cli::Response spectrum;  // bin by bin, 0 Hz to half the rate
  // The values the module stored, after its ranges clamped what the ports asked.
  double cutoffHz = 0.0;
  double q = 0.0;
  int32_t order = 0;
  bool muted = false;
  bool bypassed = false;
};

// The ports' defaults as the bridge takes them from the module (the values a double-click
// restores, and what the window shows before the host sends its own), and the orders the
// module builds.
struct ModuleDefaults {
  ControlValues controls{};
  std::vector<int32_t> orders;  // ascending
};

// Measures the response of the module the plugin runs, as it sounds: a fresh instance
// given the same settings as the bridge gives its own (its own ApplyChanges), one impulse through
// ProcessBlock as a single block (a later all-zero block would count as silence and cut the
// ringing), then its spectrum. Not for the audio thread: it loads, allocates and takes
// milliseconds.
class ResponseProbe {
 public:
  // length: samples of the impulse response, which sets the bin width (rate / length).
  ResponseProbe(const std::string& modulePath, int32_t sampleRate, int32_t length = 65536);

  MeasuredResponse Measure(const ControlValues& controls) const;
  ModuleDefaults Defaults() const;
  int32_t sampleRate() const { return sampleRate_; }

 private:
  hostkit::ModuleLibrary module_;
  bridge::ModuleFacts facts_;
  int32_t sampleRate_;
  int32_t length_;
};

}  // namespace ui
