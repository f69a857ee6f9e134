#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ChannelDriver.h"
#include "EffectHost.h"
#include "FilterSettings.h"

namespace pyhost {

// One channel: the host kit's channel driver (ChannelDriver.h) on double pins at the
// 16-bit full scale, with the package's settings applied and processing started. Blocks
// follow one grid over the whole stream, so a stream cut into chunks of any size gives what
// one call gives, to the bit.
class ChannelInstance {
 public:
  // Controls: one pointer per control pin (cutoff, Q, gain); null leaves the pin open.
  using Controls = hostkit::ChannelDriver::Controls;

  // Throws std::runtime_error when the module makes no instance, std::invalid_argument for
  // a setting that is not finite.
  ChannelInstance(const hostkit::ModuleLibrary& module, int32_t sampleRate, int32_t blockLength,
                  const FilterSettings& settings);

  // Filters count samples from in into out (which may be in); controls hold count values
  // each, -1 … 1 spanning the range (beyond that, beyond it).
  void Process(const double* in, double* out, const Controls& controls, std::size_t count) {
    driver_.Process(in, out, controls, count);
  }

  // What the module stored differently from the settings asked.
  std::vector<std::string> Apply(const FilterSettings& settings);
  const std::vector<std::string>& clampReports() const { return clampReports_; }
  ZelEffect* effect() const { return driver_.effect(); }
  hostkit::EffectHost& host() { return driver_.host(); }

 private:
  hostkit::ChannelDriver driver_;
  std::vector<std::string> clampReports_;
};

}  // namespace pyhost
