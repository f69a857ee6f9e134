#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ChannelGroup.h"
#include "FilterSettings.h"
#include "ModuleLibrary.h"

namespace pyhost {

// Channels with the same settings and the control signals shared by every channel: the
// host kit's channel group (ChannelGroup.h) on double pins at the 16-bit full scale, so
// that each channel gives to the bit what one module instance of its own gives. Blocks
// follow one grid over the whole stream, so a stream cut into chunks of any size gives what
// one call gives. Not safe for concurrent calls: the caller serialises them.
class MultiChannelFilter {
 public:
  using Controls = hostkit::ChannelGroup::Controls;

  // Throws std::runtime_error when the module makes no instance, std::invalid_argument for
  // a setting that is not finite.
  MultiChannelFilter(std::shared_ptr<const hostkit::ModuleLibrary> module, int32_t sampleRate,
                     int32_t channels, int32_t blockLength, const FilterSettings& settings);

  // samples and out: one row of count samples per channel, each row stride samples after
  // the one before (out may be samples). Controls hold count values each, -1 … 1 spanning
  // the range (beyond that, beyond it). `stream`: out is far larger than the caches (see
  // ChannelGroup::ProcessRows).
  void Process(const double* samples, double* out, std::size_t stride, const Controls& controls,
               std::size_t count, bool stream);

  // Applies settings to every channel; returns the clamp reports.
  std::vector<std::string> Apply(const FilterSettings& settings);
  // A fresh state: a new group with the settings in force, as a new filter would start.
  void Reset();

  const std::vector<std::string>& clampReports() const { return clampReports_; }
  // The settings in force: what the constructor and Apply stored. A control pin moves its
  // parameter while it plays; that does not change these.
  const FilterSettings& settings() const { return settings_; }
  int32_t sampleRate() const { return sampleRate_; }
  int32_t channels() const { return channels_; }
  int32_t blockLength() const { return blockLength_; }
  // NaN and infinite input samples of a channel, taken as 0, since the last Reset().
  uint64_t nonFiniteInputs(std::size_t channel) const {
    return group_->nonFiniteInputs(static_cast<int32_t>(channel));
  }

 private:
  std::unique_ptr<hostkit::ChannelGroup> Build(const FilterSettings& settings,
                                               std::vector<std::string>* reports);

  std::shared_ptr<const hostkit::ModuleLibrary> module_;
  int32_t sampleRate_;
  int32_t channels_;
  int32_t blockLength_;
  std::unique_ptr<hostkit::ChannelGroup> group_;
  std::vector<std::string> clampReports_;
  FilterSettings settings_;
};

}  // namespace pyhost
