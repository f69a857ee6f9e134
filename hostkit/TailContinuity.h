#pragma once

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace hostkit {

// Carries a ringing filter's tail through digital silence, so that a host's output is the
// continuous filter's whatever its blocks are.
//
// The module skips its filter for a block of exact zeros and keeps its state as it was: a
// host that hands it a recording's silence as it is cuts the tail to 0 at the first silent
// block (a click) and plays the frozen rest where the next sound starts. So while the
// filter may still ring, a silent block goes to the module with its first sample the
// smallest normal double, 2^-1022: not zero, so the filter runs on; normal, so that a
// processor set to take subnormal numbers as zero does not turn it back into silence. Its
// own contribution through the filter stays hundreds of orders of magnitude below the
// threshold, and a sum that holds any sample above it absorbs it without changing a bit.
//
// Where a host's output must equal the continuous filter's, to the bit, is where that is at
// or above `Threshold`. That takes more than a quiet output: stale histories that a frozen
// filter keeps would reach the first, tiny outputs of the next sound through a high order.
// So silence goes to the module as silence again, and costs nothing, only once the output
// has stayed below `EndLevel`, seventy orders of magnitude lower, for `HoldSeconds` (a full
// period of the lowest cutoff, 10 Hz, so that a zero crossing of a ringing tail is not
// taken for its end). Real-time safe, and header only, for the plugin too.
class TailContinuity {
 public:
  static constexpr double Nudge = DBL_MIN;
  // Output magnitudes, in units of full scale, from which on the output is the continuous
  // filter's to the bit; below, it may be 0. About -600 dBFS, far below the resolution of
  // any sample format.
  static constexpr double Threshold = 1e-30;
  static constexpr double EndLevel = 1e-100;
  static constexpr double HoldSeconds = 0.1;

  explicit TailContinuity(int32_t sampleRate = 48000) { SetRate(sampleRate); }
  void SetRate(int32_t sampleRate) {
    hold_ = static_cast<uint64_t>(std::ceil(HoldSeconds * (sampleRate > 0 ? sampleRate : 1)));
  }
  // The hold in samples, for a host that keeps its timings in samples already.
  void SetHold(uint64_t samples) { hold_ = samples; }

  // Before a block: whether this block, silent or not, is to be handed to the module with
  // its first sample set to Nudge (true only for a silent block while the tail may ring).
  bool Carry(bool silent) {
    if (!silent) {
      Ring();
      return false;
    }
    return alive_;
  }
  // After a carried block of `count` samples: whether all of its output stayed below the
  // end level (BelowEndLevel over each instance that ran). Silence goes as silence again
  // once the quiet blocks add up to the hold.
  void Carried(bool quiet, std::size_t count) {
    quiet_ = quiet ? quiet_ + count : 0;
    if (quiet_ >= hold_) alive_ = false;
  }
  // Whether every sample, in units of full scale, lies below the end level (a NaN does not).
  static bool BelowEndLevel(const double* level, std::size_t count) {
    bool quiet = true;
    for (std::size_t i = 0; i < count; ++i) quiet &= std::fabs(level[i]) < EndLevel;
    return quiet;
  }
  // Writes the samples below the threshold as 0, so that neither the nudge (passed straight
  // through while bypassed) nor the last of a tail reaches a file or a host.
  static void ZeroBelowThreshold(double* level, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      if (std::fabs(level[i]) < Threshold) level[i] = 0.0;
    }
  }
  // Something made the filter ring that its input does not show (a new instance faded in).
  void Ring() {
    alive_ = true;
    quiet_ = 0;
  }
  // A fresh filter: nothing rings.
  void Reset() {
    alive_ = false;
    quiet_ = 0;
  }
  bool TailAlive() const { return alive_; }

 private:
  bool alive_ = false;
  uint64_t quiet_ = 0;  // samples of carried blocks wholly below the end level, in a row
  uint64_t hold_ = 0;
};

}  // namespace hostkit
