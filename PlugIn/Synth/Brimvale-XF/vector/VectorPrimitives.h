#pragma once

#include <cstdint>

// Element-wise operations on caller-owned arrays of doubles, in ascending index order, each
// result one IEEE double operation. No alignment is required; nothing is kept or allocated.
// A null pointer is reported before a bad count.

constexpr int32_t StatusOk = 0;
constexpr int32_t StatusSizeError = -6;    // count 0 or negative; nothing touched
constexpr int32_t StatusNullPointer = -8;  // a pointer argument is null; nothing touched

// data[i] *= value. 1.0 leaves the array as it is; +0.0 or -0.0 zero-fills it (every
// element +0.0, infinities and NaN included).
int32_t VecMulConstInPlace(double value, double* data, int32_t length);
// data[i] += value. +0.0 or -0.0 leaves the array as it is.
int32_t VecAddConstInPlace(double value, double* data, int32_t length);
// data[i] = factors[i] * data[i]; factors may be data itself.
int32_t VecMulInPlace(const double* factors, double* data, int32_t length);
// length doubles from `from` to `to`, bit for bit; the two must not overlap, and neither
// needs the alignment of a double. Never the C library's memcpy: for blocks of a few
// kilobytes it takes a string instruction that on some processors runs many times slower
// when the destination lies a little above the source modulo 4096 bytes (4096 bytes copied
// 16 bytes above: 27 times on the development machine), which for a host's pin and a block
// buffer is a matter of where each was allocated.
int32_t VecCopy(const void* from, void* to, int32_t length);
// Smallest and largest element by strict comparisons: a NaN at index 0 makes both NaN,
// a NaN elsewhere is passed over, and of equal elements the earlier one stays.
int32_t VecMinMax(const double* data, int32_t length, double* minOut, double* maxOut);
