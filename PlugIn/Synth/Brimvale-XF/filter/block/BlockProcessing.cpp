// The signal path of one block: pins to doubles, bypass / mute / silence, the per-sample
// modulation, feedback, cascade and mix, the gain stage, doubles to the output pin.

#include "BlockProcessing.h"

#include <algorithm>
#include <cmath>

#include "../../vector/VectorPrimitives.h"
#include "../design/ElementaryFunctions.h"

#include "../BlockRules.h"
#include "../cascade/CascadeKernels.h"
#include "../cascade/FeedForwardCheck.h"
#include "SampleConversion.h"

namespace {

using namespace block_rules;

bool Connected(PinTypeRecord* const* pins, int index) {
  return pins[index] != nullptr && pins[index]->data != nullptr;
}

bool AllFinite(const double* samples, int32_t count) {
  bool finite = true;
  for (int32_t i = 0; i < count; ++i) finite &= std::isfinite(samples[i]);
  return finite;
}

bool HistoryFinite(const CascadeHistory& h, int32_t sections) {
  return AllFinite(h.x1, sections) && AllFinite(h.x2, sections) && AllFinite(h.y1, sections) &&
         AllFinite(h.y2, sections);
}

// Puts back into a stretch of the work buffer what it held before the cascade wrote over
// it: the input pin's samples there, converted again.
void ConvertAgain(const BlockFields& b, double* samples, int32_t count) {
  const SampleFormat format = SelectSampleFormat(b.input->format);
  const auto* pin = static_cast<const unsigned char*>(b.input->data);
  const std::ptrdiff_t start = samples - b.workBuffer;
  ConvertToDoubles(format, pin + start * SampleBytes(format), samples, count);
}

// Runs the cascade with its feedback and mix over data (in the work buffer) in place, slice
// by slice. Without feedback, and as long as nothing is -0.0 or non-finite, the sections
// run pipelined; a slice in which the last section's output turns out non-finite (an
// overflow, so the next sample's feedback step, 0 times that output, would not have been
// exact) is converted again from the input pin and done the step-by-step way from where it
// began.
//
// Testing the last section's final output alone finds every such slice. A section's
// output is a sum whose terms include b0 times its input and a1 times its previous output,
// and a non-finite value stays non-finite through any product (0 times infinity is NaN)
// and any sum. So a non-finite output of any section reaches the last section at the same
// sample, through the b0 terms, and from there every later output of the last section
// through its a1 term, the final one included; the pipeline drains within the slice. A
// mixed output that overflows while the last section's output is finite (y + mix u) feeds
// nothing back: the step-by-step way gives the same bits for it, so it is kept. For the
// same reason a slice that ends with the last output finite leaves every history finite.
// Returns whether the histories and the last output it leaves are all finite.
// With a row of taps per sample (rows), count is at most TapRows::Capacity.
bool CascadeSlices(BlockFields& b, const SectionTaps* taps, const TapRows* rows, double* data,
                   int32_t count, CascadeHistory& history) {
  const double mixNorm = 1.0 + b.parameters.mix;
  // Long enough that the pipeline fills and drains rarely, short enough that a -0.0 or an
  // overflow sends few samples the step-by-step way.
  constexpr int32_t SliceLength = 1024;
  bool stateFinite = std::isfinite(b.lastOutput) && HistoryFinite(history, b.sectionCount);
  for (int32_t start = 0; start < count; start += SliceLength) {
    const int32_t n = std::min(SliceLength, count - start);
    double* samples = data + start;
    const CascadeSpan span{b.sectionCount,   taps,    rows,    samples, samples, n,
                           b.parameters.mix, mixNorm, nullptr, start};
    if (b.parameters.feedback == 0.0 && stateFinite && FeedForwardSafe(samples, n)) {
      const CascadeHistory before = history;
      const double lastBefore = b.lastOutput;
      PipelinedCascade(span, history, b.lastOutput);
      if (std::isfinite(b.lastOutput)) continue;
      history = before;
      b.lastOutput = lastBefore;
      ConvertAgain(b, samples, n);
    }
    SerialCascade(span, b.parameters.feedback, history, b.lastOutput);
    stateFinite = std::isfinite(b.lastOutput) && HistoryFinite(history, b.sectionCount);
  }
  return stateFinite;
}

// The per-sample steps, carried out so that independent work overlaps. Without control
// pins the cutoff and Q are the same for the whole block, so the sections are designed at
// most once, before the first sample. With control pins the parameters of a few dozen
// samples are worked out first, with one coefficient row per sample, and the cascade then
// runs over them. Both give every sample exactly what the step-by-step order gives.
void CascadeBlock(BlockFields& b, int32_t length, bool cutoffModulated, bool qModulated) {
  const int32_t n = b.sectionCount;
  CascadeHistory history;
  for (int32_t k = 0; k < n; ++k) {
    const BiquadState& s = *b.sectionStates[k];
    history.x1[k] = s.x1;
    history.x2[k] = s.x2;
    history.y1[k] = s.y1;
    history.y2[k] = s.y2;
  }
  // The coefficients in force; written back to the section records if they change.
  SectionTaps current[MaxSections];
  for (int32_t k = 0; k < n; ++k) {
    const BiquadCoefficients& c = *b.sectionCoeffs[k];
    current[k] = SectionTaps{c.b0, c.b1, c.b2, c.a1, c.a2};
  }
  bool stateFinite = false;  // true: known to need no clearing below
  // The records are written back only if something may have been designed: always with
  // modulation, else when changed() asks for a design.
  bool designed = cutoffModulated || qModulated;
  const auto changed = [&]() {
    if (b.parameters.cutoff.value == b.lastCutoffHz && b.parameters.q.value == b.lastQ)
      return false;
    b.lastCutoffHz = b.parameters.cutoff.value;
    b.lastQ = b.parameters.q.value;
    designed = true;
    return true;
  };

  if (!cutoffModulated && !qModulated) {
    if (changed())
      b.designer.Design(current, n, b.sampleRate, b.parameters.cutoff.value, b.parameters.q.value);
    stateFinite = CascadeSlices(b, current, nullptr, b.workBuffer, length, history);
  } else {
    // One row of taps per sample of a chunk, the rows designed in vector lanes when enough
    // of the chunk's samples change the design. The cascade fills and drains its pipeline
    // once a chunk; 64 samples keep that within a few percent, for 12.8 KB of rows.
    constexpr int32_t Chunk = 64;
    static_assert(Chunk <= TapRows::Capacity);
    TapRows rows;
    double cutoffs[Chunk];
    double qs[Chunk];
    // x / fullScale is x * (1 / fullScale), exactly, when fullScale is a power of two: both
    // are the same real number rounded once.
    int exponent = 0;
    const bool exactInverse = std::frexp(b.fullScale, &exponent) == 0.5 &&
                              std::frexp(b.invFullScale, &exponent) == 0.5 &&
                              b.fullScale * b.invFullScale == 1.0;
    // A control sample of -fullScale gives the range's lower end, +fullScale the upper;
    // beyond them the parameter leaves the range, unclamped.
    const auto parameters = [&](const double* control, double* values, int32_t count,
                                double minimum, double maximum) {
      const double range = maximum - minimum;
      if (exactInverse) {
        const double inverse = b.invFullScale;
        for (int32_t i = 0; i < count; ++i)
          values[i] = (control[i] * inverse + 1.0) * range * 0.5 + minimum;
      } else {
        const double scale = b.fullScale;
        for (int32_t i = 0; i < count; ++i)
          values[i] = (control[i] / scale + 1.0) * range * 0.5 + minimum;
      }
    };
    for (int32_t start = 0; start < length; start += Chunk) {
      const int32_t count = std::min(Chunk, length - start);
      if (cutoffModulated) {
        parameters(b.cutoffModBuffer + start, cutoffs, count, b.parameters.cutoff.minimum,
                   b.parameters.cutoff.maximum);
      } else {
        std::fill_n(cutoffs, count, b.parameters.cutoff.value);
      }
      if (qModulated) {
        parameters(b.qModBuffer + start, qs, count, b.parameters.q.minimum, b.parameters.q.maximum);
      } else {
        std::fill_n(qs, count, b.parameters.q.value);
      }
      b.parameters.cutoff.value = cutoffs[count - 1];
      b.parameters.q.value = qs[count - 1];
      // The samples whose cutoff or Q differs from the design in force are designed anew;
      // the others keep the taps before them. A sample that does not change the design has
      // the previous sample's values (as ==), so comparing neighbours finds the same changes.
      const double designedCutoff = b.lastCutoffHz;
      const double designedQ = b.lastQ;
      const auto change = [&](int32_t i) {
        return i == 0 ? (cutoffs[0] != designedCutoff) | (qs[0] != designedQ)
                      : DiffersFromPrevious(cutoffs, qs, i);
      };
      int32_t firstChange = 0;
      while (firstChange < count && !change(firstChange)) ++firstChange;
      if (firstChange == count) {
        CascadeSlices(b, current, nullptr, b.workBuffer + start, count, history);
        continue;
      }
      int32_t lastChange = count - 1;
      while (!change(lastChange)) --lastChange;
      b.lastCutoffHz = cutoffs[lastChange];
      b.lastQ = qs[lastChange];
      // A few changes (a step, a control that moves now and then) cost less designed one
      // by one than a chunk of rows in lanes. They are counted only until there are more
      // than a few: a control that moves every sample settles it within a few samples.
      const int32_t few = count / 8;
      int32_t changes = 0;
      for (int32_t i = firstChange; i <= lastChange && changes <= few; ++i) changes += change(i);
      if (changes <= few) {
        SectionTaps row[MaxSections];
        std::copy_n(current, n, row);
        for (int32_t i = 0; i < count; ++i) {
          if (change(i)) b.designer.Design(row, n, b.sampleRate, cutoffs[i], qs[i]);
          rows.Put(i, row, n);
        }
      } else {
        // A sample whose cutoff and Q equal the previous sample's gets the same design from
        // the lanes as the taps before it; only those before the chunk's first change keep
        // taps that were not designed here.
        b.designer.DesignRows(rows.Ref(), count, n, b.sampleRate, cutoffs, cutoffModulated ? 1 : 0,
                              qs, qModulated ? 1 : 0);
        for (int32_t i = 0; i < firstChange; ++i) rows.Put(i, current, n);
      }
      CascadeSlices(b, nullptr, &rows, b.workBuffer + start, count, history);
      rows.Get(count - 1, current, n);
    }
  }
  for (int32_t k = 0; designed && k < n; ++k) {
    const SectionTaps& c = current[k];
    *b.sectionCoeffs[k] = BiquadCoefficients{c.b0, c.b1, c.b2, 1.0, c.a1, c.a2};
  }

  // One NaN or infinite sample would otherwise stay in the recursion for good; finite state
  // is left exactly as it is.
  if (!stateFinite) {
    for (int32_t k = 0; k < n; ++k) {
      history.x1[k] = FiniteOrZero(history.x1[k]);
      history.x2[k] = FiniteOrZero(history.x2[k]);
      history.y1[k] = FiniteOrZero(history.y1[k]);
      history.y2[k] = FiniteOrZero(history.y2[k]);
    }
  }
  for (int32_t k = 0; k < n; ++k) {
    *b.sectionStates[k] = BiquadState{history.x1[k], history.x2[k], history.y1[k], history.y2[k]};
  }
}

void ApplyGainStage(BlockFields& b, int32_t length, bool gainModulated) {
  if (!gainModulated) {
    VecMulConstInPlace(b.parameters.gainLinear, b.workBuffer, length);
    return;
  }
  // The gain moves linearly in amplitude between the range's ends, from gMin at
  // -fullScale to gMax at +fullScale, unclamped.
  const double gMax = DecibelsToGain(b.parameters.gain.maximum);
  const double gMin = DecibelsToGain(b.parameters.gain.minimum);
  VecMulConstInPlace(b.invFullScale, b.gainModBuffer, length);
  VecAddConstInPlace(1.0, b.gainModBuffer, length);
  VecMulConstInPlace((gMax - gMin) * 0.5, b.gainModBuffer, length);
  VecAddConstInPlace(gMin, b.gainModBuffer, length);
  VecMulInPlace(b.gainModBuffer, b.workBuffer, length);
  // The properties show the block's last gain, and it stays in force once the pin is
  // disconnected. A last gain beyond the range's end factors (zero or negative from a
  // control sample below -fullScale, or infinite) leaves that end in force, reported as
  // its dB; a NaN one leaves the gain from before the block.
  const double last = b.gainModBuffer[length - 1];
  if (std::isnan(last)) return;
  if (last < gMin) {
    b.parameters.gainLinear = gMin;
    b.parameters.gain.value = b.parameters.gain.minimum;
  } else if (last > gMax) {
    b.parameters.gainLinear = gMax;
    b.parameters.gain.value = b.parameters.gain.maximum;
  } else {
    b.parameters.gainLinear = last;
    // Rounding may take the dB of a factor at a range end just past that end.
    b.parameters.gain.value = std::clamp(GainToDecibels(b.parameters.gainLinear),
                                         b.parameters.gain.minimum, b.parameters.gain.maximum);
  }
}

}  // namespace

