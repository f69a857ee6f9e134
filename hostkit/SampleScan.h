#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace hostkit {

// A double's bits without the sign, and one step of its exponent: (bits & SampleMagnitude)
// + SampleExponentStep carries into the sign bit exactly when the exponent is all ones (NaN
// or an infinity).
constexpr uint64_t SampleMagnitude = ~(uint64_t{1} << 63);
constexpr uint64_t SampleExponentStep = uint64_t{1} << 52;

// What a stretch of double samples holds, found in one pass over their bits, so that the
// loop runs in vector registers: a magnitude's bits are 0 only for a zero of either sign,
// and plus 2^52 reach the top bit only from an infinity or a NaN (an exponent of all ones).
struct SampleScan {
  bool finite = true;  // no NaN, no infinity
  bool sound = false;  // some sample is not a zero of either sign
};

inline SampleScan ScanSamples(const double* samples, std::size_t count) {
  uint64_t any = 0, beyond = 0;
  std::size_t i = 0;
#if defined(__SSE2__)
  {
    const __m128i magnitude = _mm_set1_epi64x(INT64_MAX);
    const __m128i exponentStep = _mm_set1_epi64x(int64_t{1} << 52);
    __m128i anyLanes = _mm_setzero_si128(), beyondLanes = _mm_setzero_si128();
    for (; i + 2 <= count; i += 2) {
      const __m128i bits =
          _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + i)), magnitude);
      anyLanes = _mm_or_si128(anyLanes, bits);
      beyondLanes = _mm_or_si128(beyondLanes, _mm_add_epi64(bits, exponentStep));
    }
    uint64_t lanes[2];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), anyLanes);
    any = lanes[0] | lanes[1];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), beyondLanes);
    beyond = lanes[0] | lanes[1];
  }
#endif
  for (; i < count; ++i) {
    uint64_t bits;
    std::memcpy(&bits, samples + i, sizeof bits);
    bits &= ~(uint64_t{1} << 63);
    any |= bits;
    beyond |= bits + (uint64_t{1} << 52);
  }
  return {(beyond >> 63) == 0, any != 0};
}

// Whether no sample is NaN or infinite, on the bits as above; the group of channels' test
// of a whole block, which needs nothing else and so runs at twice the speed.
bool AllFinite(const double* samples, std::size_t count);

// Whether every `stride`-th sample of count, from the first, is a zero of either sign; stops
// at the first that is not, so that for sound it reads one or two.
inline bool ZerosAtStride(const double* samples, std::size_t count, std::size_t stride) {
  for (std::size_t i = 0; i < count; ++i) {
    uint64_t bits;
    std::memcpy(&bits, samples + i * stride, sizeof bits);
    if ((bits << 1) != 0) return false;
  }
  return true;
}

}  // namespace hostkit
