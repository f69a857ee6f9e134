/*
 * Converts between two separate float channels and one buffer of doubles with left and right
 * interleaved. Each conversion passes through up to three stages that share the index i: an AVX2
 * routine where the processor has it, SSE2 code for four frames at a time, and a plain loop for
 * the rest. Each stage starts at the frame where the last one stopped. Widening also cleans the
 * input and reports silent channels, while the clamping conversion back can refuse the whole
 * block.
 */
#include "PairFrames.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "vector/ProcessorIndex.h"

namespace bridge {

#if defined(__SSE2__)
namespace {

// Four frames of a pair as floats: the left channel's four and the right channel's four.
inline void NarrowFour(const double* frame, __m128& left, __m128& right) {
  const __m128 first =
      _mm_movelh_ps(_mm_cvtpd_ps(_mm_loadu_pd(frame)), _mm_cvtpd_ps(_mm_loadu_pd(frame + 2)));
  const __m128 second =
      _mm_movelh_ps(_mm_cvtpd_ps(_mm_loadu_pd(frame + 4)), _mm_cvtpd_ps(_mm_loadu_pd(frame + 6)));
  // The two registers hold L0 R0 L1 R1 and L2 R2 L3 R3; the even places give the left channel and
  // the odd ones the right.
  left = _mm_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0));
  right = _mm_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1));
}

}  // namespace
#endif

void WidenPair(const float* left, const float* right, double* frames, uint32_t n, bool silent[2]) {
  uint32_t i = 0;
  bool sound[2] = {false, false};
  if (ProcessorIndex() >= ProcessorAvx2) i = pair_frames::WidenAvx2(left, right, frames, n, sound);
#if defined(__SSE2__)
  const __m128 zero = _mm_setzero_ps();
  const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
  const __m128 largest = _mm_set1_ps(FLT_MAX);
  __m128 soundLeft = zero, soundRight = zero;
  for (; i + 4 <= n; i += 4) {
    __m128 l = _mm_loadu_ps(left + i), r = _mm_loadu_ps(right + i);
    // The comparison is false for NaN and for infinity, so the mask turns either into 0.
    l = _mm_and_ps(l, _mm_cmple_ps(_mm_and_ps(l, magnitude), largest));  // finite or 0
    r = _mm_and_ps(r, _mm_cmple_ps(_mm_and_ps(r, magnitude), largest));
    // Every bit a sample sets: a sample that is not zero sets one below the sign.
    soundLeft = _mm_or_ps(soundLeft, l);
    soundRight = _mm_or_ps(soundRight, r);
    // Interleaves to L0 R0 L1 R1 and L2 R2 L3 R3. The conversion to double takes only the lower
    // two floats, hence the move of the upper two down.
    const __m128 low = _mm_unpacklo_ps(l, r), high = _mm_unpackhi_ps(l, r);
    double* frame = frames + 2 * i;
    _mm_storeu_pd(frame, _mm_cvtps_pd(low));
    _mm_storeu_pd(frame + 2, _mm_cvtps_pd(_mm_movehl_ps(low, low)));
    _mm_storeu_pd(frame + 4, _mm_cvtps_pd(high));
    _mm_storeu_pd(frame + 6, _mm_cvtps_pd(_mm_movehl_ps(high, high)));
  }
  // The sign is masked off so that -0.0 counts as silence, as it does in the plain loop's
  // comparison with 0.
  const auto any = [&](__m128 bits) {
    const __m128i none =
        _mm_cmpeq_epi32(_mm_castps_si128(_mm_and_ps(bits, magnitude)), _mm_setzero_si128());
    return _mm_movemask_epi8(none) != 0xFFFF;
  };
  sound[0] |= any(soundLeft);
  sound[1] |= any(soundRight);
#endif
  // With n = 11 and only SSE2 before it, this loop takes frames 8 to 10.
  for (; i < n; ++i) {
    const float l = std::isfinite(left[i]) ? left[i] : 0.0f;
    const float r = std::isfinite(right[i]) ? right[i] : 0.0f;
    frames[2 * i] = l;
    frames[2 * i + 1] = r;
    sound[0] |= l != 0.0f;
    sound[1] |= r != 0.0f;
  }
  silent[0] = !sound[0];
  silent[1] = !sound[1];
}

void NarrowPair(const double* frames, float* left, float* right, uint32_t n) {
  uint32_t i = 0;
  if (ProcessorIndex() >= ProcessorAvx2) i = pair_frames::NarrowAvx2(frames, left, right, n);
#if defined(__SSE2__)
  for (; i + 4 <= n; i += 4) {
    __m128 l, r;
    NarrowFour(frames + 2 * i, l, r);
    _mm_storeu_ps(left + i, l);
    _mm_storeu_ps(right + i, r);
  }
#endif
  for (; i < n; ++i) {
    left[i] = static_cast<float>(frames[2 * i]);
    right[i] = static_cast<float>(frames[2 * i + 1]);
  }
}

// On false the outputs may already be partly written, so the caller must not use them.
bool NarrowClampPair(const double* frames, float* left, float* right, uint32_t n, float threshold,
                     float limit) {
  uint32_t i = 0;
  bool beyond = false;
  if (ProcessorIndex() >= ProcessorAvx2) {
    i = pair_frames::NarrowClampAvx2(frames, left, right, n, threshold, limit, beyond);
    if (beyond) return false;
  }
#if defined(__SSE2__)
  const __m128 most = _mm_set1_ps(threshold);
  const __m128 high = _mm_set1_ps(limit), low = _mm_set1_ps(-limit);
  const __m128 smallest = _mm_set1_ps(FLT_MIN);
  const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
  __m128 wild = _mm_setzero_ps();
  // The subnormal test is made before the clamp, which neither makes nor moves a subnormal
  // number (for NaN it differs, but then the block's output is not used).
  const auto clamp = [&](__m128 x) {
    const __m128 size = _mm_and_ps(x, magnitude);
    // "Not less or equal" is also true for NaN, so a NaN marks the block as well. The marks are
    // gathered and tested once after the loop.
    wild = _mm_or_ps(wild, _mm_cmpnle_ps(size, most));
    const __m128 normal = _mm_cmpge_ps(size, smallest);
    return _mm_and_ps(_mm_max_ps(_mm_min_ps(x, high), low), normal);
  };
  for (; i + 4 <= n; i += 4) {
    __m128 l, r;
    NarrowFour(frames + 2 * i, l, r);
    _mm_storeu_ps(left + i, clamp(l));
    _mm_storeu_ps(right + i, clamp(r));
  }
  if (_mm_movemask_ps(wild) != 0) return false;
#endif
  // As the vector code: a min and max that keep the sample's own value within the limit.
  const auto clampOne = [limit](float x) {
    x = std::max(std::min(x, limit), -limit);
    return std::fabs(x) < FLT_MIN ? 0.0f : x;
  };
  for (; i < n; ++i) {
    const float l = static_cast<float>(frames[2 * i]);
    const float r = static_cast<float>(frames[2 * i + 1]);
    // Written as a negated comparison so that NaN fails too. With threshold 8 and limit 1, a
    // sample of 3 is clamped to 1, while 9 refuses the block.
    if (!(std::fabs(l) <= threshold) || !(std::fabs(r) <= threshold)) return false;
    left[i] = clampOne(l);
    right[i] = clampOne(r);
  }
  return true;
}

}  // namespace bridge
