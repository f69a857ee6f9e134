#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "OutputFile.h"

namespace cli {

// What a non-finite sample (NaN, an infinity) of the filter's output becomes.
enum class NonFinite {
  Zero,  // 0
  Clip,  // an infinity becomes full scale of its sign, NaN 0
  Keep,  // written as it is (float and double outputs only)
  Fail,  // the run fails and writes nothing
};

NonFinite ParseNonFinite(const std::string& name);  // throws UsageError

// Turns the filter's samples (1.0 is full scale) into the output's sample type and counts
// what could not be written as it was.
//
// Integer outputs are rounded to nearest (libsndfile's own conversion rounds down when it
// clips) and limited to their range. With dither, each sample that is not already on the
// output's grid first gets triangular (TPDF) noise of +-1 step: the error then has no bias
// and no pattern that follows the signal, at a noise level of 0.5 step rms; silence and
// samples the output holds exactly stay as they are. Each channel has a generator of its
// own, carried from one Write to the next, so that no two channels and no two chunks share
// noise; the noise is the same on every run.
// Lossy and companded outputs are limited to +-1.0; float and double outputs keep every
// finite value.
class SampleEncoder {
 public:
  SampleEncoder(int format, int channels, bool dither, NonFinite nonFinite);

  // Writes count interleaved frames to output. A non-finite sample that fails the run
  // (NonFinite::Fail) is the first in time: the lowest frame, then the lowest channel.
  void Write(const double* interleaved, std::size_t count, OutputFile& output);
  // The same of planar channels.
  void Write(const std::vector<std::vector<double>>& planar, std::size_t count, OutputFile& output);

  int bits() const { return bits_; }  // 0 when the output is not integer PCM
  bool dithered() const { return dither_; }
  int64_t clipped() const { return clipped_; }  // limited to the output's range
  int64_t beyond() const { return beyond_; }    // beyond +-1.0, kept (float outputs)
  int64_t nonFinite() const { return nonFinite_; }

 private:
  enum class Kind { Integer, Float, Double, Limited };
  double Finite(double value, std::size_t frame, int channel);

  Kind kind_;
  int bits_ = 0;
  int channels_;
  bool dither_;
  NonFinite policy_;
  int64_t framesDone_ = 0;
  int64_t clipped_ = 0, beyond_ = 0, nonFinite_ = 0;
  std::vector<uint64_t> noise_;  // one generator per channel
  std::vector<int32_t> integers_;
  std::vector<float> floats_;
  std::vector<double> doubles_;
  std::vector<double> interleaved_;  // for planar writes
};

}  // namespace cli
