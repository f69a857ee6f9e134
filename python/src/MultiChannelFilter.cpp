#include "MultiChannelFilter.h"

namespace pyhost {

MultiChannelFilter::MultiChannelFilter(std::shared_ptr<const hostkit::ModuleLibrary> module,
                                       int32_t sampleRate, int32_t channels, int32_t blockLength,
                                       const FilterSettings& settings)
    : module_(std::move(module)),
      sampleRate_(sampleRate),
      channels_(channels),
      blockLength_(blockLength) {
  CheckFinite(settings);
  group_ = Build(settings, &clampReports_);
  settings_ = ReadSettings(group_->effect());
}

std::unique_ptr<hostkit::ChannelGroup> MultiChannelFilter::Build(
    const FilterSettings& settings, std::vector<std::string>* reports) {
  auto group = std::make_unique<hostkit::ChannelGroup>(
      *module_, hostkit::ChannelSetup{sampleRate_, blockLength_, hostkit::PinFormat::Double, 16},
      channels_);
  std::vector<std::string> said = ApplySettings(group->host(), settings);
  if (reports != nullptr) {
    *reports = std::move(said);
  } else {
    // Everything in settings_ lies within its limits, yet a range's minimum is capped at
    // the maximum in force before it: one that lies above the default maximum lands only
    // at the second application, which changes nothing else.
    ApplySettings(group->host(), settings);
  }
  group->Start();
  return group;
}

void MultiChannelFilter::Process(const double* samples, double* out, std::size_t stride,
                                 const Controls& controls, std::size_t count, bool stream) {
  group_->ProcessRows(samples, out, stride, controls, count, stream);
}

std::vector<std::string> MultiChannelFilter::Apply(const FilterSettings& settings) {
  CheckFinite(settings);
  // The group brings every channel up to the instance's setting before its next sample.
  std::vector<std::string> reports = ApplySettings(group_->host(), settings);
  // The values a control pin may have moved are taken from the instance only where this
  // call set them or their range.
  FilterSettings stored = ReadSettings(group_->effect());
  if (!settings.cutoff && !settings.cutoffRange) stored.cutoff = settings_.cutoff;
  if (!settings.q && !settings.qRange) stored.q = settings_.q;
  if (!settings.gain && !settings.gainRange) stored.gain = settings_.gain;
  settings_ = stored;
  return reports;
}

void MultiChannelFilter::Reset() {
  group_ = Build(settings_, nullptr);
}

}  // namespace pyhost
