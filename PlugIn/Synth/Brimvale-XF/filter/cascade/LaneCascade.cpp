#include "LaneCascade.h"

#if defined(__SSE2__)
#include <emmintrin.h>

#include "LaneKernel.h"

namespace {

struct Sse2 {
  using V = __m128d;
  static constexpr int Width = 2;
  static V Mul(V a, V b) { return _mm_mul_pd(a, b); }
  static V Add(V a, V b) { return _mm_add_pd(a, b); }
  static V Sub(V a, V b) { return _mm_sub_pd(a, b); }
  static V Zero() { return _mm_setzero_pd(); }
  static V Load(const double (&lanes)[Width]) { return _mm_loadu_pd(lanes); }
  static void Store(V v, double (&lanes)[Width]) { _mm_storeu_pd(lanes, v); }
  static V Mask(const bool (&on)[Width]) {
    return _mm_castsi128_pd(_mm_set_epi64x(on[1] ? -1 : 0, on[0] ? -1 : 0));
  }
  static V LoadMask(const int64_t (&lanes)[Width]) {
    return _mm_castsi128_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes)));
  }
  static V Select(V mask, V a, V b) {
    return _mm_or_pd(_mm_and_pd(mask, a), _mm_andnot_pd(mask, b));
  }
  static V ShiftIn(double first, V v) { return _mm_unpacklo_pd(_mm_set_sd(first), v); }
  static V Carry(V below, V v) { return _mm_shuffle_pd(below, v, 1); }
  template <int I>
  static double Lane(V v) {
    if constexpr (I == 0) {
      return _mm_cvtsd_f64(v);
    } else {
      return _mm_cvtsd_f64(_mm_unpackhi_pd(v, v));
    }
  }
};

}  // namespace

bool LaneCascadeSse2(const CascadeSpan& span, CascadeHistory& history, double& lastOutput) {
  return RunLanes<Sse2, 2>(span, history, lastOutput);
}

#endif
