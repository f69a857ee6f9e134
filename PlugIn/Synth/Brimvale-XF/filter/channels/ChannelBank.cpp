// A block of several channels with one setting: the instance's block steps (block/
// BlockProcessing.cpp) done once for the shared parts, the design, the control rows and the
// modulated gain, and per channel for the rest, with the channels in vector lanes.

#include "ChannelBank.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "../../vector/ProcessorIndex.h"
#include "../BlockRules.h"
#include "../design/ElementaryFunctions.h"
#include "ChannelLaneJob.h"

namespace {

using namespace block_rules;

std::atomic<int32_t> laneCap{8};

// The widest lanes the processor runs: eight on AVX2 (as pairs of registers there), two
// with SSE2.
int32_t ProcessorLaneWidth() {
  if (ProcessorIndex() >= ProcessorAvx2) return 8;
  if (ProcessorIndex() >= ProcessorSse2) return 2;
  return 1;
}

// The instance's constant steps over a buffer, one value at a time: a factor of 1 or a
// term of 0 leaves the samples as they are, a factor of 0 writes +0.
double MulConst(double x, double value) {
  if (value == 1.0) return x;
  if (value == 0.0) return 0.0;
  return x * value;
}

double AddConst(double x, double value) {
  return value == 0.0 ? x : x + value;
}

}  // namespace

int32_t ChannelBank::LaneWidth() {
  return std::min(laneCap.load(std::memory_order_relaxed), ProcessorLaneWidth());
}

void ChannelBank::CapLaneWidth(int32_t width) {
  // The widest of 1, 2, 4 and 8 that is not above width.
  int32_t cap = 1;
  while (cap < 8 && cap * 2 <= width) cap *= 2;
  laneCap.store(cap, std::memory_order_relaxed);
}

ChannelBank::ChannelBank(int32_t channels, int32_t maxFrames)
    : channels_(std::max<int32_t>(channels, 1)), maxFrames_(std::max<int32_t>(maxFrames, 0)) {
  const std::size_t states = static_cast<std::size_t>(channels_) * MaxSections;
  x1_.assign(states, 0.0);
  x2_.assign(states, 0.0);
  y1_.assign(states, 0.0);
  y2_.assign(states, 0.0);
  last_.assign(channels_, 0.0);
  silent_.assign(channels_, 0);
  keptState_.assign(static_cast<std::size_t>(channels_) * (4 * MaxSections + 1), 0.0);
  scratch_.assign(static_cast<std::size_t>(channels_) * MaxLaneFrames, 0.0);
  rows_ = std::make_unique<LaneTapRows>();
  Reset();
}

void ChannelBank::FreshSections(int32_t sections) {
  sections_ = sections;
  std::fill(x1_.begin(), x1_.end(), 0.0);
  std::fill(x2_.begin(), x2_.end(), 0.0);
  std::fill(y1_.begin(), y1_.end(), 0.0);
  std::fill(y2_.begin(), y2_.end(), 0.0);
  const BiquadCoefficients pass{};
  for (SectionTaps& t : taps_) t = SectionTaps{pass.b0, pass.b1, pass.b2, pass.a1, pass.a2};
  tapLanesValid_ = false;
  lastCutoffHz_ = -1.0;
  lastQ_ = -1.0;
}

void ChannelBank::Reset() {
  FreshSections(sections_);
  std::fill(last_.begin(), last_.end(), 0.0);
  designedRate_ = sampleRate;
}

