#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "../FilterParameters.h"
#include "../SectionTypes.h"
#include "../design/SectionDesigner.h"
#include "ChannelLaneJob.h"

// Several channels filtered with one setting, the channels in vector lanes: for every
// channel, every block gives the bits one instance of the module gives for that channel
// alone, fed the same block (the same operations in the same order, lane by lane). The
// instance stays mono; this is a second way to run its filter for a host that holds several
// channels with one setting.
//
// Samples are frames of interleaved channels: channel c of frame s is at [s * channels + c].
// Units are the module's: numbers as its double pins carry them, control samples at
// `fullScale`.
//
// Per channel, as the instance does per block: a block that is silent in that channel
// (ProcessBlock's silence test) gives zeros there and keeps that channel's state; feedback,
// the mix and the gain stage act per channel; a recursion that holds NaN or infinity at the
// end of a block is cleared there. Shared by all channels: the parameters, the design (a
// modulated cutoff or Q is designed once per frame for all of them) and the modulated gain.
// A block that is silent in some channels only leaves the parameters and the design as the
// channels that ran leave them (an instance whose block was silent would keep its own).
class ChannelBank {
 public:
  // The widest lanes ProcessBlock may use: 1 (plain code), 2 (SSE2), 4 (AVX2), 8 (AVX-512).
  // The processor's own unless capped; a cap only ever narrows.
  static int32_t LaneWidth();
  // For tests and timings: caps the lanes at `width` (1, 2, 4 or 8) for the whole process.
  static void CapLaneWidth(int32_t width);

  // Not real-time: allocates for `channels` (>= 1) channels and blocks of up to
  // `maxFrames` frames.
  ChannelBank(int32_t channels, int32_t maxFrames);

  // What the instance's properties hold (the order gives the section count) and its stream.
  FilterParameters parameters{};
  int32_t sampleRate = 0;  // Hz; nothing is done while it is not positive
  double fullScale = 1.0;  // of the control samples

  // A fresh filter in every channel, as the instance's StartProcessing() leaves it.
  void Reset();

  // One block of `frames` (<= maxFrames) frames from in to out (which may be in). cutoff, q
  // and gain: one control row of `frames` samples each, shared by every channel, or null for
  // an open pin. Real-time safe: allocates, locks and calls nothing.
  void ProcessBlock(const double* in, double* out, int32_t frames, const double* cutoff,
                    const double* q, const double* gain);

  int32_t channels() const { return channels_; }
  int32_t maxFrames() const { return maxFrames_; }

 private:
  // Fresh sections for `sections` sections, as the instance makes them for a new order:
  // zero histories and taps that pass their input, designed by the next block.
  void FreshSections(int32_t sections);
  // The cascade, the mix and the gain over frames [start, start + count) of every channel,
  // with `taps` for every frame or a row per frame.
  void Filter(const double* in, double* out, int32_t start, int32_t count, const SectionTaps* taps,
              const LaneTapRows* rows, const double* gains);

  int32_t channels_;
  int32_t maxFrames_;
  // Channel c's histories of section k at [k * channels_ + c]; the last section's output
  // (the feedback source) at last_[c].
  std::vector<double> x1_, x2_, y1_, y2_, last_;
  // Per channel, for one block: whether the block is silent there, and the state kept for it.
  std::vector<uint8_t> silent_;
  std::vector<double> keptState_;
  // MaxLaneFrames frames of every channel: ChannelLaneJob::scratch.
  std::vector<double> scratch_;
  int32_t sections_ = 0;  // that the histories and taps are for; 0: none yet
  int32_t designedRate_ = 0;
  // The taps in force and the cutoff and Q they were designed for (-1: none yet).
  SectionTaps taps_[MaxSections];
  double lastCutoffHz_ = -1.0;
  double lastQ_ = -1.0;
  SectionDesigner designer_;
  // The modulated frames' taps, a piece of a block at a time (51 KB: not on the stack).
  std::unique_ptr<LaneTapRows> rows_;
  // taps_ in the layout of ChannelLaneJob::tapLanes, made when tapLanesValid_ is false.
  alignas(64) double tapLanes_[MaxSections * 5 * MaxLaneWidth] = {};
  bool tapLanesValid_ = false;
  // Per block: the widest lanes allowed, and how the gain stage scales.
  int32_t width_ = 1;
  ChannelGain gainMode_ = ChannelGain::None;
  double gainFactor_ = 1.0;
};
