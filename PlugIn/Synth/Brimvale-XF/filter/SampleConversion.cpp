/*
 * Converts blocks of samples between their stored format and doubles. SelectSampleFormat turns
 * type flags into a format, SampleBytes gives the size of one sample, and the two Convert
 * functions dispatch on the format. Integers keep their own scale, so the largest 16-bit sample
 * arrives as 32767.0, not 1.0. Nothing is kept between calls, and the format None converts nothing
 * and leaves the destination as it was.
 */
#include "SampleConversion.h"

#include <cstring>

#include "../params/PinTypeRecord.h"
#include "../vector/VectorPrimitives.h"

namespace {

template <typename Sample>
void Widen(const void* samples, double* out, int32_t count) {
  const auto* bytes = static_cast<const unsigned char*>(samples);
  for (int32_t i = 0; i < count; ++i) {
    Sample sample;
    // Copying the bytes, rather than dereferencing a cast pointer, lets the buffer have any
    // alignment.
    std::memcpy(&sample, bytes + static_cast<std::size_t>(i) * sizeof sample, sizeof sample);
    out[i] = static_cast<double>(sample);
  }
}

template <typename Sample, typename Narrow>
void Store(const double* in, void* samples, int32_t count, Narrow narrow) {
  auto* bytes = static_cast<unsigned char*>(samples);
  for (int32_t i = 0; i < count; ++i) {
    const Sample sample = narrow(in[i]);
    std::memcpy(bytes + static_cast<std::size_t>(i) * sizeof sample, &sample, sizeof sample);
  }
}

}  // namespace

SampleFormat SelectSampleFormat(uint32_t flags) {
  // The order of the tests is the priority: with several flags set the first match wins, so Double
  // beats Float.
  if ((flags & FormatDouble) != 0) return SampleFormat::Double;
  if ((flags & FormatInt32) != 0) return SampleFormat::Int32;
  if ((flags & FormatInt16) != 0) return SampleFormat::Int16;
  if ((flags & FormatFloat) != 0) return SampleFormat::Float;
  if ((flags & FormatRaw64) != 0) return SampleFormat::Raw64;
  return SampleFormat::None;
}

int32_t SampleBytes(SampleFormat format) {
  switch (format) {
    case SampleFormat::Double:
    case SampleFormat::Raw64:
      return 8;
    case SampleFormat::Int32:
    case SampleFormat::Float:
      return 4;
    case SampleFormat::Int16:
      return 2;
    case SampleFormat::None:
      break;
  }
  return 0;
}

// Selects rather than branches, so that whole blocks convert in vector registers; every
// value ends in range before the truncating conversion.
int32_t SaturatingInt32(double value) {
  // NaN is the one value unequal to itself. It must become 0 before the limits are applied,
  // because the next line would turn it into 2147483647.
  double v = value == value ? value : 0.0;
  v = v < 2147483647.0 ? v : 2147483647.0;
  v = v > -2147483648.0 ? v : -2147483648.0;
  // The conversion drops the fraction toward zero: 2.9 gives 2 and -2.9 gives -2.
  return static_cast<int32_t>(v);
}

void ConvertToDoubles(SampleFormat format, const void* samples, double* out, int32_t count) {
  if (count <= 0) return;
  switch (format) {
    case SampleFormat::Double:
    case SampleFormat::Raw64:
      VecCopy(samples, out, count);
      break;
    case SampleFormat::Int32:
      Widen<int32_t>(samples, out, count);
      break;
    case SampleFormat::Int16:
      Widen<int16_t>(samples, out, count);
      break;
    case SampleFormat::Float:
      Widen<float>(samples, out, count);
      break;
    case SampleFormat::None:
      break;
  }
}

void ConvertFromDoubles(SampleFormat format, const double* in, void* samples, int32_t count) {
  if (count <= 0) return;
  switch (format) {
    case SampleFormat::Double:
    case SampleFormat::Raw64:
      VecCopy(in, samples, count);
      break;
    case SampleFormat::Int32:
      Store<int32_t>(in, samples, count, SaturatingInt32);
      break;
    // 40000.0 is stored as -25536, and 1e10 saturates to 2147483647 first, whose low 16 bits read
    // as -1.
    case SampleFormat::Int16:
      // The low 16 bits, wrapping: conversion to a narrower signed type is modular.
      Store<int16_t>(in, samples, count,
                     [](double x) { return static_cast<int16_t>(SaturatingInt32(x)); });
      break;
    case SampleFormat::Float:
      Store<float>(in, samples, count, [](double x) { return static_cast<float>(x); });
      break;
    case SampleFormat::None:
      break;
  }
}
