/*
 * Transposes samples between rows (one per channel) and interleaved frames, four channels at a
 * time where it can and singly for the rest: of 6 channels, 0 to 3 go as a group, then 4 and 5 one
 * by one. The index c runs on through the loops of each function, so a later loop takes up exactly
 * the channels the earlier ones left. Gathering also scans each row's bits as they pass;
 * scattering can stream past the caches, and falls back to plain stores where alignment rules that
 * out.
 */
#include "RowExchange.h"

#include "SampleScan.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

namespace hostkit {

namespace {

// One row at a time: the rows left over from the groups of four, and every row without SSE2.
void GatherRow(const double* row, std::size_t channels, std::size_t count, double* frames,
               SampleScan* scan) {
  // Both only gather bits, so one bad sample marks the whole row. 1.0 is 0x3FF0000000000000 and
  // plus the step 0x4000000000000000, with the top bit clear; infinity is 0x7FF0000000000000 and
  // becomes 0x8000000000000000, with it set. A row of no samples ends finite and not sound.
  uint64_t any = 0, beyond = 0;
  for (std::size_t f = 0; f < count; ++f) {
    uint64_t bits;
    std::memcpy(&bits, row + f, sizeof bits);
    std::memcpy(frames + f * channels, &bits, sizeof bits);  // a NaN's payload too
    bits &= SampleMagnitude;
    any |= bits;
    beyond |= bits + SampleExponentStep;
  }
  *scan = {(beyond >> 63) == 0, any != 0};
}

#if defined(__SSE2__)
// The two lanes hold the even and the odd samples of one row, so they are merged before judging.
SampleScan ScanOf(__m128i any, __m128i beyond) {
  uint64_t lanes[2], high[2];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), any);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(high), beyond);
  return {((high[0] | high[1]) >> 63) == 0, (lanes[0] | lanes[1]) != 0};
}

// Rows r .. r + 3, two frames a step: a pair of each row read, the four channels of each of
// the two frames written; each row's bits scanned as they pass. Written out row by row, so
// that everything stays in registers.
struct RowBits {
  __m128i any = _mm_setzero_si128(), beyond = _mm_setzero_si128();
  void Add(__m128d v, __m128i magnitude, __m128i step) {
    const __m128i bits = _mm_and_si128(_mm_castpd_si128(v), magnitude);
    any = _mm_or_si128(any, bits);
    beyond = _mm_or_si128(beyond, _mm_add_epi64(bits, step));
  }
};

void GatherFour(const double* row, std::size_t stride, std::size_t channels, std::size_t count,
                double* frames, SampleScan* scans, std::size_t ahead) {
  const __m128i magnitude = _mm_set1_epi64x(static_cast<int64_t>(SampleMagnitude));
  const __m128i step = _mm_set1_epi64x(static_cast<int64_t>(SampleExponentStep));
  const double* const r0 = row;
  const double* const r1 = row + stride;
  const double* const r2 = row + 2 * stride;
  const double* const r3 = row + 3 * stride;
  RowBits b0, b1, b2, b3;
  std::size_t f = 0;
  for (; f + 2 <= count; f += 2) {
    const __m128d v0 = _mm_loadu_pd(r0 + f), v1 = _mm_loadu_pd(r1 + f);
    const __m128d v2 = _mm_loadu_pd(r2 + f), v3 = _mm_loadu_pd(r3 + f);
    b0.Add(v0, magnitude, step);
    b1.Add(v1, magnitude, step);
    b2.Add(v2, magnitude, step);
    b3.Add(v3, magnitude, step);
    // Eight doubles fill a 64-byte cache line, so one fetch per row every eighth frame is enough.
    // The address lies count samples on, in the stretch the caller gathers next, and only whole
    // groups of eight within ahead are fetched: with ahead 20, those at f = 0 and 8, not 16.
    if (f % 8 == 0 && f + 8 <= ahead) {
      _mm_prefetch(reinterpret_cast<const char*>(r0 + count + f), _MM_HINT_T0);
      _mm_prefetch(reinterpret_cast<const char*>(r1 + count + f), _MM_HINT_T0);
      _mm_prefetch(reinterpret_cast<const char*>(r2 + count + f), _MM_HINT_T0);
      _mm_prefetch(reinterpret_cast<const char*>(r3 + count + f), _MM_HINT_T0);
    }
    double* at = frames + f * channels;
    // v0 holds frames f and f + 1 of row 0, v1 the same of row 1: the low halves make channels 0
    // and 1 of frame f, the high halves those of frame f + 1.
    _mm_storeu_pd(at, _mm_unpacklo_pd(v0, v1));
    _mm_storeu_pd(at + 2, _mm_unpacklo_pd(v2, v3));
    _mm_storeu_pd(at + channels, _mm_unpackhi_pd(v0, v1));
    _mm_storeu_pd(at + channels + 2, _mm_unpackhi_pd(v2, v3));
  }
  const RowBits* bits[4] = {&b0, &b1, &b2, &b3};
  for (std::size_t k = 0; k < 4; ++k) {
    SampleScan scan = ScanOf(bits[k]->any, bits[k]->beyond);
    // An odd count leaves one frame, which goes through GatherRow; its scan is joined to the
    // row's, since assigning it alone would forget the pairs before it.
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
    // A streaming store faults on an address that is not 16-byte aligned; steps of two doubles
    // from an aligned start keep every one aligned.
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
        // One plain double per row brings the rest to a 16-byte boundary: a row at 0x1008 gets
        // frame 0 here and streams from 0x1010.
        for (std::size_t k = 0; k < 4; ++k) row[k * stride] = from[k];
        head = 1;
      }
      // A single frame is already written by the head; going on to the next group keeps c moving,
      // so the plain loop below does not repeat it.
      if (head >= count) continue;
      StreamFour(from + head * channels, channels, count - head, row + head, stride);
      streamed = true;
    }
  }
  // Streaming stores are weakly ordered: without the fence another thread could see a later "done"
  // flag before the samples.
  if (streamed) _mm_sfence();
#else
  (void)stream;
#endif
  // Takes the groups that were not streamed: all of them without stream, with an odd stride, or
  // after the break above.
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
