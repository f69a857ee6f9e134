#include "ChannelDriver.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "BlockPins.h"
#include "SampleScan.h"
#include "StreamInstance.h"
#include "host/HostCallback.h"

namespace hostkit {

ChannelDriver::ChannelDriver(const ModuleLibrary& module, const ChannelSetup& setup)
    : host_(module),
      setup_(setup),
      controlScale_(setup.resolution == 32 ? FullScale32 : FullScale16),
      audioScale_(setup.pinFormat == PinFormat::Double ? 1.0 : controlScale_),
      tail_(setup.sampleRate) {
  const StreamSetup stream{setup.sampleRate, setup.blockLength,
                           setup.resolution == 32 ? HostResolution32 : 1,
                           FormatFlags(setup.pinFormat)};
  if (LoadForStream(host_, stream) == nullptr) {
    throw std::runtime_error("the module made no instance");
  }
  const auto length = static_cast<std::size_t>(setup.blockLength);
  for (auto& values : values_) values.assign(length, 0.0);
  for (auto& pin : pins_) pin.assign(length * sizeof(double), 0);
}

void ChannelDriver::Start() {
  effect()->StartProcessing();
  position_ = 0;
  tail_.Reset();
}

bool ChannelDriver::PassDirectly(const double* in, double* out, const Controls& controls,
                                 int32_t length) {
  const auto n = static_cast<std::size_t>(length);
  const auto [finite, sound] = ScanSamples(in, n);
  if (!finite || (!sound && tail_.TailAlive())) return false;
  tail_.Carry(!sound);
  // The samples as they are: the module has read its input pins before it writes its output
  // pin, so that in and out may be one buffer.
  BlockPins records(FormatDouble, length);
  records.input[0].data = const_cast<double*>(in);
  for (std::size_t pin = 1; pin <= 3; ++pin) {
    const double* control = controls[pin - 1];
    if (control == nullptr) continue;
    for (std::size_t k = 0; k < n; ++k) values_[pin][k] = control[k] * controlScale_;
    records.input[pin].data = values_[pin].data();
  }
  records.output.data = out;
  records.Process(effect());
  return true;
}

void ChannelDriver::ProcessBlock(const double* in, double* out, const Controls& controls,
                                 int32_t length) {
  const auto n = static_cast<std::size_t>(length);
  const PinFormat format = setup_.pinFormat;
  if (format == PinFormat::Double && PassDirectly(in, out, controls, length)) return;
  // The values the module is to read, each as a pin of the stream's type holds it.
  bool silent = true;
  double* audio = values_[0].data();
  for (std::size_t i = 0; i < n; ++i) {
    double x = in[i];
    if (!std::isfinite(x)) {
      x = 0.0;
      ++nonFinite_;
    }
    audio[i] = PinValue(format, x * audioScale_);
    silent &= audio[i] == 0.0;
  }
  for (std::size_t pin = 1; pin <= 3; ++pin) {
    const double* control = controls[pin - 1];
    if (control == nullptr) continue;
    for (std::size_t i = 0; i < n; ++i) {
      values_[pin][i] = PinValue(format, control[i] * controlScale_);
    }
  }

  // A carried silent block goes as double pins whatever the stream's type: the "Input"
  // pin's record chooses how the module reads all four, and the nudge is no integer; the
  // values are those the stream's type gives, so nothing else changes. Its output comes as
  // doubles too, so that the tail is followed below an integer pin's last step, and is then
  // stored as the stream's type would have held it.
  const bool carried = tail_.Carry(silent);
  BlockPins records(carried ? FormatDouble : FormatFlags(format), length);
  if (carried) audio[0] = TailContinuity::Nudge;
  for (std::size_t pin = 0; pin <= 3; ++pin) {
    if (pin > 0 && controls[pin - 1] == nullptr) continue;
    if (carried || format == PinFormat::Double) {
      records.input[pin].data = values_[pin].data();
    } else {
      EncodePin(format, values_[pin].data(), pins_[pin].data(), n);
      records.input[pin].data = pins_[pin].data();
    }
  }
  records.output.data = carried ? static_cast<void*>(values_[4].data()) : pins_[4].data();
  records.Process(effect());

  if (carried) {
    // What the stream's type would have held, from the module's own doubles; the levels, in
    // units of full scale, then replace those doubles.
    double* level = values_[4].data();
    for (std::size_t i = 0; i < n; ++i) {
      out[i] = StoredPinValue(format, level[i]) / audioScale_;
      level[i] /= audioScale_;
      if (std::fabs(level[i]) < TailContinuity::Threshold) out[i] = 0.0;
    }
    tail_.Carried(TailContinuity::BelowEndLevel(level, n), n);
    return;
  }
  DecodePin(format, pins_[4].data(), out, n);
  if (audioScale_ != 1.0) {
    for (std::size_t i = 0; i < n; ++i) out[i] /= audioScale_;
  }
}

void ChannelDriver::Process(const double* in, double* out, const Controls& controls,
                            std::size_t count) {
  const auto block = static_cast<uint64_t>(setup_.blockLength);
  for (std::size_t done = 0; done < count;) {
    const auto left = static_cast<std::size_t>(block - position_ % block);
    const std::size_t length = std::min(left, count - done);
    const Controls at = ControlsFrom(controls, done);
    ProcessBlock(in + done, out + done, at, static_cast<int32_t>(length));
    done += length;
    position_ += length;
  }
}

}  // namespace hostkit
