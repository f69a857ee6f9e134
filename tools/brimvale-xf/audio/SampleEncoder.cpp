#include "SampleEncoder.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "CliError.h"
#include "SampleRuns.h"

namespace cli {

namespace {

// Rounds to the nearest integer, ties to even, for |value| < 2^51: adding 1.5 * 2^52 leaves
// no fraction bits, so the addition itself rounds (in the default rounding mode). Inline,
// where std::nearbyint is a library call.
inline double RoundToNearest(double value) {
  constexpr double shift = 6755399441055744.0;
  return (value + shift) - shift;
}

// Samples that one range test lets through to the plain conversion.
constexpr std::size_t RunLength = 256;

}  // namespace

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
  dither_ = dither && bits_ != 0 && bits_ <= 16;
  for (int c = 0; c < channels; ++c) noise_.push_back(0x9E3779B97F4A7C15ull * (c + 1));
}

double SampleEncoder::Finite(double value, std::size_t frame, int channel) {
  if (std::isfinite(value)) return value;
  ++nonFinite_;
  switch (policy_) {
    case NonFinite::Zero:
      return 0.0;
    case NonFinite::Clip:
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
  interleaved_.resize(count * channels_);
  for (int c = 0; c < channels_; ++c) {
    const double* in = planar[c].data();
    for (std::size_t i = 0; i < count; ++i) interleaved_[i * channels_ + c] = in[i];
  }
  Write(interleaved_.data(), count, output);
}

void SampleEncoder::Write(const double* in, std::size_t count, OutputFile& output) {
  Encode(in, count, encoded_);
  Write(encoded_, output);
}

void SampleEncoder::Write(Encoded& encoded, OutputFile& output) const {
  const auto frames = static_cast<int64_t>(encoded.frames);
  encoded.frames = 0;
  switch (kind_) {
    case Kind::Integer:
      output.Write(encoded.integers.data(), frames);
      break;
    case Kind::Float:
      output.Write(encoded.floats.data(), frames);
      break;
    case Kind::Double:
    case Kind::Limited:
      output.Write(encoded.doubles.data(), frames);
      break;
  }
}

void SampleEncoder::Encode(const double* in, std::size_t count, Encoded& to) {
  const std::size_t samples = count * channels_;
  const auto frames = static_cast<int64_t>(count);
  const auto channels = static_cast<std::size_t>(channels_);
  const std::size_t at = to.frames * channels;
  // Grown, never shrunk: a chunk's buffer is filled again and again.
  const auto room = [&](auto& buffer) {
    if (buffer.size() < at + samples) buffer.resize(at + samples);
    return buffer.data() + at;
  };
  switch (kind_) {
    case Kind::Integer: {
      int32_t* const integers = room(to.integers);
      const double scale = std::ldexp(1.0, bits_ - 1);
      const double high = scale - 1.0, low = -scale;
      const int shift = 32 - bits_;  // libsndfile takes integers left-justified in 32 bits
      int64_t clipped = 0;
      for (std::size_t i = 0, c = 0; i < samples; ++i, c = c + 1 == channels ? 0 : c + 1) {
        double value = in[i];
        if (!std::isfinite(value)) value = Finite(value, i / channels, static_cast<int>(c));
        // Limited first to a step beyond the range, so that rounding stays exact.
        const double scaled = std::clamp(value * scale, low - 1.0, high + 1.0);
        const double nearest = RoundToNearest(scaled);
        clipped += nearest > high || nearest < low;
        double rounded = nearest;
        if (dither_ && nearest != scaled) {
          // Triangular noise of +-1 step: the difference of two uniform values, both taken
          // from one 64-bit draw of xorshift64*, the channel's own generator.
          uint64_t& state = noise_[c];
          state ^= state >> 12;
          state ^= state << 25;
          state ^= state >> 27;
          const uint64_t bits = state * 0x2545F4914F6CDD1Dull;
          rounded = RoundToNearest(
              scaled + (static_cast<double>(bits >> 32) - static_cast<double>(bits & 0xffffffffu)) *
                           0x1p-32);
        }
        const double limited = std::clamp(rounded, low, high);
        integers[i] =
            static_cast<int32_t>(static_cast<uint32_t>(static_cast<int32_t>(limited)) << shift);
      }
      clipped_ += clipped;
      break;
    }
    case Kind::Float:
    case Kind::Double:
    case Kind::Limited: {
      float* const floats = kind_ == Kind::Float ? room(to.floats) : nullptr;
      double* const doubles = kind_ == Kind::Float ? nullptr : room(to.doubles);
      for (std::size_t i = 0; i < samples; ++i) {
        // A run within full scale, as most are, converted at once: a loop the compiler
        // turns into vector instructions.
        if (i % RunLength == 0 && samples - i >= RunLength && WithinFullScale(in + i, RunLength)) {
          if (kind_ == Kind::Float)
            Narrow(in + i, RunLength, floats + i);
          else
            std::copy_n(in + i, RunLength, doubles + i);
          i += RunLength - 1;
          continue;
        }
        double value = in[i];
        // Within full scale (NaN is not): as it is. Otherwise counted, limited or kept.
        if (!(std::fabs(value) <= 1.0)) {
          const auto frame = i / channels;
          const auto channel = static_cast<int>(i % channels);
          if (!std::isfinite(value)) value = Finite(value, frame, channel);
          if (std::fabs(value) > 1.0) {
            if (kind_ == Kind::Limited) {
              ++clipped_;
              value = std::copysign(1.0, value);
            } else if (kind_ == Kind::Float && std::isfinite(value) &&
                       std::fabs(value) > std::numeric_limits<float>::max()) {
              // Beyond the float range a double becomes an infinity in a float file.
              value = Finite(std::copysign(HUGE_VAL, value), frame, channel);
            } else if (std::isfinite(value)) {
              ++beyond_;
            }
          }
        }
        // Double to float rounds to nearest, as libsndfile's own conversion does.
        if (kind_ == Kind::Float)
          floats[i] = static_cast<float>(value);
        else
          doubles[i] = value;
      }
      break;
    }
  }
  framesDone_ += frames;
  to.frames += count;
}

}  // namespace cli