void ChannelBank::Filter(const double* in, double* out, int32_t start, int32_t count,
                         const SectionTaps* taps, const LaneTapRows* rows, const double* gains) {
  const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(start) * channels_;
  ChannelLaneJob job{};
  job.stride = channels_;
  job.frames = count;
  job.sections = sections_;
  job.stateStride = channels_;
  if (taps != nullptr) {
    // Only ever taps_, which every change of marks tapLanes_ stale.
    if (!tapLanesValid_) {
      for (int32_t k = 0; k < sections_; ++k) {
        const double values[5] = {taps[k].b0, taps[k].b1, taps[k].b2, taps[k].a1, taps[k].a2};
        for (int32_t i = 0; i < 5; ++i)
          std::fill_n(tapLanes_ + (k * 5 + i) * MaxLaneWidth, MaxLaneWidth, values[i]);
      }
      tapLanesValid_ = true;
    }
    job.tapLanes = tapLanes_;
  }
  job.rows = rows;
  job.feedback = parameters.feedback;
  job.mix = parameters.mix;
  job.mixNorm = 1.0 + parameters.mix;
  job.gain = gainMode_;
  job.gainFactor = gainFactor_;
  job.gainFrames = gains;
  // The widest vectors first, then narrower ones for the channels left over.
  int32_t c = 0;
  for (int32_t width = width_; width >= 1 && c < channels_; width /= 2) {
    job.vectors = (channels_ - c) / width;
    if (job.vectors == 0) continue;
    job.in = in + offset + c;
    job.out = out + offset + c;
    job.scratch = scratch_.data() + c;
    job.x1 = x1_.data() + c;
    job.x2 = x2_.data() + c;
    job.y1 = y1_.data() + c;
    job.y2 = y2_.data() + c;
    job.last = last_.data() + c;
    switch (width) {
      case 8:
        if (ProcessorIndex() >= ProcessorAvx512) {
          ChannelLanes8Avx512(job);
        } else {
          ChannelLanes8Avx2(job);
        }
        break;
      case 4:
        ChannelLanes4Avx2(job);
        break;
      case 2:
        // A row of taps per frame: AVX2 broadcasts each tap from memory in one load, where
        // SSE2 loads and shuffles (7 % faster for stereo; with fixed taps SSE2's code was
        // 2 to 3 % faster).
        if (rows != nullptr && ProcessorIndex() >= ProcessorAvx2) {
          ChannelLanes2Avx2(job);
        } else {
          ChannelLanes2Sse2(job);
        }
        break;
      default:
        ChannelLanes1(job);
        break;
    }
    c += job.vectors * width;
  }
  if (gainMode_ == ChannelGain::Zero) std::fill_n(out + offset, count * channels_, 0.0);
}

