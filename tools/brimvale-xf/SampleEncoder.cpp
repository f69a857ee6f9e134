/*
 * Converts blocks of planar doubles into interleaved samples for the output format and hands them
 * to an OutputFile. The constructor derives the sample kind and bit depth from the libsndfile
 * format; Write then applies the non-finite policy, scaling, dither and clipping that the kind
 * calls for, and counts the affected samples. Noise states, counters and the frame position carry
 * over between calls, so the blocks of one output must go through one encoder in order.
 */
#include "SampleEncoder.h"

#include <sndfile.h>

#include <cmath>
#include <limits>

#include "CliError.h"

namespace cli {

NonFinite ParseNonFinite(const std::string& name) {
  if (name == "zero") return NonFinite::Zero;
  if (name == "clip") return NonFinite::Clip;
  if (name == "keep") return NonFinite::Keep;
  if (name == "fail") return NonFinite::Fail;
  throw UsageError("--non-finite: '" + name + "' is not one of zero, clip, keep, fail");
}

SampleEncoder::SampleEncoder(int format, int channels, bool dither, NonFinite nonFinite)
    : channels_(channels), dither_(false), policy_(nonFinite) {
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
      bits_ = 8;
      break;
    case SF_FORMAT_PCM_16:
      bits_ = 16;
      break;
    case SF_FORMAT_PCM_24:
      bits_ = 24;
      break;
    case SF_FORMAT_PCM_32:
      bits_ = 32;
      break;
    default:
      break;
  }
  const int subtype = format & SF_FORMAT_SUBMASK;
  kind_ = bits_ != 0                    ? Kind::Integer
          : subtype == SF_FORMAT_FLOAT  ? Kind::Float
          : subtype == SF_FORMAT_DOUBLE ? Kind::Double
                                        : Kind::Limited;
  if (policy_ == NonFinite::Keep && kind_ != Kind::Float && kind_ != Kind::Double) {
    throw UsageError("--non-finite keep needs a float or double output (--out-type)");
  }
  // Dither applies only to 8- and 16-bit integer output; elsewhere the request is silently
  // dropped.
  dither_ = dither && bits_ != 0 && bits_ <= 16;
  // The generator would stay at zero forever from a zero state; these seeds are nonzero and differ
  // by channel. Being fixed, they give the same noise in every run.
  for (int c = 0; c < channels; ++c) noise_.push_back(0x9E3779B97F4A7C15ull * (c + 1));
}

double SampleEncoder::Finite(double value, std::size_t frame, int channel) {
  if (std::isfinite(value)) return value;
  ++nonFinite_;
  switch (policy_) {
    case NonFinite::Zero:
      return 0.0;
    case NonFinite::Clip:
      // Infinities become full scale with their sign; a NaN has no meaningful sign and becomes 0.
      return std::isnan(value) ? 0.0 : std::copysign(1.0, value);
    case NonFinite::Keep:
      return value;
    case NonFinite::Fail:
      break;
  }
  throw RunError("the filter gave a non-finite sample (frame " +
                 std::to_string(framesDone_ + static_cast<int64_t>(frame)) + ", channel " +
                 std::to_string(channel + 1) + "); nothing written (--non-finite fail)");
}

void SampleEncoder::Write(const std::vector<std::vector<double>>& planar, std::size_t count,
                          OutputFile& output) {
  const std::size_t samples = count * channels_;
  const auto frames = static_cast<int64_t>(count);
  switch (kind_) {
    case Kind::Integer: {
      integers_.resize(samples);
      // For 16 bits the scale is 32768 and the range -32768 to 32767, so -1.0 fits but +1.0 is
      // clipped by one step.
      const double scale = std::ldexp(1.0, bits_ - 1);
      const double high = scale - 1.0, low = -scale;
      const int shift = 32 - bits_;  // libsndfile takes integers left-justified in 32 bits
      for (int c = 0; c < channels_; ++c) {
        uint64_t& state = noise_[c];
        const auto uniform = [&state] {
          state ^= state >> 12;
          state ^= state << 25;
          state ^= state >> 27;
          // The top 53 bits times 2^-53 give a double in [0, 1).
          return static_cast<double>((state * 0x2545F4914F6CDD1Dull) >> 11) * 0x1p-53;
        };
        for (std::size_t i = 0; i < count; ++i) {
          double scaled = Finite(planar[c][i], i, c) * scale;
          const double nearest = std::nearbyint(scaled);
          // Counted before dither, so a sample that only the noise pushes over the limit is
          // limited but not counted.
          if (nearest > high || nearest < low) ++clipped_;
          // The difference of two uniform values is triangular noise within one step either way.
          // Samples already on a step, such as digital silence, stay exact.
          if (dither_ && nearest != scaled)
            scaled = std::nearbyint(scaled + uniform() - uniform());
          else
            scaled = nearest;
          const double limited = scaled > high ? high : scaled < low ? low : scaled;
          integers_[i * channels_ + c] =
              static_cast<int32_t>(static_cast<uint32_t>(static_cast<int32_t>(limited)) << shift);
        }
      }
      output.Write(integers_.data(), frames);
      break;
    }
    case Kind::Float:
    case Kind::Double:
    case Kind::Limited: {
      doubles_.resize(samples);
      for (int c = 0; c < channels_; ++c) {
        for (std::size_t i = 0; i < count; ++i) {
          double value = Finite(planar[c][i], i, c);
          // Beyond the float range a double becomes an infinity in a float file.
          if (kind_ == Kind::Float && std::fabs(value) > std::numeric_limits<float>::max() &&
              std::isfinite(value)) {
            // The overflow goes through the policy as an infinity: 1e39 becomes 0 under Zero, 1
            // under Clip, and stays infinite under Keep.
            value = Finite(std::copysign(HUGE_VAL, value), i, c);
          }
          // Float and double files can hold values beyond full scale, so these are only counted; a
          // kept infinity was already counted by Finite.
          if (std::fabs(value) > 1.0) {
            if (kind_ == Kind::Limited) {
              ++clipped_;
              value = std::copysign(1.0, value);
            } else if (std::isfinite(value)) {
              ++beyond_;
            }
          }
          doubles_[i * channels_ + c] = value;
        }
      }
      if (kind_ == Kind::Float) {
        // Float to double is exact, so the float goes straight to the file.
        floats_.resize(samples);
        for (std::size_t i = 0; i < samples; ++i) floats_[i] = static_cast<float>(doubles_[i]);
        output.Write(floats_.data(), frames);
      } else {
        output.Write(doubles_.data(), frames);
      }
      break;
    }
  }
  // Advanced only after the block, because Finite adds the index within the block to it.
  framesDone_ += frames;
}

}  // namespace cli
