// Built with -mavx2 (and never -mfma): only intrinsics and code of internal linkage here,
// so that nothing of this file can stand in for a baseline caller's function at link time.

#include "LaneCascade.h"

#if defined(__SSE2__)
#include <immintrin.h>

#include "LaneKernel.h"

namespace {

struct Avx2 {
  using V = __m256d;
  static constexpr int Width = 4;
  static V Mul(V a, V b) { return _mm256_mul_pd(a, b); }
  static V Add(V a, V b) { return _mm256_add_pd(a, b); }
  static V Sub(V a, V b) { return _mm256_sub_pd(a, b); }
  static V Zero() { return _mm256_setzero_pd(); }
  static V Load(const double (&lanes)[Width]) { return _mm256_loadu_pd(lanes); }
  static void Store(V v, double (&lanes)[Width]) { _mm256_storeu_pd(lanes, v); }
  static V Mask(const bool (&on)[Width]) {
    return _mm256_castsi256_pd(
        _mm256_set_epi64x(on[3] ? -1 : 0, on[2] ? -1 : 0, on[1] ? -1 : 0, on[0] ? -1 : 0));
  }
  static V LoadMask(const int64_t (&lanes)[Width]) {
    return _mm256_castsi256_pd(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(lanes)));
  }
  static V Select(V mask, V a, V b) { return _mm256_blendv_pd(b, a, mask); }
  // {first, v0, v1, v2}
  static V ShiftIn(double first, V v) {
    return _mm256_blend_pd(_mm256_permute4x64_pd(v, _MM_SHUFFLE(2, 1, 0, 0)), _mm256_set1_pd(first),
                           1);
  }
  // {below3, v0, v1, v2}
  static V Carry(V below, V v) {
    return _mm256_blend_pd(_mm256_permute4x64_pd(v, _MM_SHUFFLE(2, 1, 0, 0)),
                           _mm256_permute4x64_pd(below, _MM_SHUFFLE(3, 3, 3, 3)), 1);
  }
  template <int I>
  static double Lane(V v) {
    if constexpr (I == 0) {
      return _mm256_cvtsd_f64(v);
    } else if constexpr (I == 1) {
      return _mm256_cvtsd_f64(_mm256_permute_pd(v, 1));
    } else if constexpr (I == 2) {
      return _mm_cvtsd_f64(_mm256_extractf128_pd(v, 1));
    } else {
      const __m128d high = _mm256_extractf128_pd(v, 1);
      return _mm_cvtsd_f64(_mm_unpackhi_pd(high, high));
    }
  }
};

}  // namespace

bool LaneCascadeAvx2(const CascadeSpan& span, CascadeHistory& history, double& lastOutput) {
  return RunLanes<Avx2, 2>(span, history, lastOutput);
}

#endif