void ChannelBank::ProcessBlock(const double* in, double* out, int32_t frames, const double* cutoff,
                               const double* q, const double* gain) {
  if (sampleRate <= 0 || in == nullptr || out == nullptr || frames <= 0) return;
  frames = std::min(frames, maxFrames_);
  if (frames <= 0) return;
  const int32_t C = channels_;
  const std::size_t samples = static_cast<std::size_t>(frames) * C;

  // A new order makes fresh sections, a new rate a new design, as the instance's
  // properties do.
  const int32_t n = std::clamp<int32_t>(parameters.order / 2, 1, MaxSections);
  if (n != sections_) FreshSections(n);
  if (sampleRate != designedRate_) {
    designedRate_ = sampleRate;
    lastCutoffHz_ = -1.0;
    lastQ_ = -1.0;
  }

  if (parameters.bypass != 0) {
    if (out != in) std::memmove(out, in, samples * sizeof(double));
    return;
  }
  if (parameters.mute != 0) {
    std::fill_n(out, samples, 0.0);
    return;
  }

  int32_t running = 0;
  for (int32_t c = 0; c < C; ++c) {
    silent_[c] = Silent(in + c, C, frames);
    running += !silent_[c];
  }
  if (running == 0) {
    std::fill_n(out, samples, 0.0);
    return;
  }
  // A silent channel's filter does not run: its state is kept as it was and restored after
  // the lanes ran over it with the others.
  const std::size_t perChannel = 4 * MaxSections + 1;
  const auto keep = [&](int32_t c, bool restore) {
    double* kept = keptState_.data() + c * perChannel;
    double* fields[] = {x1_.data(), x2_.data(), y1_.data(), y2_.data()};
    for (int32_t f = 0; f < 4; ++f) {
      for (int32_t k = 0; k < n; ++k) {
        double& live = fields[f][k * C + c];
        double& copy = kept[f * MaxSections + k];
        if (restore) {
          live = copy;
        } else {
          copy = live;
        }
      }
    }
    if (restore) {
      last_[c] = kept[4 * MaxSections];
    } else {
      kept[4 * MaxSections] = last_[c];
    }
  };
  if (running < C) {
    for (int32_t c = 0; c < C; ++c) {
      if (silent_[c]) keep(c, false);
    }
  }

  const double cutoffBefore = parameters.cutoff.value;
  const double qBefore = parameters.q.value;
  const double invFullScale = 1.0 / fullScale;

  // The gain stage: a constant factor, or per frame the factor the modulated gain gives,
  // shared by every channel.
  // The range's end factors only for a modulated gain: two exponentials a block are a few
  // per cent of a short block's time.
  const double gMax = gain != nullptr ? DecibelsToGain(parameters.gain.maximum) : 0.0;
  const double gMin = gain != nullptr ? DecibelsToGain(parameters.gain.minimum) : 0.0;
  const double gHalfSpan = (gMax - gMin) * 0.5;
  width_ = LaneWidth();
  if (gain != nullptr) {
    gainMode_ = ChannelGain::PerFrame;
  } else if (parameters.gainLinear == 1.0) {
    gainMode_ = ChannelGain::None;
  } else if (parameters.gainLinear == 0.0) {
    gainMode_ = ChannelGain::Zero;
  } else {
    gainMode_ = ChannelGain::Fixed;
    gainFactor_ = parameters.gainLinear;
  }

  // A row of taps or of gains for each frame of a chunk; with neither, longer jobs.
  constexpr int32_t Chunk = LaneTapRows::Capacity;
  static_assert(Chunk <= MaxLaneFrames);
  double gains[Chunk];
  const auto gainsOf = [&](int32_t start, int32_t count) {
    if (gain == nullptr) return static_cast<const double*>(nullptr);
    for (int32_t i = 0; i < count; ++i) {
      double g = MulConst(gain[start + i], invFullScale);
      g = AddConst(g, 1.0);
      g = MulConst(g, gHalfSpan);
      gains[i] = AddConst(g, gMin);
    }
    return static_cast<const double*>(gains);
  };

  const bool cutoffModulated = cutoff != nullptr;
  const bool qModulated = q != nullptr;
  if (!cutoffModulated && !qModulated) {
    if (parameters.cutoff.value != lastCutoffHz_ || parameters.q.value != lastQ_) {
      lastCutoffHz_ = parameters.cutoff.value;
      lastQ_ = parameters.q.value;
      designer_.Design(taps_, n, sampleRate, parameters.cutoff.value, parameters.q.value);
      tapLanesValid_ = false;
    }
    const int32_t piece = gain == nullptr ? MaxLaneFrames : Chunk;
    for (int32_t start = 0; start < frames; start += piece) {
      const int32_t count = std::min(piece, frames - start);
      Filter(in, out, start, count, taps_, nullptr, gainsOf(start, count));
    }
  } else {
    LaneTapRows& rows = *rows_;
    double cutoffs[Chunk];
    double qs[Chunk];
    // x / fullScale is x * (1 / fullScale), exactly, when fullScale is a power of two.
    int exponent = 0;
    const bool exactInverse = std::frexp(fullScale, &exponent) == 0.5 &&
                              std::frexp(invFullScale, &exponent) == 0.5 &&
                              fullScale * invFullScale == 1.0;
    // A control sample of -fullScale gives the range's lower end, +fullScale the upper;
    // beyond them the parameter leaves the range, unclamped.
    const auto values = [&](const double* control, double* to, int32_t count, double minimum,
                            double maximum) {
      const double range = maximum - minimum;
      if (exactInverse) {
        for (int32_t i = 0; i < count; ++i)
          to[i] = (control[i] * invFullScale + 1.0) * range * 0.5 + minimum;
      } else {
        for (int32_t i = 0; i < count; ++i)
          to[i] = (control[i] / fullScale + 1.0) * range * 0.5 + minimum;
      }
    };
    for (int32_t start = 0; start < frames; start += Chunk) {
      const int32_t count = std::min(Chunk, frames - start);
      if (cutoffModulated) {
        values(cutoff + start, cutoffs, count, parameters.cutoff.minimum,
               parameters.cutoff.maximum);
      } else {
        std::fill_n(cutoffs, count, parameters.cutoff.value);
      }
      if (qModulated) {
        values(q + start, qs, count, parameters.q.minimum, parameters.q.maximum);
      } else {
        std::fill_n(qs, count, parameters.q.value);
      }
      parameters.cutoff.value = cutoffs[count - 1];
      parameters.q.value = qs[count - 1];
      // The frames whose cutoff or Q differs from the design in force are designed anew;
      // the others keep the taps before them.
      const double designedCutoff = lastCutoffHz_;
      const double designedQ = lastQ_;
      const auto change = [&](int32_t i) {
        return i == 0 ? (cutoffs[0] != designedCutoff) | (qs[0] != designedQ)
                      : DiffersFromPrevious(cutoffs, qs, i);
      };
      int32_t firstChange = 0;
      while (firstChange < count && !change(firstChange)) ++firstChange;
      if (firstChange == count) {
        Filter(in, out, start, count, taps_, nullptr, gainsOf(start, count));
        continue;
      }
      int32_t lastChange = count - 1;
      while (!change(lastChange)) --lastChange;
      lastCutoffHz_ = cutoffs[lastChange];
      lastQ_ = qs[lastChange];
      // A few changes cost less designed one by one than a chunk of rows in lanes; both
      // give the same taps.
      const int32_t few = count / 8;
      int32_t changes = 0;
      for (int32_t i = firstChange; i <= lastChange && changes <= few; ++i) changes += change(i);
      if (changes <= few) {
        SectionTaps row[MaxSections];
        std::copy_n(taps_, n, row);
        for (int32_t i = 0; i < count; ++i) {
          if (change(i)) designer_.Design(row, n, sampleRate, cutoffs[i], qs[i]);
          rows.Put(i, row, n);
        }
      } else {
        designer_.DesignRows(rows.Ref(), count, n, sampleRate, cutoffs, cutoffModulated ? 1 : 0, qs,
                             qModulated ? 1 : 0);
        for (int32_t i = 0; i < firstChange; ++i) rows.Put(i, taps_, n);
      }
      Filter(in, out, start, count, nullptr, &rows, gainsOf(start, count));
      rows.Get(count - 1, taps_, n);
      tapLanesValid_ = false;
    }
  }

  // The block's last gain stays in force, as the instance's gain stage leaves it.
  if (gain != nullptr) {
    const double lastGain = gains[(frames - 1) % Chunk];
    if (!std::isnan(lastGain)) {
      if (lastGain < gMin) {
        parameters.gainLinear = gMin;
        parameters.gain.value = parameters.gain.minimum;
      } else if (lastGain > gMax) {
        parameters.gainLinear = gMax;
        parameters.gain.value = parameters.gain.maximum;
      } else {
        parameters.gainLinear = lastGain;
        parameters.gain.value =
            std::clamp(GainToDecibels(lastGain), parameters.gain.minimum, parameters.gain.maximum);
      }
    }
  }
  if (cutoffModulated) {
    parameters.cutoff.value = WithinLimits(parameters.cutoff.value, cutoffBefore,
                                           parameters.cutoff.minimum, parameters.cutoff.maximum);
  }
  if (qModulated) {
    parameters.q.value =
        WithinLimits(parameters.q.value, qBefore, parameters.q.minimum, parameters.q.maximum);
  }

  // One NaN or infinite sample would otherwise stay in the recursion for good; finite state
  // is left exactly as it is.
  const std::size_t states = static_cast<std::size_t>(n) * C;
  for (std::size_t i = 0; i < states; ++i) {
    x1_[i] = FiniteOrZero(x1_[i]);
    x2_[i] = FiniteOrZero(x2_[i]);
    y1_[i] = FiniteOrZero(y1_[i]);
    y2_[i] = FiniteOrZero(y2_[i]);
  }
  for (int32_t c = 0; c < C; ++c) last_[c] = FiniteOrZero(last_[c]);

  if (running < C) {
    for (int32_t c = 0; c < C; ++c) {
      if (!silent_[c]) continue;
      keep(c, true);
      for (int32_t s = 0; s < frames; ++s) out[static_cast<std::size_t>(s) * C + c] = 0.0;
    }
  }
}
