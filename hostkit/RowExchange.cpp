#include "RowExchange.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

namespace hostkit {

namespace {

constexpr uint64_t Magnitude = ~(uint64_t{1} << 63);
constexpr uint64_t ExponentStep = uint64_t{1} << 52;

// One row at a time: the rows left over from the groups of four, and every row without SSE2.
void GatherRow(const double* row, std::size_t channels, std::size_t count, double* frames,
               SampleScan* scan) {
  uint64_t any = 0, beyond = 0;
  for (std::size_t f = 0; f < count; ++f) {
    uint64_t bits;
    std::memcpy(&bits, row + f, sizeof bits);
    std::memcpy(frames + f * channels, &bits, sizeof bits);  // a NaN's payload too
    bits &= Magnitude;
    any |= bits;
    beyond |= bits + ExponentStep;
  }
  *scan = {(beyond >> 63) == 0, any != 0};
}

#if defined(__SSE2__)
SampleScan ScanOf(__m128i any, __m128i beyond) {
  uint64_t lanes[2], high[2];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), any);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(high), beyond);
  return {((high[0] | high[1]) >> 63) == 0, (lanes[0] | lanes[1]) != 0};
}

// Rows r .. r + 3, two frames a step: a pair of each row read, the four channels of each of
// the two frames written; each row's bits scanned as they pass.
void GatherFour(const double* row, std::size_t stride, std::size_t channels, std::size_t count,
                double* frames, SampleScan* scans, std::size_t ahead) {
  const __m128i magnitude = _mm_set1_epi64x(static_cast<int64_t>(Magnitude));
  const __m128i step = _mm_set1_epi64x(static_cast<int64_t>(ExponentStep));
  __m128i any[4], beyond[4];
  for (int k = 0; k < 4; ++k) any[k] = beyond[k] = _mm_setzero_si128();
  std::size_t f = 0;
  for (; f + 2 <= count; f += 2) {
    __m128d v[4];
    for (int k = 0; k < 4; ++k) {
      v[k] = _mm_loadu_pd(row + k * stride + f);
      const __m128i bits = _mm_and_si128(_mm_castpd_si128(v[k]), magnitude);
      any[k] = _mm_or_si128(any[k], bits);
      beyond[k] = _mm_or_si128(beyond[k], _mm_add_epi64(bits, step));
    }
    if (f % 8 < 2 && f + 8 <= ahead) {
      for (int k = 0; k < 4; ++k) {
        _mm_prefetch(reinterpret_cast<const char*>(row + k * stride + count + f), _MM_HINT_T0);
      }
    }
    double* at = frames + f * channels;
    _mm_storeu_pd(at, _mm_unpacklo_pd(v[0], v[1]));
    _mm_storeu_pd(at + 2, _mm_unpacklo_pd(v[2], v[3]));
    _mm_storeu_pd(at + channels, _mm_unpackhi_pd(v[0], v[1]));
    _mm_storeu_pd(at + channels + 2, _mm_unpackhi_pd(v[2], v[3]));
  }
  for (int k = 0; k < 4; ++k) {
    SampleScan scan = ScanOf(any[k], beyond[k]);
    if (f < count) {
      SampleScan last;
      GatherRow(row + k * stride + f, channels, 1, frames + f * channels + k, &last);
      scan = {scan.finite && last.finite, scan.sound || last.sound};
    }
    scans[k] = scan;
  }
}

// Rows r .. r + 3 written two frames a step, past the caches; their starts are 16-byte
// aligned (the caller's test).
void StreamFour(const double* frames, std::size_t channels, std::size_t count, double* row,
                std::size_t stride) {
  std::size_t f = 0;
  for (; f + 2 <= count; f += 2) {
    const double* a = frames + f * channels;
    const double* b = a + channels;
    const __m128d low0 = _mm_loadu_pd(a), low1 = _mm_loadu_pd(b);
    const __m128d high0 = _mm_loadu_pd(a + 2), high1 = _mm_loadu_pd(b + 2);
    _mm_stream_pd(row + f, _mm_unpacklo_pd(low0, low1));
    _mm_stream_pd(row + stride + f, _mm_unpackhi_pd(low0, low1));
    _mm_stream_pd(row + 2 * stride + f, _mm_unpacklo_pd(high0, high1));
    _mm_stream_pd(row + 3 * stride + f, _mm_unpackhi_pd(high0, high1));
  }
  for (; f < count; ++f) {
    for (std::size_t k = 0; k < 4; ++k) row[k * stride + f] = frames[f * channels + k];
  }
}
#endif

}  // namespace

void RowsToFrames(const double* rows, std::size_t stride, std::size_t channels, std::size_t count,
                  double* frames, SampleScan* scans, std::size_t ahead) {
  std::size_t c = 0;
#if defined(__SSE2__)
  for (; c + 4 <= channels; c += 4) {
    GatherFour(rows + c * stride, stride, channels, count, frames + c, scans + c,
               std::min(ahead, count));
  }
#endif
  for (; c < channels; ++c) GatherRow(rows + c * stride, channels, count, frames + c, scans + c);
}

void FramesToRows(const double* frames, std::size_t channels, std::size_t count, double* rows,
                  std::size_t stride, bool stream) {
  std::size_t c = 0;
#if defined(__SSE2__)
  // Four rows start equally aligned when a row is a whole number of pairs long.
  bool streamed = false;
  if (stream && stride % 2 == 0) {
    for (; c + 4 <= channels; c += 4) {
      double* row = rows + c * stride;
      const double* from = frames + c;
      std::size_t head = 0;
      if (reinterpret_cast<uintptr_t>(row) % 16 != 0) {
        if (reinterpret_cast<uintptr_t>(row) % 8 != 0) break;  // not even aligned to a double
        for (std::size_t k = 0; k < 4; ++k) row[k * stride] = from[k];
        head = 1;
      }
      if (head >= count) continue;
      StreamFour(from + head * channels, channels, count - head, row + head, stride);
      streamed = true;
    }
  }
  if (streamed) _mm_sfence();
#else
  (void)stream;
#endif
  for (; c + 4 <= channels; c += 4) {
    double* row = rows + c * stride;
    const double* from = frames + c;
    for (std::size_t f = 0; f < count; ++f) {
      row[f] = from[f * channels];
      row[stride + f] = from[f * channels + 1];
      row[2 * stride + f] = from[f * channels + 2];
      row[3 * stride + f] = from[f * channels + 3];
    }
  }
  for (; c < channels; ++c) {
    double* row = rows + c * stride;
    for (std::size_t f = 0; f < count; ++f) row[f] = frames[f * channels + c];
  }
}

}  // namespace hostkit
