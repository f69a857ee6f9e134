#pragma once

#include <cstddef>
#include <cstdint>

#include "../SectionTypes.h"

// One run of the bank's filter loop (ChannelLanes.h) over a stretch of frames for a group
// of channels side by side, and the entries that run it at each lane width.

// How the gain stage scales a mixed output: not at all (a factor of 1), to +0 (a factor of
// 0), by one factor for the block, or by a factor per frame.
enum class ChannelGain : int32_t { None, Zero, Fixed, PerFrame };

// The longest stretch of frames one job covers, and the widest lanes.
constexpr int32_t MaxLaneFrames = 256;
constexpr int32_t MaxLaneWidth = 8;

// A row of taps for each frame of a job: jobs of modulated frames as long as any, so that
// the loop's set-up and the skewed sections' ends (ChannelLanes.h) are paid once in
// MaxLaneFrames frames (a modulated stereo file ran 7 % faster than with 64-frame rows).
using LaneTapRows = TapRowsOf<MaxLaneFrames>;

struct ChannelLaneJob {
  const double* in;  // frame 0, the group's first channel
  double* out;       // may be in
  // Frames laid out as in's, for the outputs while out is in (up to MaxLaneFrames).
  double* scratch;
  std::ptrdiff_t stride;  // doubles from one frame to the next
  int32_t frames;         // up to MaxLaneFrames
  int32_t sections;       // 1 to MaxSections
  int32_t vectors;  // vectors of the entry's width side by side, from the group's first channel
  // The histories: section k's x1 of the group's channel j at x1[k * stateStride + j].
  double* x1;
  double* x2;
  double* y1;
  double* y2;
  double* last;  // the last section's output (the feedback source), per channel
  std::ptrdiff_t stateStride;
  // Without rows, one row for every frame: section k's taps b0, b1, b2, a1, a2 at
  // tapLanes[(k * 5 + i) * MaxLaneWidth], each repeated in MaxLaneWidth lanes.
  const double* tapLanes;
  const LaneTapRows* rows;  // a row per frame: frame s has section k's taps at [k][s]
  double feedback;
  double mix;
  double mixNorm;  // 1 + mix
  ChannelGain gain;
  double gainFactor;         // ChannelGain::Fixed
  const double* gainFrames;  // ChannelGain::PerFrame, one factor per frame
};

// The entries, one channel or W channels a vector: the plain code and SSE2 (the baseline),
// AVX2 (2 lanes in VEX code, 4 lanes, and 8 lanes as pairs of AVX2 registers; call only when
// ProcessorIndex() >= ProcessorAvx2) and AVX-512 (8 lanes; only when ProcessorIndex() >=
// ProcessorAvx512).
void ChannelLanes1(const ChannelLaneJob& job);
void ChannelLanes2Sse2(const ChannelLaneJob& job);
void ChannelLanes2Avx2(const ChannelLaneJob& job);
void ChannelLanes4Avx2(const ChannelLaneJob& job);
void ChannelLanes8Avx2(const ChannelLaneJob& job);
void ChannelLanes8Avx512(const ChannelLaneJob& job);
