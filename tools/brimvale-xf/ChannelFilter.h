#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "EffectHost.h"
#include "PropertySettings.h"

namespace cli {

// The sample format the host hands the module.
enum class PinFormat { Double, Float, Int32, Int16 };

PinFormat ParsePinFormat(const std::string& name);  // throws UsageError

struct FilterSetup {
  int32_t sampleRate = 48000;
  int32_t blockLength = 512;
  PinFormat pinFormat = PinFormat::Double;
  int32_t resolution = 16;  // 16 or 32: the host's full scale
};

// One module instance driving one channel, as a host does: it registers the properties,
// agrees the pin type, applies the settings, starts processing and feeds the signal
// block by block. Samples are in the file's range (1.0 is full scale) and are scaled to the
// host's full scale on the way in and back on the way out.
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
  ZelEffect* effect() const { return host_.effect(); }
  double fullScale() const { return fullScale_; }

 private:
  void Encode(const double* values, std::vector<uint8_t>& pin, int32_t count) const;
  void Decode(const std::vector<uint8_t>& pin, double* values, int32_t count) const;

  hostkit::EffectHost host_;
  FilterSetup setup_;
  uint32_t formatFlags_;
  std::size_t sampleSize_;
  double fullScale_;
  std::vector<std::string> clampReports_;
  std::vector<uint8_t> pins_[5];  // four inputs, then the output
};

}  // namespace cli
