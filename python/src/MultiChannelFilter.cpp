#include "MultiChannelFilter.h"

#include <algorithm>

namespace pyhost {

namespace {

// Frames interleaved at a time: a piece of every row stays in the cache between the
// gathering, the filter and the scattering back.
constexpr std::size_t PieceFrames = 1024;

}  // namespace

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
  frames_.resize(PieceFrames * static_cast<std::size_t>(channels));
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
                                 const Controls& controls, std::size_t count) {
  const auto channels = static_cast<std::size_t>(channels_);
  double* frames = frames_.data();
  for (std::size_t done = 0; done < count; done += PieceFrames) {
    const std::size_t n = std::min(PieceFrames, count - done);
    // Four rows at a time: four streams read, and a frame's four neighbours written
    // together.
    for (std::size_t c = 0; c < channels; c += 4) {
      const std::size_t rows = std::min<std::size_t>(4, channels - c);
      const double* row = samples + c * stride + done;
      double* at = frames + c;
      if (rows == 4) {
        for (std::size_t f = 0; f < n; ++f) {
          at[f * channels + 0] = row[f];
          at[f * channels + 1] = row[stride + f];
          at[f * channels + 2] = row[2 * stride + f];
          at[f * channels + 3] = row[3 * stride + f];
        }
      } else {
        for (std::size_t k = 0; k < rows; ++k) {
          for (std::size_t f = 0; f < n; ++f) at[f * channels + k] = row[k * stride + f];
        }
      }
    }
    Controls at{};
    for (std::size_t pin = 0; pin < 3; ++pin) {
      if (controls[pin] != nullptr) at[pin] = controls[pin] + done;
    }
    group_->Process(frames, frames, at, n);
    for (std::size_t c = 0; c < channels; c += 4) {
      const std::size_t rows = std::min<std::size_t>(4, channels - c);
      double* row = out + c * stride + done;
      const double* from = frames + c;
      if (rows == 4) {
        for (std::size_t f = 0; f < n; ++f) {
          row[f] = from[f * channels + 0];
          row[stride + f] = from[f * channels + 1];
          row[2 * stride + f] = from[f * channels + 2];
          row[3 * stride + f] = from[f * channels + 3];
        }
      } else {
        for (std::size_t k = 0; k < rows; ++k) {
          for (std::size_t f = 0; f < n; ++f) row[k * stride + f] = from[f * channels + k];
        }
      }
    }
  }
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
