#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "EffectHost.h"
#include "FilterSettings.h"
#include "host/HostCallback.h"

namespace pyhost {

// The host's full scale at 16-bit resolution: samples of -1 … 1 travel through the pins as
// -32768 … 32768, and a control sample of ±32768 sweeps its parameter's whole range.
constexpr double FullScale = FullScale16;

// One module instance driving one channel, as the command-line host drives one: it
// registers the properties, agrees a double pin type of the block length, applies the
// settings, starts processing and feeds the signal block by block, scaled to the full
// scale on the way in and back on the way out.
//
// Blocks follow a fixed grid over the whole stream: every block but a stream's last ends
// at a multiple of the block length counted from the first sample ever processed, however
// the signal is divided between calls of Process. The module treats an all-zero block as
// silence (it does not run the sections), so only where a call boundary splits a block does
// cutting the stream differently give other samples.
class ChannelInstance {
 public:
  // Controls: one pointer per control pin (cutoff, Q, gain); null leaves the pin open.
  using Controls = std::array<const double*, 3>;

  // Throws std::runtime_error when the module makes no instance, std::invalid_argument for
  // a setting that is not finite.
  ChannelInstance(const hostkit::ModuleLibrary& module, int32_t sampleRate, int32_t blockLength,
                  const FilterSettings& settings);

  // Filters count samples from in into out (which may be in); controls hold count values
  // each, -1 … 1 spanning the range (beyond that, beyond it).
  void Process(const double* in, double* out, const Controls& controls, std::size_t count);

  // What the module stored differently from the settings asked.
  std::vector<std::string> Apply(const FilterSettings& settings);
  const std::vector<std::string>& clampReports() const { return clampReports_; }
  ZelEffect* effect() const { return host_.effect(); }
  hostkit::EffectHost& host() { return host_; }

 private:
  void ProcessBlock(const double* in, double* out, const Controls& controls, int32_t length);

  hostkit::EffectHost host_;
  int32_t blockLength_;
  uint64_t position_ = 0;  // samples processed since the start
  std::vector<std::string> clampReports_;
  std::array<std::vector<double>, 5> pins_;  // the four inputs, then the output
};

}  // namespace pyhost
