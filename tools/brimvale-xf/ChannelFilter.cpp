/*
 * Runs sample arrays through a module instance block by block, converting between doubles and the
 * chosen pin format on each side. The constructor fixes the format flags, bytes per sample, full
 * scale and byte buffers, and the other methods rely on these agreeing. For each block, Process
 * encodes the signal and the connected controls, points the pin records at the buffers, runs the
 * module and decodes its output over the samples. The buffers are reused from block to block, so
 * one object cannot serve two Process calls at once.
 */
#include "ChannelFilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "BlockPins.h"
#include "CliError.h"
#include "StreamInstance.h"

namespace cli {

namespace {

uint32_t FlagsOf(PinFormat format) {
  switch (format) {
    case PinFormat::Double:
      return FormatDouble;
    case PinFormat::Float:
      return FormatMarker | FormatFloat;
    case PinFormat::Int32:
      return FormatMarker | FormatInt32;
    case PinFormat::Int16:
      return FormatMarker | FormatInt16;
  }
  return FormatDouble;
}

// These sizes must match the strides in Encode and Decode, because the buffers are allocated from
// them. Float and Int32 share the default.
std::size_t SizeOf(PinFormat format) {
  switch (format) {
    case PinFormat::Double:
      return 8;
    case PinFormat::Int16:
      return 2;
    default:
      return 4;
  }
}

// Clamping comes before the cast because converting an out-of-range double to an integer is
// undefined. For int16_t, 40000.0 becomes 32767 and 2.5 becomes 3, as std::round takes halves away
// from zero.
template <typename Integer>
Integer Saturate(double value) {
  const double low = static_cast<double>(std::numeric_limits<Integer>::min());
  const double high = static_cast<double>(std::numeric_limits<Integer>::max());
  return static_cast<Integer>(std::clamp(std::round(value), low, high));
}

}  // namespace

PinFormat ParsePinFormat(const std::string& name) {
  if (name == "double") return PinFormat::Double;
  if (name == "float") return PinFormat::Float;
  if (name == "int32") return PinFormat::Int32;
  if (name == "int16") return PinFormat::Int16;
  throw UsageError("--pin-format: '" + name + "' is not one of double, float, int32, int16");
}

ChannelFilter::ChannelFilter(const hostkit::ModuleLibrary& module, const FilterSetup& setup,
                             const PropertySettings& settings)
    : host_(module),
      setup_(setup),
      formatFlags_(FlagsOf(setup.pinFormat)),
      sampleSize_(SizeOf(setup.pinFormat)),
      fullScale_(setup.resolution == 32 ? FullScale32 : FullScale16) {
  ZelEffect* effect =
      hostkit::LoadForStream(host_, {setup.sampleRate, setup.blockLength,
                                     setup.resolution == 32 ? HostResolution32 : 1, formatFlags_});
  if (effect == nullptr) throw RunError("the module made no instance");
  clampReports_ = settings.ApplyTo(host_);
  effect->StartProcessing();
  // Each buffer holds one full block: 512 samples of Int16 take 1024 bytes. Encode and Decode do
  // no bounds check, so count must not exceed blockLength.
  for (auto& pin : pins_) pin.assign(setup.blockLength * sampleSize_, 0);
}

void ChannelFilter::Encode(const double* values, std::vector<uint8_t>& pin, int32_t count) const {
  uint8_t* out = pin.data();
  for (int32_t i = 0; i < count; ++i) {
    // Signal and control values share this scaling. Only the integer formats limit the result, and
    // they do so at the integer type's range rather than at full scale.
    const double scaled = values[i] * fullScale_;
    switch (setup_.pinFormat) {
      case PinFormat::Double:
        std::memcpy(out + 8 * i, &scaled, 8);
        break;
      case PinFormat::Float: {
        const float sample = static_cast<float>(scaled);
        std::memcpy(out + 4 * i, &sample, 4);
        break;
      }
      case PinFormat::Int32: {
        const int32_t sample = Saturate<int32_t>(scaled);
        std::memcpy(out + 4 * i, &sample, 4);
        break;
      }
      case PinFormat::Int16: {
        const int16_t sample = Saturate<int16_t>(scaled);
        std::memcpy(out + 2 * i, &sample, 2);
        break;
      }
    }
  }
}

void ChannelFilter::Decode(const std::vector<uint8_t>& pin, double* values, int32_t count) const {
  const uint8_t* in = pin.data();
  for (int32_t i = 0; i < count; ++i) {
    double sample = 0.0;
    switch (setup_.pinFormat) {
      case PinFormat::Double:
        std::memcpy(&sample, in + 8 * i, 8);
        break;
      case PinFormat::Float: {
        float v;
        std::memcpy(&v, in + 4 * i, 4);
        sample = v;
        break;
      }
      case PinFormat::Int32: {
        int32_t v;
        std::memcpy(&v, in + 4 * i, 4);
        sample = v;
        break;
      }
      case PinFormat::Int16: {
        int16_t v;
        std::memcpy(&v, in + 2 * i, 2);
        sample = v;
        break;
      }
    }
    values[i] = sample / fullScale_;
  }
}

void ChannelFilter::Process(double* samples, const double* cutoffMod, const double* qMod,
                            const double* gainMod, std::size_t count) {
  const double* controls[3] = {cutoffMod, qMod, gainMod};
  // With a blockLength of 512, a count of 1200 runs as blocks of 512, 512 and 176. blockLength
  // must be at least 1, or done would never advance.
  for (std::size_t done = 0; done < count;) {
    const auto length =
        static_cast<int32_t>(std::min<std::size_t>(setup_.blockLength, count - done));
    hostkit::BlockPins records(formatFlags_, length);
    Encode(samples + done, pins_[0], length);
    records.input[0].data = pins_[0].data();
    for (int pin = 1; pin <= 3; ++pin) {
      if (controls[pin - 1] == nullptr) continue;
      Encode(controls[pin - 1] + done, pins_[pin], length);
      records.input[pin].data = pins_[pin].data();
    }
    records.output.data = pins_[4].data();
    records.Process(host_.effect());
    // Overwriting the samples is fine here, since this block's input was already encoded into its
    // own buffer.
    Decode(pins_[4], samples + done, length);
    done += length;
  }
}

}  // namespace cli
