#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ControlValues.h"
#include "EffectHost.h"
#include "MeasuredResponse.h"
#include "ModuleFacts.h"
#include "ModuleLibrary.h"

namespace ui {

// The ports' defaults as the bridge takes them from the module (the values a double-click
// restores, and what the window shows before the host sends its own), and the orders the
// module builds.
struct ModuleDefaults {
  ControlValues controls{};
  ControlValues minimum{}, maximum{};  // each control port's bounds
  std::vector<int32_t> orders;         // ascending
};

// Measures the response of the module the plugin runs, as it sounds, with the response
// library as the command-line host does: fresh instances given the same settings as the
// bridge gives its own (through its ApplyChanges), each running one of the library's
// impulses through ProcessBlock as a single block. Not for the audio thread: it loads, allocates
// and takes milliseconds.
class ResponseProbe {
 public:
  // length: samples of the impulse response, which sets the bin width (rate / length).
  ResponseProbe(const std::string& modulePath, int32_t sampleRate, int32_t length = 65536);

  MeasuredResponse Measure(const ControlValues& controls) const;
  ModuleDefaults Defaults() const;
  int32_t sampleRate() const { return sampleRate_; }

 private:
  // Runs a fresh instance with these settings over block (full scale 1) as one block; the
  // stored settings go into `measured` when it is given.
  void Run(const ControlValues& controls, std::vector<double>& block,
           MeasuredResponse* measured) const;

  hostkit::ModuleLibrary module_;
  bridge::ModuleFacts facts_;
  int32_t sampleRate_;
  int32_t length_;
};

}  // namespace ui
