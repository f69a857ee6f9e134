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

  // Frames in the output's sample type, interleaved: made by Encode, written by Write.
  struct Encoded {
    std::vector<int32_t> integers;  // integer outputs, left-justified in 32 bits
    std::vector<float> floats;
    std::vector<double> doubles;  // double and lossy outputs
    std::size_t frames = 0;
  };

  // Encodes count interleaved frames after those `to` already holds. Calls follow the
  // file's frames in order: the dither and the frame a failure names run on from one call
  // to the next, whichever Encoded they fill. A non-finite sample that fails the run
  // (NonFinite::Fail) is the first in time: the lowest frame, then the lowest channel.
  void Encode(const double* interleaved, std::size_t count, Encoded& to);
  // Writes what `encoded` holds to output and empties it (its buffers stay for reuse).
  void Write(Encoded& encoded, OutputFile& output) const;
  // Encodes and writes count interleaved frames.
  void Write(const double* interleaved, std::size_t count, OutputFile& output);
  // The same of planar channels.
  void Write(const std::vector<std::vector<double>>& planar, std::size_t count, OutputFile& output);

  int bits() const { return bits_; }  // 0 when the output is not integer PCM
  // Bytes an encoded sample takes in an Encoded.
  int encodedBytes() const { return kind_ == Kind::Integer || kind_ == Kind::Float ? 4 : 8; }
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
  std::vector<uint64_t> noise_;      // one generator per channel
  Encoded encoded_;                  // for Write of samples
  std::vector<double> interleaved_;  // for planar writes
};

}  // namespace cli
