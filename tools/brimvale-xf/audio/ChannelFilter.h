#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ChannelGroup.h"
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

// A file's filter: all its channels share the command line's settings (and a modulation
// file), so they run through the host kit's channel groups (ChannelGroup.h), each channel
// to the bit what one module instance of its own gives. With several threads the channels
// are split into that many groups of whole lane widths, one per thread. Samples are frames
// of interleaved channels in the file's range (1.0 is full scale).
class ChannelFilter {
 public:
  ChannelFilter(const hostkit::ModuleLibrary& module, const FilterSetup& setup,
                const PropertySettings& settings, int32_t channels = 1, unsigned threads = 1);
  ~ChannelFilter();

  // Filters count frames in place; a control array is null when its pin is not connected,
  // and otherwise holds count values in -1 … 1 (beyond that, beyond the range), shared by
  // every channel.
  void Process(double* frames, const double* cutoffMod, const double* qMod, const double* gainMod,
               std::size_t count);

  // What the module stored differently from the settings asked.
  const std::vector<std::string>& clampReports() const { return clampReports_; }
  ZelEffect* effect() const { return groups_.front().group->effect(); }
  // NaN and infinite input samples, taken as 0, in all channels.
  uint64_t nonFiniteInputs() const;
  // Groups of channels, one per thread.
  std::size_t groups() const { return groups_.size(); }

 private:
  struct Group {
    std::unique_ptr<hostkit::ChannelGroup> group;
    int32_t first = 0;            // its first channel in the file
    std::vector<double> samples;  // its channels' frames while several groups share a chunk
  };
  void ProcessGroup(Group& group, double* frames, const hostkit::ChannelGroup::Controls& controls,
                    std::size_t count);

  int32_t channels_;
  std::vector<Group> groups_;
  std::vector<std::string> clampReports_;
};

}  // namespace cli
