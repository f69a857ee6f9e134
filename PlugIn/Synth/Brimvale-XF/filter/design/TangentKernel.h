#pragma once

// The reduction and kernel of the tangent, with their constants, shared by the scalar
// Tangent (ElementaryFunctions.cpp, whose Cosine reduces by quarter pis too) and its lane
// form (TangentLanes.h): the same expressions on the same numbers, for a double or a
// vector of doubles (DoubleDouble.h). scripts/elementary-fits.py prints the constants.

#include "DoubleDouble.h"

namespace tangent_constants {

// pi/4 as the sum of three doubles; k * pi/4 for k = 1, 2, 4 scales each part exactly.
inline constexpr double PiOver4Hi = 0x1.921fb54442d18p-1;
inline constexpr double PiOver4Mid = 0x1.1a62633145c07p-55;
inline constexpr double PiOver4Lo = -0x1.f1976b7ed8fbcp-111;

// The bounds of the three ranges of the reduction, and of the domain.
inline constexpr double PiOver8 = 0x1.921fb54442d18p-2;
inline constexpr double ThreePiOver8 = 0x1.2d97c7f3321d2p+0;
inline constexpr double FivePiOver8 = 0x1.f6a7a2955385ep+0;

// R(z) = (tan(sqrt z) - sqrt z) / z^(3/2) on [0, 0.3928^2], degree 8 (relative error
// 2^-52.3 of R).
inline constexpr double TanTailR[] = {
    0x1.5555555555556p-2,  0x1.11111111109d9p-3,  0x1.ba1ba1bb53003p-5,
    0x1.664f47e17ebc4p-6,  0x1.226e5f1b9cceep-7,  0x1.d6c7b84bcb7d9p-9,
    0x1.7ea979efd02c4p-10, 0x1.288ef5fc86fedp-11, 0x1.4e82be6ff6b7ep-12};

}  // namespace tangent_constants

namespace {

// x - k * pi/4 as a double-double, for x within [k/2, 2k] * pi/4 (k = 1, 2, 4), so that
// x - k * PiOver4Hi is exact by Sterbenz's lemma; the parts left out are below 2^-160.
template <typename T>
[[gnu::always_inline]] inline DoubleDouble<T> MinusQuarterPis(T x, T k) {
  using namespace tangent_constants;
  const DoubleDouble<T> d = TwoSum(x - k * PiOver4Hi, -(k * PiOver4Mid));
  return {d.hi, d.lo - k * PiOver4Lo};
}

// tan(d) - d.hi for |d| <= 0.3928 (pi/8 and a margin), d = d.hi + d.lo: the part beside
// d.hi, at most 0.055 of tan(d), so that d.hi + TanTail(d) is tan(d) with a relative error
// below 0.3 * 2^-53 (a few roundings of the tail). tan(d) = d + d^3 R(d^2), R as above;
// d.lo enters through tan' = 1 + tan^2 ~ 1 + z.
template <typename T>
[[gnu::always_inline]] inline T TanTail(DoubleDouble<T> d) {
  const T z = d.hi * d.hi;
  const T r = Polynomial(tangent_constants::TanTailR, z);
  return d.hi * (z * r) + (d.lo + d.lo * z);
}

}  // namespace
