#include "SampleConversion.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "../../params/PinTypeRecord.h"
#include "../../vector/VectorPrimitives.h"

namespace {

template <typename Sample>
void Widen(const void* samples, double* out, int32_t count) {
  const auto* bytes = static_cast<const unsigned char*>(samples);
  for (int32_t i = 0; i < count; ++i) {
    Sample sample;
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

#if defined(__SSE2__)
// SaturatingInt32 of two doubles, in the low half: NaN lanes become +0.0 (their ordered mask
// is clear), and the vector minimum and maximum are the scalar selects, as each returns its
// first operand when it is the smaller (larger) and the second otherwise.
__m128i SaturatingInt32x2(__m128d v) {
  v = _mm_and_pd(v, _mm_cmpord_pd(v, v));
  v = _mm_min_pd(v, _mm_set1_pd(2147483647.0));
  v = _mm_max_pd(v, _mm_set1_pd(-2147483648.0));
  return _mm_cvttpd_epi32(v);
}

__m128i SaturatingInt32x4(const double* in) {
  return _mm_unpacklo_epi64(SaturatingInt32x2(_mm_loadu_pd(in)),
                            SaturatingInt32x2(_mm_loadu_pd(in + 2)));
}

// The low 16 bits of each 32-bit lane, sign-extended, so that the saturating pack keeps
// them as they are.
__m128i LowHalves(__m128i v) {
  return _mm_srai_epi32(_mm_slli_epi32(v, 16), 16);
}
#endif

// The vector part of the integer stores; returns how many samples it did.
int32_t StoreInt32Vectors(const double* in, void* samples, int32_t count) {
  int32_t i = 0;
#if defined(__SSE2__)
  auto* out = static_cast<unsigned char*>(samples);
  for (; i + 4 <= count; i += 4) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i), SaturatingInt32x4(in + i));
  }
#else
  (void)in, (void)samples, (void)count;
#endif
  return i;
}

int32_t StoreInt16Vectors(const double* in, void* samples, int32_t count) {
  int32_t i = 0;
#if defined(__SSE2__)
  auto* out = static_cast<unsigned char*>(samples);
  for (; i + 8 <= count; i += 8) {
    const __m128i low = LowHalves(SaturatingInt32x4(in + i));
    const __m128i high = LowHalves(SaturatingInt32x4(in + i + 4));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), _mm_packs_epi32(low, high));
  }
#else
  (void)in, (void)samples, (void)count;
#endif
  return i;
}

}  // namespace

SampleFormat SelectSampleFormat(uint32_t flags) {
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
  double v = value == value ? value : 0.0;
  v = v < 2147483647.0 ? v : 2147483647.0;
  v = v > -2147483648.0 ? v : -2147483648.0;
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
    case SampleFormat::Int32: {
      const int32_t done = StoreInt32Vectors(in, samples, count);
      Store<int32_t>(in + done, static_cast<unsigned char*>(samples) + 4 * done, count - done,
                     SaturatingInt32);
      break;
    }
    case SampleFormat::Int16: {
      // The low 16 bits, wrapping: conversion to a narrower signed type is modular.
      const int32_t done = StoreInt16Vectors(in, samples, count);
      Store<int16_t>(in + done, static_cast<unsigned char*>(samples) + 2 * done, count - done,
                     [](double x) { return static_cast<int16_t>(SaturatingInt32(x)); });
      break;
    }
    case SampleFormat::Float:
      Store<float>(in, samples, count, [](double x) { return static_cast<float>(x); });
      break;
    case SampleFormat::None:
      break;
  }
}
