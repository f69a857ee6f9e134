/*
 * Splits a file's interleaved channels into groups, runs each group through a filter of its own
 * and puts the results back in place. The constructor settles the split once, and applies the same
 * settings to every group before starting it. Each call of Process then either hands the whole
 * chunk to a lone group or gives every group a thread, which copies its channels out, filters them
 * and copies them back.
 */
#include "ChannelFilter.h"

#include <algorithm>
#include <stdexcept>
#include <thread>

#include "CliError.h"

namespace cli {

PinFormat ParsePinFormat(const std::string& name) {
  if (const auto format = hostkit::PinFormatNamed(name)) return *format;
  throw UsageError("--pin-format: '" + name + "' is not one of double, float, int32, int16");
}

namespace {

// Frames of one group that are gathered out of a shared chunk at a time: a group's share
// stays in the cache between the gathering, the filter and the scattering back.
constexpr std::size_t PieceFrames = 2048;

// Turns the host kit's runtime_error into a RunError with the same text; only the construction is
// covered, not the settings or the start that follow.
std::unique_ptr<hostkit::ChannelGroup> MakeGroup(const hostkit::ModuleLibrary& module,
                                                 const FilterSetup& setup, int32_t channels) {
  try {
    return std::make_unique<hostkit::ChannelGroup>(
        module,
        hostkit::ChannelSetup{setup.sampleRate, setup.blockLength, setup.pinFormat,
                              setup.resolution},
        channels);
  } catch (const std::runtime_error& error) {
    throw RunError(error.what());
  }
}

}  // namespace

ChannelFilter::ChannelFilter(const hostkit::ModuleLibrary& module, const FilterSetup& setup,
                             const PropertySettings& settings, int32_t channels, unsigned threads)
    : channels_(std::max(channels, 1)) {
  // Whole lane widths per group, so that no group runs narrower lanes than it must; the
  // instances of another build's module are independent anyway.
  const bool lanes = hostkit::ChannelGroup::SameRelease(module);
  const int32_t width = lanes ? ChannelBank::LaneWidth() : 1;
  const int32_t units = (channels_ + width - 1) / width;
  // At least one group, even for 0 threads, and never more than there are units, so no group is
  // left without channels.
  const int32_t count = std::clamp<int32_t>(static_cast<int32_t>(threads), 1, units);
  for (int32_t g = 0, first = 0; g < count; ++g) {
    // The first units % count groups take one unit more, and the last group may end in a partly
    // filled one. With 10 channels, width 4 and 2 threads: 3 units, so group 0 gets 8 channels and
    // group 1 gets min(4, 2) = 2.
    const int32_t unitsHere = units / count + (g < units % count ? 1 : 0);
    const int32_t size = std::min(unitsHere * width, channels_ - first);
    Group group;
    group.group = MakeGroup(module, setup, size);
    group.first = first;
    std::vector<std::string> reports = settings.ApplyTo(group.group->host());
    // Every group is given the same settings, so the first one's reports are kept alone.
    if (g == 0) clampReports_ = std::move(reports);
    group.group->Start();
    if (count > 1) group.samples.resize(PieceFrames * static_cast<std::size_t>(size));
    groups_.push_back(std::move(group));
    first += size;
  }
}

ChannelFilter::~ChannelFilter() = default;

uint64_t ChannelFilter::nonFiniteInputs() const {
  uint64_t total = 0;
  for (const Group& group : groups_) total += group.group->nonFiniteInputs();
  return total;
}

void ChannelFilter::ProcessGroup(Group& group, double* frames,
                                 const hostkit::ChannelGroup::Controls& controls,
                                 std::size_t count) {
  const auto all = static_cast<std::size_t>(channels_);
  const auto size = static_cast<std::size_t>(group.group->channels());
  const auto first = static_cast<std::size_t>(group.first);
  double* mine = group.samples.data();
  for (std::size_t done = 0; done < count; done += PieceFrames) {
    const std::size_t n = std::min(PieceFrames, count - done);
    // The group's first sample in this piece: with 10 channels and first = 8, frame 1 of the chunk
    // is read from index 18.
    double* chunk = frames + done * all + first;
    for (std::size_t f = 0; f < n; ++f) std::copy_n(chunk + f * all, size, mine + f * size);
    hostkit::ChannelGroup::Controls at{};
    for (std::size_t pin = 0; pin < 3; ++pin) {
      // Controls hold one value a frame, not one a channel, so they advance by done alone; a null
      // one stays null.
      if (controls[pin] != nullptr) at[pin] = controls[pin] + done;
    }
    group.group->Process(mine, mine, at, n);
    for (std::size_t f = 0; f < n; ++f) std::copy_n(mine + f * size, size, chunk + f * all);
  }
}

void ChannelFilter::Process(double* frames, const double* cutoffMod, const double* qMod,
                            const double* gainMod, std::size_t count) {
  const hostkit::ChannelGroup::Controls controls{cutoffMod, qMod, gainMod};
  if (groups_.size() == 1) {
    groups_.front().group->Process(frames, frames, controls, count);
    return;
  }
  // Each thread its own channels of the chunk.
  std::vector<std::jthread> workers;
  for (std::size_t g = 1; g < groups_.size(); ++g) {
    workers.emplace_back([&, g] { ProcessGroup(groups_[g], frames, controls, count); });
  }
  // The calling thread takes group 0 itself; the jthreads join as workers goes out of scope, so
  // the chunk is complete on return.
  ProcessGroup(groups_.front(), frames, controls, count);
}

}  // namespace cli
