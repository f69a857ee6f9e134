/*
 * Converts between a host's doubles and the sample types a pin can carry, and maps each type to
 * its flags, size and name. EncodePin and DecodePin work on whole buffers, while PinValue and
 * StoredPinValue give the result for a single value without a buffer. The two differ for integers:
 * PinValue rounds and saturates at the type's own ends, StoredPinValue truncates and lets 16-bit
 * values wrap.
 */
#include "PinFormat.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "params/PinTypeRecord.h"

namespace hostkit {

namespace {

// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. For 16 bits, 32767.6 rounds to 32768
// and is held at 32767; infinities end at the limits too.
template <typename Integer>
Integer Saturate(double value) {
  // Compared before any cast: a cast of NaN or of a value beyond the type is undefined.
  if (std::isnan(value)) return 0;
  const double rounded = std::round(value);
  if (rounded <= static_cast<double>(std::numeric_limits<Integer>::min())) {
    return std::numeric_limits<Integer>::min();
  }
  if (rounded >= static_cast<double>(std::numeric_limits<Integer>::max())) {
    return std::numeric_limits<Integer>::max();
  }
  return static_cast<Integer>(rounded);
}

// The sample's own type sets both the width and the stride, so callers must convert to the pin's
// type first. memcpy allows a pin address that is not aligned for that type.
template <typename Sample>
void Store(void* pin, std::size_t i, Sample sample) {
  std::memcpy(static_cast<unsigned char*>(pin) + i * sizeof(Sample), &sample, sizeof(Sample));
}

template <typename Sample>
double Load(const void* pin, std::size_t i) {
  Sample sample;
  std::memcpy(&sample, static_cast<const unsigned char*>(pin) + i * sizeof(Sample), sizeof(Sample));
  return static_cast<double>(sample);
}

}  // namespace

uint32_t FormatFlags(PinFormat format) {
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
  // Reached only by a value outside the enumerators, which is treated as Double here and in the
  // similar functions below.
  return FormatDouble;
}

std::size_t SampleBytes(PinFormat format) {
  switch (format) {
    case PinFormat::Double:
      return sizeof(double);
    case PinFormat::Float:
      return sizeof(float);
    case PinFormat::Int32:
      return sizeof(int32_t);
    case PinFormat::Int16:
      return sizeof(int16_t);
  }
  return sizeof(double);
}

const char* PinFormatName(PinFormat format) {
  switch (format) {
    case PinFormat::Double:
      return "double";
    case PinFormat::Float:
      return "float";
    case PinFormat::Int32:
      return "int32";
    case PinFormat::Int16:
      return "int16";
  }
  return "double";
}

// Compares with the names PinFormatName gives, exactly and with case. A new format has to be added
// to this list as well, or its name will not be found.
std::optional<PinFormat> PinFormatNamed(std::string_view name) {
  for (PinFormat format :
       {PinFormat::Double, PinFormat::Float, PinFormat::Int32, PinFormat::Int16}) {
    if (name == PinFormatName(format)) return format;
  }
  return std::nullopt;
}

double PinValue(PinFormat format, double value) {
  switch (format) {
    case PinFormat::Double:
      return value;
    case PinFormat::Float:
      return static_cast<float>(value);
    case PinFormat::Int32:
      return Saturate<int32_t>(value);
    case PinFormat::Int16:
      return Saturate<int16_t>(value);
  }
  return value;
}

// 40000.7 is stored as 40000 in a 32-bit pin, but as 40000 - 65536 = -25536 in a 16-bit one, where
// PinValue would give 32767. 3e9 saturates to 2147483647 first, whose low 16 bits read as -1.
double StoredPinValue(PinFormat format, double value) {
  if (format == PinFormat::Double) return value;
  if (format == PinFormat::Float) return static_cast<float>(value);
  // NaN is replaced before the comparisons: it fails them all, so the next line would turn it into
  // 2147483647.
  double v = std::isnan(value) ? 0.0 : value;
  v = v < 2147483647.0 ? v : 2147483647.0;
  v = v > -2147483648.0 ? v : -2147483648.0;
  const auto truncated = static_cast<int32_t>(v);
  if (format == PinFormat::Int16) return static_cast<int16_t>(truncated & 0xFFFF);
  return truncated;
}

// The pin needs count * SampleBytes(format) bytes and must not overlap values, since doubles are
// copied with a single memcpy.
void EncodePin(PinFormat format, const double* values, void* pin, std::size_t count) {
  switch (format) {
    case PinFormat::Double:
      std::memcpy(pin, values, count * sizeof(double));
      return;
    case PinFormat::Float:
      for (std::size_t i = 0; i < count; ++i) Store(pin, i, static_cast<float>(values[i]));
      return;
    case PinFormat::Int32:
      for (std::size_t i = 0; i < count; ++i) Store(pin, i, Saturate<int32_t>(values[i]));
      return;
    case PinFormat::Int16:
      for (std::size_t i = 0; i < count; ++i) Store(pin, i, Saturate<int16_t>(values[i]));
      return;
  }
}

void DecodePin(PinFormat format, const void* pin, double* values, std::size_t count) {
  switch (format) {
    case PinFormat::Double:
      std::memcpy(values, pin, count * sizeof(double));
      return;
    case PinFormat::Float:
      for (std::size_t i = 0; i < count; ++i) values[i] = Load<float>(pin, i);
      return;
    case PinFormat::Int32:
      for (std::size_t i = 0; i < count; ++i) values[i] = Load<int32_t>(pin, i);
      return;
    case PinFormat::Int16:
      for (std::size_t i = 0; i < count; ++i) values[i] = Load<int16_t>(pin, i);
      return;
  }
}

}  // namespace hostkit
