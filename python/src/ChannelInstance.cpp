#include "ChannelInstance.h"

#include <algorithm>
#include <stdexcept>

#include "BlockPins.h"
#include "StreamInstance.h"
#include "host/ZelEffect.h"

namespace pyhost {

ChannelInstance::ChannelInstance(const hostkit::ModuleLibrary& module, int32_t sampleRate,
                                 int32_t blockLength, const FilterSettings& settings)
    : host_(module), blockLength_(blockLength) {
  CheckFinite(settings);
  // Double pins at the 16-bit full scale.
  ZelEffect* effect = hostkit::LoadForStream(host_, {sampleRate, blockLength, 1, FormatDouble});
  if (effect == nullptr) throw std::runtime_error("the module made no instance");
  clampReports_ = ApplySettings(host_, settings);
  effect->StartProcessing();
  for (auto& pin : pins_) pin.assign(static_cast<std::size_t>(blockLength), 0.0);
}

std::vector<std::string> ChannelInstance::Apply(const FilterSettings& settings) {
  return ApplySettings(host_, settings);
}

void ChannelInstance::ProcessBlock(const double* in, double* out, const Controls& controls,
                                   int32_t length) {
  hostkit::BlockPins records(FormatDouble, length);
  for (int32_t i = 0; i < length; ++i) pins_[0][i] = in[i] * FullScale;
  records.input[0].data = pins_[0].data();
  for (std::size_t pin = 1; pin <= 3; ++pin) {
    const double* control = controls[pin - 1];
    if (control == nullptr) continue;
    for (int32_t i = 0; i < length; ++i) pins_[pin][i] = control[i] * FullScale;
    records.input[pin].data = pins_[pin].data();
  }
  records.output.data = pins_[4].data();
  records.Process(host_.effect());
  for (int32_t i = 0; i < length; ++i) out[i] = pins_[4][i] / FullScale;
}

void ChannelInstance::Process(const double* in, double* out, const Controls& controls,
                              std::size_t count) {
  for (std::size_t done = 0; done < count;) {
    const auto blockLeft = static_cast<std::size_t>(
        blockLength_ - static_cast<int32_t>(position_ % static_cast<uint64_t>(blockLength_)));
    const std::size_t length = std::min(blockLeft, count - done);
    Controls at{};
    for (std::size_t pin = 0; pin < 3; ++pin) {
      if (controls[pin] != nullptr) at[pin] = controls[pin] + done;
    }
    ProcessBlock(in + done, out + done, at, static_cast<int32_t>(length));
    done += length;
    position_ += length;
  }
}

}  // namespace pyhost
