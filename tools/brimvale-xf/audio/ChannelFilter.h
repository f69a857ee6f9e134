#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ChannelDriver.h"
#include "EffectHost.h"
#include "PinFormat.h"
#include "PropertySettings.h"

namespace cli {

// The sample format the host hands the module.
using PinFormat = hostkit::PinFormat;

PinFormat ParsePinFormat(const std::string& name);  // throws UsageError

struct FilterSetup {
  int32_t sampleRate = 48000;
  int32_t blockLength = 512;
  PinFormat pinFormat = PinFormat::Double;
  int32_t resolution = 16;  // 16 or 32: the host's full scale
};

// One channel of a file: the host kit's channel driver (ChannelDriver.h) with the
// command line's settings applied and processing started. Samples are in the file's range
// (1.0 is full scale).
class ChannelFilter {
 public:
  ChannelFilter(const hostkit::ModuleLibrary& module, const FilterSetup& setup,
                const PropertySettings& settings);

  // Filters samples in place; a control array is null when its pin is not connected, and
  // otherwise holds count values in -1 … 1 (beyond that, beyond the range).
  void Process(double* samples, const double* cutoffMod, const double* qMod, const double* gainMod,
               std::size_t count);

  // What the module stored differently from the settings asked.
  const std::vector<std::string>& clampReports() const { return clampReports_; }
  ZelEffect* effect() const { return driver_.effect(); }
  // NaN and infinite input samples, taken as 0.
  uint64_t nonFiniteInputs() const { return driver_.nonFiniteInputs(); }

 private:
  hostkit::ChannelDriver driver_;
  std::vector<std::string> clampReports_;
};

}  // namespace cli
