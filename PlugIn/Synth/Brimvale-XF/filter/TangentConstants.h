#pragma once

// The constants of the tangent, shared by the scalar Tangent (ElementaryFunctions.cpp) and
// its lane form (TangentLanes.h), so that both evaluate the same expressions on the same
// numbers. scripts/elementary-fits.py prints them.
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
