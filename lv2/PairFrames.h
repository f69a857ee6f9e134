#pragma once

#include <cstdint>

// The two channels of the stereo plugins into and out of a channel bank's interleaved
// frames (left, right, left, right, ...). Every entry gives the same bits: the AVX2 one runs
// on a processor that has it (vector/ProcessorIndex.h, with its cap), the SSE2 one
// otherwise, and the plain code for what is left over.
namespace bridge {

// Each channel's block widened to doubles, a NaN or an infinity as 0, into frames; whether
// each channel is silent (every sample a zero of either sign).
void WidenPair(const float* left, const float* right, double* frames, uint32_t n, bool silent[2]);
// The frames narrowed to each channel's floats, as the module narrows its doubles to a float
// pin.
void NarrowPair(const double* frames, float* left, float* right, uint32_t n);
// NarrowPair(), each float then held within +-limit and a subnormal one written as 0, in
// one pass; false (left and right then unfinished) when a narrowed sample is NaN or beyond
// `threshold` in magnitude.
bool NarrowClampPair(const double* frames, float* left, float* right, uint32_t n, float threshold,
                     float limit);

namespace pair_frames {

// The AVX2 entries (PairFramesAvx2.cpp): the leading multiple of 8 frames; each returns how
// many frames it did. sound[c]: channel c met a sample that is not zero. beyond: a sample was
// NaN or beyond the threshold.
uint32_t WidenAvx2(const float* left, const float* right, double* frames, uint32_t n,
                   bool sound[2]);
uint32_t NarrowAvx2(const double* frames, float* left, float* right, uint32_t n);
uint32_t NarrowClampAvx2(const double* frames, float* left, float* right, uint32_t n,
                         float threshold, float limit, bool& beyond);

}  // namespace pair_frames
}  // namespace bridge
