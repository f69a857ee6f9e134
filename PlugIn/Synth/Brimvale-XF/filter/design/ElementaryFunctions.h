#pragma once

#include <cstdint>

// The elementary functions of the section design and the gain stage, computed from the
// basic IEEE double operations alone (+, -, *, /, square root and comparisons; no fused
// multiply-add, no wider format, no call into the C library). Their results are therefore
// fixed by the arithmetic written in ElementaryFunctions.cpp: the 64-bit and the 32-bit
// build, or any two C libraries, give the same bits, where the platform's tan, pow and
// log10 do not.
//
// On the domain given, each result is within 1 ulp of the correctly rounded value: the
// error analysis of each bounds it below 1 ulp of the exact value, and the largest errors
// measured against MPFR over millions of arguments are 0.50 to 0.88 ulp, with most results
// correctly rounded. Outside its domain a function returns NaN unless said otherwise. None
// allocates, locks or fails: safe for ProcessBlock.

// tan(x) for |x| <= 5*pi/8. The design's pre-warp tan(pi * cutoff / rate) needs [0, pi/2);
// the slack up to 5*pi/8 covers arguments that round onto or just past pi/2.
double Tangent(double x);

// cos(x) for |x| <= pi (the design's pole angles lie between pi/2 and pi).
double Cosine(double x);

// The exact n-th root q^(1/n) for n >= 1 (not pow(q, 1.0 / n), whose rounded exponent is
// off by up to 2^-54 relative): any q >= 0, +infinity included; n = 1 returns q itself.
// Perfect powers come out exact (NthRoot(8, 3) == 2). q < 0, NaN or n < 1 give NaN.
double NthRoot(double q, int32_t n);

// The linear gain 10^(dB/20) of a level in decibels, for every dB: overflow gives
// +infinity, underflow a subnormal or 0, -infinity 0, NaN NaN. Multiples of 20 dB give
// exact powers of ten where those are doubles (40 dB is 100).
double DecibelsToGain(double db);

// The level 20*log10(gain) in decibels of a linear gain > 0, subnormal gains included;
// 0 gives -infinity, +infinity +infinity, a negative gain or NaN gives NaN. Exact powers of
// ten give exact multiples of 20 (100 is 40 dB).
double GainToDecibels(double gain);
