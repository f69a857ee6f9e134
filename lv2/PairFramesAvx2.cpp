// Built with -mavx2 (never FMA): intrinsics and this file's own code only, entered after the
// runtime check of vector/ProcessorIndex.h. The same operations as the SSE2 entries in
// PairFrames.cpp, eight frames at a time.

#include <immintrin.h>

#include <cfloat>

#include "PairFrames.h"

namespace bridge::pair_frames {
namespace {

// Made where it is used: a constant of namespace scope would be built with AVX
// instructions while the library loads, on any processor.
inline __m256 Magnitude() {
  return _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
}

// Four frames of doubles narrowed: the left channel's four floats and the right's.
inline void Narrow8(const double* frame, __m256& left, __m256& right) {
  const __m128 a = _mm256_cvtpd_ps(_mm256_loadu_pd(frame));       // l0 r0 l1 r1
  const __m128 b = _mm256_cvtpd_ps(_mm256_loadu_pd(frame + 4));   // l2 r2 l3 r3
  const __m128 c = _mm256_cvtpd_ps(_mm256_loadu_pd(frame + 8));   // l4 r4 l5 r5
  const __m128 d = _mm256_cvtpd_ps(_mm256_loadu_pd(frame + 12));  // l6 r6 l7 r7
  const __m256 ac = _mm256_set_m128(c, a), bd = _mm256_set_m128(d, b);
  left = _mm256_shuffle_ps(ac, bd, _MM_SHUFFLE(2, 0, 2, 0));
  right = _mm256_shuffle_ps(ac, bd, _MM_SHUFFLE(3, 1, 3, 1));
}

}  // namespace

uint32_t WidenAvx2(const float* left, const float* right, double* frames, uint32_t n,
                   bool sound[2]) {
  const __m256 magnitude = Magnitude();
  const __m256 largest = _mm256_set1_ps(FLT_MAX);
  __m256 soundLeft = _mm256_setzero_ps(), soundRight = _mm256_setzero_ps();
  uint32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256 l = _mm256_loadu_ps(left + i), r = _mm256_loadu_ps(right + i);
    l = _mm256_and_ps(l, _mm256_cmp_ps(_mm256_and_ps(l, magnitude), largest, _CMP_LE_OQ));
    r = _mm256_and_ps(r, _mm256_cmp_ps(_mm256_and_ps(r, magnitude), largest, _CMP_LE_OQ));
    // Every bit a sample sets: a sample that is not zero sets one below the sign.
    soundLeft = _mm256_or_ps(soundLeft, l);
    soundRight = _mm256_or_ps(soundRight, r);
    const __m256 low = _mm256_unpacklo_ps(l, r);   // frames 0, 1 | 4, 5
    const __m256 high = _mm256_unpackhi_ps(l, r);  // frames 2, 3 | 6, 7
    double* frame = frames + 2 * i;
    _mm256_storeu_pd(frame, _mm256_cvtps_pd(_mm256_castps256_ps128(low)));
    _mm256_storeu_pd(frame + 4, _mm256_cvtps_pd(_mm256_castps256_ps128(high)));
    _mm256_storeu_pd(frame + 8, _mm256_cvtps_pd(_mm256_extractf128_ps(low, 1)));
    _mm256_storeu_pd(frame + 12, _mm256_cvtps_pd(_mm256_extractf128_ps(high, 1)));
  }
  const __m256i below = _mm256_castps_si256(magnitude);
  sound[0] = _mm256_testz_si256(_mm256_castps_si256(soundLeft), below) == 0;
  sound[1] = _mm256_testz_si256(_mm256_castps_si256(soundRight), below) == 0;
  return i;
}

uint32_t NarrowAvx2(const double* frames, float* left, float* right, uint32_t n) {
  uint32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256 l, r;
    Narrow8(frames + 2 * i, l, r);
    _mm256_storeu_ps(left + i, l);
    _mm256_storeu_ps(right + i, r);
  }
  return i;
}

uint32_t NarrowClampAvx2(const double* frames, float* left, float* right, uint32_t n,
                         float threshold, float limit, bool& beyond) {
  const __m256 most = _mm256_set1_ps(threshold);
  const __m256 high = _mm256_set1_ps(limit), low = _mm256_set1_ps(-limit);
  const __m256 smallest = _mm256_set1_ps(FLT_MIN);
  const __m256 magnitude = Magnitude();
  __m256 wild = _mm256_setzero_ps();
  // The subnormal test is made before the clamp, which neither makes nor moves a subnormal
  // number (for NaN it differs, but then the block's output is not used).
  const auto clamp = [&](__m256 x) {
    const __m256 size = _mm256_and_ps(x, magnitude);
    wild = _mm256_or_ps(wild, _mm256_cmp_ps(size, most, _CMP_NLE_UQ));
    const __m256 normal = _mm256_cmp_ps(size, smallest, _CMP_GE_OQ);
    return _mm256_and_ps(_mm256_max_ps(_mm256_min_ps(x, high), low), normal);
  };
  uint32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256 l, r;
    Narrow8(frames + 2 * i, l, r);
    _mm256_storeu_ps(left + i, clamp(l));
    _mm256_storeu_ps(right + i, clamp(r));
  }
  beyond = _mm256_movemask_ps(wild) != 0;
  return i;
}

}  // namespace bridge::pair_frames
