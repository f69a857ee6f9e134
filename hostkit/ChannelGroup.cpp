#include "ChannelGroup.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "PropertyAccess.h"
#include "RowExchange.h"
#include "SampleScan.h"
#include "SettingRequests.h"
#include "Version.h"
#include "filter/design/ElementaryFunctions.h"
#include "host/HostCallback.h"
#include "params/PropertyId.h"

namespace hostkit {

namespace {

// Frames of one channel that the per-instance path hands its driver at a time.
constexpr std::size_t PieceFrames = 4096;
// Frames of every channel that ProcessRows() exchanges at a time where it goes through
// Process(): a piece of every row stays in the cache between the exchanges and the filter.
constexpr std::size_t RowPieceFrames = 256;

}  // namespace

bool ChannelGroup::SameRelease(const ModuleLibrary& module) {
  const auto record = module.VersionRecord();
  const auto version = record.find("FileVersion");
  return version != record.end() && version->second == BRIMVALE_VERSION;
}

ChannelGroup::ChannelGroup(const ModuleLibrary& module, const ChannelSetup& setup, int32_t channels,
                           GroupPath path)
    : channels_(channels) {
  if (channels < 1) throw std::runtime_error("a channel group needs at least one channel");
  scans_.resize(static_cast<std::size_t>(channels));
  // One channel runs faster through its instance's own cascade than through the lanes
  // (from Python, here: 185 against 126 M samples/s at order 4, 172 against 72 at order 10).
  const bool lanes = path == GroupPath::Lanes ||
                     (path == GroupPath::Chosen && channels > 1 && SameRelease(module));
  const int32_t instances = lanes ? 1 : channels;
  for (int32_t c = 0; c < instances; ++c) {
    drivers_.push_back(std::make_unique<ChannelDriver>(module, setup));
  }
  const auto n = static_cast<std::size_t>(channels);
  if (!lanes) {
    values_.assign(GridTile(PieceFrames), 0.0);
    return;
  }
  bank_ = std::make_unique<ChannelBank>(channels, setup.blockLength);
  bank_->sampleRate = setup.sampleRate;
  controlScale_ = drivers_.front()->controlScale();
  bank_->fullScale = controlScale_;
  audioScale_ = setup.pinFormat == PinFormat::Double ? 1.0 : controlScale_;
  tails_.assign(n, TailContinuity(setup.sampleRate));
  nonFinite_.assign(n, 0);
  silent_.assign(n, 0);
  carried_.assign(n, 0);
  const auto samples = n * static_cast<std::size_t>(setup.blockLength);
  values_.assign(samples, 0.0);
  levels_.assign(samples, 0.0);
  for (auto& row : control_) row.assign(static_cast<std::size_t>(setup.blockLength), 0.0);
}

ChannelGroup::~ChannelGroup() = default;

uint64_t ChannelGroup::nonFiniteInputs(int32_t channel) const {
  const auto c = static_cast<std::size_t>(channel);
  return bank_ ? nonFinite_.at(c) : drivers_.at(c)->nonFiniteInputs();
}

uint64_t ChannelGroup::nonFiniteInputs() const {
  uint64_t total = 0;
  for (int32_t c = 0; c < channels_; ++c) total += nonFiniteInputs(c);
  return total;
}

void ChannelGroup::ReadBack(int32_t id) {
  ZelEffect* from = effect();
  FilterParameters& p = bank_->parameters;
  const auto range = [&](int32_t rangeId) {
    const RangeValue r = GetRange(from, rangeId);
    return ParameterRange{r.value, r.minimum, r.maximum};
  };
  switch (id) {
    case PropCutoff:
    case PropCutoffRange:
      p.cutoff = range(PropCutoffRange);
      break;
    case PropQ:
    case PropQRange:
      p.q = range(PropQRange);
      break;
    case PropGain:
    case PropGainRange: {
      // The instance computes the linear gain only when a request moves the value in dB.
      const ParameterRange gain = range(PropGainRange);
      if (!started_ || gain.value != p.gain.value) p.gainLinear = DecibelsToGain(gain.value);
      p.gain = gain;
      break;
    }
    case PropOrder:
      p.order = Get<int32_t>(from, PropOrder);
      if (started_) FreshSections();
      break;
    case PropMix:
      p.mix = Get<double>(from, PropMix);
      break;
    case PropFeedback:
      p.feedback = Get<double>(from, PropFeedback);
      break;
    case PropMute:
      p.mute = Get<int32_t>(from, PropMute);
      break;
    case PropBypass:
      p.bypass = Get<int32_t>(from, PropBypass);
      break;
    default:
      break;
  }
}

void ChannelGroup::FreshSections() {
  // The instance makes fresh sections at every order request other than the order in
  // force, even one that lands on it; the engine makes them when the order it meets is
  // not its own. So one bypassed frame at another order, and the next block at the order
  // in force, gives fresh sections there, the feedback's last output kept as the instance
  // keeps it.
  FilterParameters& p = bank_->parameters;
  const FilterParameters kept = p;
  p.order = kept.order == 2 ? 4 : 2;
  p.bypass = 1;
  bank_->ProcessBlock(values_.data(), values_.data(), 1, nullptr, nullptr, nullptr);
  p = kept;
}

void ChannelGroup::CopyToOthers(int32_t id) {
  ZelEffect* from = effect();
  const SettableProperty* property = FindSettable(id);
  if (property == nullptr) return;
  for (std::size_t c = 1; c < drivers_.size(); ++c) {
    ZelEffect* to = drivers_[c]->effect();
    switch (property->kind) {
      case SettingKind::Range: {
        // A minimum is capped at the maximum in force before it: twice lands any range.
        const RangeValue r = GetRange(from, id);
        SetRange(to, id, r.minimum, r.maximum);
        SetRange(to, id, r.minimum, r.maximum);
        break;
      }
      case SettingKind::Value:
        Set<double>(to, id, Get<double>(from, id));
        break;
      case SettingKind::Order:
        // One below an even order is taken up to it, and any request other than the order
        // in force rebuilds the sections, as the notice says the first instance's were.
        Set<int32_t>(to, id, Get<int32_t>(from, id) - 1);
        break;
      case SettingKind::Switch:
        Set<int32_t>(to, id, Get<int32_t>(from, id));
        break;
    }
  }
}

void ChannelGroup::Follow(bool all) {
  bool changed[PropertyCount] = {};
  for (const HostCall& call : host().calls()) {
    if (call.code == HostPropertyChanged && call.param >= 0 && call.param < PropertyCount) {
      changed[call.param] = true;
    }
  }
  // Taken: the record would otherwise grow with every call in which a control pin moves a
  // value (KeepInStep) for as long as the stream runs.
  host().ClearCalls();
  // In the order a host applies requests: a range before its value.
  for (const SettableProperty& property : SettableProperties) {
    if (!all && !changed[property.id]) continue;
    if (bank_) {
      ReadBack(property.id);
    } else {
      CopyToOthers(property.id);
    }
  }
}

void ChannelGroup::Start() {
  // The first start takes the whole setting; a later one keeps what the filter left in
  // force (a moved cutoff, say), as an instance's start does, and takes what was changed.
  Follow(!started_);
  started_ = true;
  for (auto& driver : drivers_) driver->Start();
  position_ = 0;
  if (!bank_) return;
  bank_->Reset();
  for (auto& tail : tails_) tail.Reset();
}

void ChannelGroup::ControlRows(const Controls& controls, std::size_t n, const double* rows[3]) {
  // Control samples as the pins carry them, shared by every channel.
  const PinFormat format = setup().pinFormat;
  for (std::size_t pin = 0; pin < 3; ++pin) {
    rows[pin] = nullptr;
    const double* control = controls[pin];
    if (control == nullptr) continue;
    double* row = control_[pin].data();
    if (format == PinFormat::Double) {
      for (std::size_t i = 0; i < n; ++i) row[i] = control[i] * controlScale_;
    } else {
      for (std::size_t i = 0; i < n; ++i) row[i] = PinValue(format, control[i] * controlScale_);
    }
    rows[pin] = row;
  }
}

bool ChannelGroup::RunLanes(const double* source, double* level, const double* const rows[3],
                            int32_t length) {
  const auto channels = static_cast<std::size_t>(channels_);
  // A channel whose tail may still ring through a silent block gets the nudge as its first
  // sample; the module would then read that block as doubles, the same numbers.
  bool anyCarried = false;
  for (std::size_t c = 0; c < channels; ++c) {
    carried_[c] = tails_[c].Carry(silent_[c] != 0);
    anyCarried |= carried_[c] != 0;
  }
  if (anyCarried) {
    if (source != values_.data()) {
      std::copy_n(source, channels * static_cast<std::size_t>(length), values_.data());
      source = values_.data();
    }
    for (std::size_t c = 0; c < channels; ++c) {
      if (carried_[c]) values_[c] = TailContinuity::Nudge;
    }
  }
  bank_->ProcessBlock(source, level, length, rows[0], rows[1], rows[2]);
  return anyCarried;
}

void ChannelGroup::CutCarried(const double* level, double* out, std::size_t n) {
  // A carried channel's output is its level, in units of full scale, cut below the
  // threshold, and the tail is followed on it.
  const auto channels = static_cast<std::size_t>(channels_);
  const std::size_t total = channels * n;
  for (std::size_t c = 0; c < channels; ++c) {
    if (!carried_[c]) continue;
    bool quiet = true;
    for (std::size_t s = c; s < total; s += channels) {
      const double v = level[s] / audioScale_;
      quiet &= std::fabs(v) < TailContinuity::EndLevel;
      if (std::fabs(v) < TailContinuity::Threshold) out[s] = 0.0;
    }
    tails_[c].Carried(quiet, n);
  }
}

std::size_t ChannelGroup::GridTile(std::size_t frames) const {
  const auto block = static_cast<std::size_t>(setup().blockLength);
  return block * std::max<std::size_t>(1, frames / block);
}

std::size_t ChannelGroup::GridPiece(std::size_t frames, std::size_t left) const {
  const auto block = static_cast<std::size_t>(setup().blockLength);
  const std::size_t tile = GridTile(frames);
  const std::size_t toGrid = block - static_cast<std::size_t>(position_ % block);
  return std::min(left, toGrid + (tile - toGrid) / block * block);
}

void ChannelGroup::LaneBlock(const double* in, double* out, const Controls& controls,
                             int32_t length) {
  const auto channels = static_cast<std::size_t>(channels_);
  const auto n = static_cast<std::size_t>(length);
  const std::size_t total = channels * n;
  const PinFormat format = setup().pinFormat;
  const double* rows[3];
  ControlRows(controls, n, rows);

  // The input as the pins would hold it, per channel whether it is silent. Double pins of
  // finite samples are read where they are.
  const double* source = nullptr;
  if (format == PinFormat::Double) {
    if (AllFinite(in, total)) {
      source = in;
      for (std::size_t c = 0; c < channels; ++c) silent_[c] = ZerosAtStride(in + c, n, channels);
    }
  }
  if (source == nullptr) {
    double* values = values_.data();
    std::fill(silent_.begin(), silent_.end(), 1);
    for (std::size_t s = 0; s < total; s += channels) {
      for (std::size_t c = 0; c < channels; ++c) {
        double x = in[s + c];
        if (!std::isfinite(x)) {
          x = 0.0;
          ++nonFinite_[c];
        }
        const double value = format == PinFormat::Double ? x : PinValue(format, x * audioScale_);
        values[s + c] = value;
        silent_[c] &= value == 0.0;
      }
    }
    source = values;
  }

  // Double pins hold the module's numbers as they are; the others what their type stores.
  double* level = format == PinFormat::Double ? out : levels_.data();
  const bool anyCarried = RunLanes(source, level, rows, length);
  if (format != PinFormat::Double) {
    for (std::size_t i = 0; i < total; ++i) out[i] = StoredPinValue(format, level[i]) / audioScale_;
  }
  if (anyCarried) CutCarried(level, out, n);
}

void ChannelGroup::LaneRows(const double* in, double* out, std::size_t stride,
                            const Controls& controls, int32_t length, std::size_t ahead,
                            bool stream) {
  // Double pins: the samples are the pins' numbers, a NaN or infinity taken as 0.
  const auto channels = static_cast<std::size_t>(channels_);
  const auto n = static_cast<std::size_t>(length);
  const double* rows[3];
  ControlRows(controls, n, rows);
  double* values = values_.data();
  RowsToFrames(in, stride, channels, n, values, scans_.data(), ahead);
  for (std::size_t c = 0; c < channels; ++c) {
    bool sound = scans_[c].sound;
    if (!scans_[c].finite) {
      sound = false;
      for (std::size_t s = c; s < channels * n; s += channels) {
        if (!std::isfinite(values[s])) {
          values[s] = 0.0;
          ++nonFinite_[c];
        }
        sound |= values[s] != 0.0;
      }
    }
    silent_[c] = !sound;
  }
  double* level = levels_.data();
  if (RunLanes(values, level, rows, length)) CutCarried(level, level, n);
  FramesToRows(level, channels, n, out, stride, stream);
}

void ChannelGroup::Process(const double* in, double* out, const Controls& controls,
                           std::size_t frames) {
  Follow(false);
  const auto channels = static_cast<std::size_t>(channels_);
  if (!bank_) {
    // Channel by channel, a piece at a time; in place, a channel's samples are read before
    // they are written.
    double* piece = values_.data();
    for (std::size_t done = 0; done < frames;) {
      const std::size_t count = GridPiece(PieceFrames, frames - done);
      const Controls at = ChannelDriver::ControlsFrom(controls, done);
      for (std::size_t c = 0; c < channels; ++c) {
        const std::size_t first = done * channels + c;
        for (std::size_t i = 0; i < count; ++i) piece[i] = in[first + i * channels];
        drivers_[c]->Process(piece, piece, at, count);
        for (std::size_t i = 0; i < count; ++i) out[first + i * channels] = piece[i];
      }
      done += count;
      position_ += count;
    }
    return;
  }
  const auto block = static_cast<uint64_t>(setup().blockLength);
  for (std::size_t done = 0; done < frames;) {
    const auto left = static_cast<std::size_t>(block - position_ % block);
    const std::size_t length = std::min(left, frames - done);
    const Controls at = ChannelDriver::ControlsFrom(controls, done);
    LaneBlock(in + done * channels, out + done * channels, at, static_cast<int32_t>(length));
    done += length;
    position_ += length;
  }
  if (controls[0] != nullptr || controls[1] != nullptr || controls[2] != nullptr) KeepInStep();
}

void ChannelGroup::ProcessRows(const double* in, double* out, std::size_t stride,
                               const Controls& controls, std::size_t frames, bool stream) {
  const auto channels = static_cast<std::size_t>(channels_);
  if (channels == 1) {
    Process(in, out, controls, frames);  // one channel's frames are its row
    return;
  }
  if (!bank_ || setup().pinFormat != PinFormat::Double) {
    // Through Process(), a piece of frames at a time: the pieces give what one call gives.
    if (rowFrames_.empty()) rowFrames_.assign(GridTile(RowPieceFrames) * channels, 0.0);
    double* piece = rowFrames_.data();
    for (std::size_t done = 0; done < frames;) {
      const std::size_t count = GridPiece(RowPieceFrames, frames - done);
      const Controls at = ChannelDriver::ControlsFrom(controls, done);
      RowsToFrames(in + done, stride, channels, count, piece, scans_.data());
      Process(piece, piece, at, count);
      FramesToRows(piece, channels, count, out + done, stride, stream);
      done += count;
    }
    return;
  }
  Follow(false);
  const auto block = static_cast<uint64_t>(setup().blockLength);
  for (std::size_t done = 0; done < frames;) {
    const auto left = static_cast<std::size_t>(block - position_ % block);
    const std::size_t length = std::min(left, frames - done);
    const Controls at = ChannelDriver::ControlsFrom(controls, done);
    LaneRows(in + done, out + done, stride, at, static_cast<int32_t>(length),
             frames - done - length, stream);
    done += length;
    position_ += length;
  }
  if (controls[0] != nullptr || controls[1] != nullptr || controls[2] != nullptr) KeepInStep();
}

void ChannelGroup::KeepInStep() {
  // The values the control pins moved, stored in the instance as a playing one holds them,
  // so that what the caller reads and the rules a later request meets are the same. The
  // notices this gives are the group's own.
  ZelEffect* to = effect();
  const FilterParameters& p = bank_->parameters;
  const std::pair<int32_t, double> moved[] = {
      {PropCutoff, p.cutoff.value}, {PropQ, p.q.value}, {PropGain, p.gain.value}};
  for (const auto& [id, value] : moved) {
    if (Get<double>(to, id) != value) Set<double>(to, id, value);
  }
  host().ClearCalls();
}

}  // namespace hostkit