void FilterBlock(BlockFields& b, PinTypeRecord* const* inputs, PinTypeRecord* const* outputs) {
  if (b.sampleRate <= 0) return;
  if (inputs == nullptr || !Connected(inputs, 0)) return;
  // Stopped, or a re-allocation failed: there is nothing to work in.
  if (b.workBuffer == nullptr || b.cutoffModBuffer == nullptr || b.qModBuffer == nullptr ||
      b.gainModBuffer == nullptr || b.sectionCoeffs == nullptr || b.sectionStates == nullptr) {
    return;
  }
  const PinTypeRecord& input = *inputs[0];
  if (input.length <= 0) return;
  // The host must keep pins within the block buffers; a longer pin is cut to them.
  const int32_t length = std::min(input.length, b.blockBufferLength);
  if (length <= 0) return;  // buffers of no length, from a stream type of length 0
  const SampleFormat format = SelectSampleFormat(input.format);

  ConvertToDoubles(format, input.data, b.workBuffer, length);
  double* const controlBuffers[] = {nullptr, b.cutoffModBuffer, b.qModBuffer, b.gainModBuffer};
  for (int pin = 1; pin <= 3; ++pin) {
    if (!Connected(inputs, pin)) continue;
    ConvertToDoubles(format, inputs[pin]->data, controlBuffers[pin],
                     std::min(inputs[pin]->length, b.blockBufferLength));
  }

  if (b.parameters.bypass != 0) {
    // The converted input goes out as it is.
  } else if (b.parameters.mute != 0) {
    std::fill_n(b.workBuffer, length, 0.0);
  } else {
    if (Silent(b.workBuffer, 1, length)) {
      // Silence: the filter does not run, so ringing and feedback stop here.
      std::fill_n(b.workBuffer, length, 0.0);
    } else {
      const double cutoffBefore = b.parameters.cutoff.value;
      const double qBefore = b.parameters.q.value;
      const bool cutoffModulated = Connected(inputs, 1);
      const bool qModulated = Connected(inputs, 2);
      b.input = &input;
      CascadeBlock(b, length, cutoffModulated, qModulated);
      ApplyGainStage(b, length, Connected(inputs, 3));
      b.lastOutput = FiniteOrZero(b.lastOutput);  // the sections were cleared above
      // Per sample the modulated cutoff and Q may leave their ranges; what the host reads
      // and the next block starts from stays finite and within them. Without modulation
      // they stay as the property rules left them, within their ranges.
      if (cutoffModulated) {
        b.parameters.cutoff.value =
            WithinLimits(b.parameters.cutoff.value, cutoffBefore, b.parameters.cutoff.minimum,
                         b.parameters.cutoff.maximum);
      }
      if (qModulated)
        b.parameters.q.value = WithinLimits(b.parameters.q.value, qBefore, b.parameters.q.minimum,
                                            b.parameters.q.maximum);
    }
  }

  if (outputs != nullptr && Connected(outputs, 0)) {
    const PinTypeRecord& output = *outputs[0];
    ConvertFromDoubles(SelectSampleFormat(output.format), b.workBuffer, output.data,
                       std::min(output.length, b.blockBufferLength));
  }
}
