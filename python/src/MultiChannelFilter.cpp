#include "MultiChannelFilter.h"

#include <algorithm>
#include <thread>

namespace pyhost {

MultiChannelFilter::MultiChannelFilter(std::shared_ptr<const hostkit::ModuleLibrary> module,
                                       int32_t sampleRate, int32_t channels, int32_t blockLength,
                                       const FilterSettings& settings)
    : module_(std::move(module)),
      sampleRate_(sampleRate),
      channelCount_(channels),
      blockLength_(blockLength) {
  Build(settings);
  clampReports_ = channels_.front()->clampReports();
  settings_ = ReadSettings(channels_.front()->effect());
}

void MultiChannelFilter::Build(const FilterSettings& settings) {
  std::vector<std::unique_ptr<ChannelInstance>> made;
  for (int32_t c = 0; c < channelCount_; ++c) {
    made.push_back(
        std::make_unique<ChannelInstance>(*module_, sampleRate_, blockLength_, settings));
  }
  channels_ = std::move(made);
}

void MultiChannelFilter::Process(const double* samples, double* out, std::size_t stride,
                                 const ChannelInstance::Controls& controls, std::size_t count,
                                 unsigned threads) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const auto channels = static_cast<unsigned>(channels_.size());
  const unsigned workers = std::min(threads == 0 ? cores : threads, channels);
  // Each thread takes every workers-th channel.
  const auto work = [&](unsigned first) {
    for (unsigned c = first; c < channels; c += workers) {
      channels_[c]->Process(samples + c * stride, out + c * stride, controls, count);
    }
  };
  std::vector<std::jthread> pool;
  for (unsigned t = 1; t < workers; ++t) pool.emplace_back(work, t);
  work(0);
}

std::vector<std::string> MultiChannelFilter::Apply(const FilterSettings& settings) {
  CheckFinite(settings);
  std::vector<std::string> reports = channels_.front()->Apply(settings);
  for (std::size_t c = 1; c < channels_.size(); ++c) channels_[c]->Apply(settings);
  // The values a control pin may have moved are taken from the instance only where this
  // call set them or their range.
  FilterSettings stored = ReadSettings(channels_.front()->effect());
  if (!settings.cutoff && !settings.cutoffRange) stored.cutoff = settings_.cutoff;
  if (!settings.q && !settings.qRange) stored.q = settings_.q;
  if (!settings.gain && !settings.gainRange) stored.gain = settings_.gain;
  settings_ = stored;
  return reports;
}

void MultiChannelFilter::Reset() {
  Build(settings_);
  // Everything in settings_ lies within its limits, yet a range's minimum is capped at the
  // maximum in force before it: one that lies above the default maximum lands only at the
  // second application, which changes nothing else.
  for (auto& channel : channels_) channel->Apply(settings_);
}

}  // namespace pyhost
