#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ChannelInstance.h"
#include "FilterSettings.h"
#include "ModuleLibrary.h"

namespace pyhost {

// One module instance per channel with the same settings, and the control signals shared
// by every channel. The channels are independent, so they run on parallel threads and give
// the same samples whatever the number of threads. Not safe for concurrent calls: the
// caller serialises them.
class MultiChannelFilter {
 public:
  MultiChannelFilter(std::shared_ptr<const hostkit::ModuleLibrary> module, int32_t sampleRate,
                     int32_t channels, int32_t blockLength, const FilterSettings& settings);

  // samples and out: one row of count samples per channel, each row stride samples after
  // the one before (out may be samples). threads: 0 for one per core; never more than
  // there are channels.
  void Process(const double* samples, double* out, std::size_t stride,
               const ChannelInstance::Controls& controls, std::size_t count, unsigned threads);

  // Applies settings to every channel; returns the first channel's clamp reports.
  std::vector<std::string> Apply(const FilterSettings& settings);
  // A fresh state: new instances with the settings in force, as a new filter would start.
  void Reset();

  const std::vector<std::string>& clampReports() const { return clampReports_; }
  // The settings in force: what the constructor and Apply stored. A control pin moves its
  // parameter while it plays; that does not change these.
  const FilterSettings& settings() const { return settings_; }
  int32_t sampleRate() const { return sampleRate_; }
  int32_t channels() const { return static_cast<int32_t>(channels_.size()); }
  int32_t blockLength() const { return blockLength_; }

 private:
  void Build(const FilterSettings& settings);

  std::shared_ptr<const hostkit::ModuleLibrary> module_;
  int32_t sampleRate_;
  int32_t channelCount_;
  int32_t blockLength_;
  std::vector<std::unique_ptr<ChannelInstance>> channels_;
  std::vector<std::string> clampReports_;
  FilterSettings settings_;
};

}  // namespace pyhost
