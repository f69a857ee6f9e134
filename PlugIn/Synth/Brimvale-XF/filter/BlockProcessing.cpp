// The signal path of one block: pins to doubles, bypass / mute / silence, the per-sample
// modulation, feedback, cascade and mix, the gain stage, doubles to the output pin.

#include <algorithm>
#include <cmath>

#include <cstring>
#include "../host/PlugIn.h"
#include "../vector/VectorPrimitives.h"
#include "ElementaryFunctions.h"
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "CascadeKernels.h"
#include "SampleConversion.h"
#include "SectionDesigner.h"

namespace {

bool Connected(PinTypeRecord* const* pins, int index) {
  return pins[index] != nullptr && pins[index]->data != nullptr;
}

void ClearIfNotFinite(double& value) {
  if (!std::isfinite(value)) value = 0.0;
}

}  // namespace

int32_t PlugIn::ProcessBlock(PinTypeRecord** inputs, PinTypeRecord** outputs, int32_t) {
  if (sampleRate <= 0) return 1;
  if (inputs == nullptr || !Connected(inputs, 0)) return 1;
  // Stopped, or a re-allocation failed: there is nothing to work in.
  if (workBuffer == nullptr || cutoffModBuffer == nullptr || qModBuffer == nullptr ||
      gainModBuffer == nullptr || sectionCoeffs == nullptr || sectionStates == nullptr) {
    return 1;
  }
  const PinTypeRecord& input = *inputs[0];
  if (input.length <= 0) return 1;
  // The host must keep pins within the block buffers; a longer pin is cut to them.
  const int32_t length = std::min(input.length, blockBufferLength);
  if (length <= 0) return 1;  // buffers of no length, after a pin type of length 0
  const SampleFormat format = SelectSampleFormat(input.format);

  ConvertToDoubles(format, input.data, workBuffer, length);
  double* const controlBuffers[] = {nullptr, cutoffModBuffer, qModBuffer, gainModBuffer};
  for (int pin = 1; pin <= 3; ++pin) {
    if (!Connected(inputs, pin)) continue;
    ConvertToDoubles(format, inputs[pin]->data, controlBuffers[pin],
                     std::min(inputs[pin]->length, blockBufferLength));
  }

  if (bypass != 0) {
    // The converted input goes out as it is.
  } else if (mute != 0) {
    std::fill_n(workBuffer, length, 0.0);
  } else {
    double minimum = 0.0;
    double maximum = 0.0;
    VecMinMax(workBuffer, length, &minimum, &maximum);
    if (minimum == 0.0 && maximum == 0.0) {
      // Silence: the filter does not run, so ringing and feedback stop here.
      std::fill_n(workBuffer, length, 0.0);
    } else {
      RunCascade(length, Connected(inputs, 1), Connected(inputs, 2));
      ApplyGainStage(length, Connected(inputs, 3));
      ClearNonFiniteState();
    }
  }

  if (outputs != nullptr && Connected(outputs, 0)) {
    const PinTypeRecord& output = *outputs[0];
    ConvertFromDoubles(SelectSampleFormat(output.format), workBuffer, output.data,
                       std::min(output.length, blockBufferLength));
  }
  return 1;
}

// The per-sample steps, carried out so that independent work overlaps. Without control
// pins the cutoff and Q are the same for the whole block, so the sections are designed at
// most once, before the first sample. With control pins the parameters of a few dozen
// samples are worked out first, with one coefficient row per sample, and the cascade then
// runs over them. Both give every sample exactly what the step-by-step order gives.
void PlugIn::RunCascade(int32_t length, bool cutoffModulated, bool qModulated) {
  const int32_t n = sectionCount;
  CascadeHistory history;
  for (int32_t k = 0; k < n; ++k) {
    const BiquadState& s = *sectionStates[k];
    history.x1[k] = s.x1;
    history.x2[k] = s.x2;
    history.y1[k] = s.y1;
    history.y2[k] = s.y2;
  }
  // The coefficients in force; written back to the section records if they change.
  SectionTaps current[MaxCascadeSections];
  for (int32_t k = 0; k < n; ++k) {
    const BiquadCoefficients& c = *sectionCoeffs[k];
    current[k] = SectionTaps{c.b0, c.b1, c.b2, c.a1, c.a2};
  }
  const SectionTaps* inForce = current;
  const auto changed = [&]() {
    if (cutoffHz == lastCutoffHz && q == lastQ) return false;
    lastCutoffHz = cutoffHz;
    lastQ = q;
    return true;
  };

  if (!cutoffModulated && !qModulated) {
    if (changed()) designer.Design(current, n, sampleRate, cutoffHz, q);
    RunSections(current, 0, workBuffer, length, history);
  } else {
    // One row of taps per sample of a chunk.
    constexpr int32_t Chunk = 32;
    SectionTaps rows[Chunk][MaxCascadeSections];
    for (int32_t start = 0; start < length; start += Chunk) {
      const int32_t count = std::min(Chunk, length - start);
      for (int32_t i = 0; i < count; ++i) {
        const int32_t s = start + i;
        // A control sample of -fullScale gives the range's lower end, +fullScale the upper;
        // beyond them the parameter leaves the range, unclamped.
        if (cutoffModulated) {
          cutoffHz = (cutoffModBuffer[s] / fullScale + 1.0) * (cutoffMaxHz - cutoffMinHz) * 0.5 +
                     cutoffMinHz;
        }
        if (qModulated) q = (qModBuffer[s] / fullScale + 1.0) * (qMax - qMin) * 0.5 + qMin;
        if (changed()) {
          designer.Design(rows[i], n, sampleRate, cutoffHz, q);
        } else {
          std::copy_n(inForce, n, rows[i]);
        }
        inForce = rows[i];
      }
      RunSections(&rows[0][0], MaxCascadeSections, workBuffer + start, count, history);
      std::copy_n(inForce, n, current);
      inForce = current;
    }
  }
  for (int32_t k = 0; k < n; ++k) {
    const SectionTaps& c = current[k];
    *sectionCoeffs[k] = BiquadCoefficients{c.b0, c.b1, c.b2, 1.0, c.a1, c.a2};
  }

  for (int32_t k = 0; k < n; ++k) {
    BiquadState& s = *sectionStates[k];
    s.x1 = history.x1[k];
    s.x2 = history.x2[k];
    s.y1 = history.y1[k];
    s.y2 = history.y2[k];
  }
}

namespace {

// Copies a run and tells whether it may skip the feedback step: x + 0 * previous equals x
// for every finite x but -0.0, as long as the previous output is finite. Bit tests only,
// so that no floating-point exception flag is raised.
bool CopyFeedForwardSafe(const double* from, double* to, int32_t count) {
  int32_t i = 0;
  bool safe = true;
#if defined(__SSE2__)
  const __m128d exponent = _mm_castsi128_pd(_mm_set1_epi64x(0x7FF0000000000000ll));
  const __m128d sign =
      _mm_castsi128_pd(_mm_set1_epi64x(static_cast<int64_t>(0x8000000000000000ull)));
  __m128d bad = _mm_setzero_pd();
  for (; i + 2 <= count; i += 2) {
    const __m128d x = _mm_loadu_pd(from + i);
    _mm_storeu_pd(to + i, x);
    const __m128d notFinite = _mm_cmpeq_pd(_mm_and_pd(x, exponent), exponent);
    const __m128d minusZero = _mm_cmpeq_pd(_mm_castsi128_pd(_mm_castpd_si128(x)), sign);
    bad = _mm_or_pd(bad, _mm_or_pd(notFinite, minusZero));
  }
  safe = _mm_movemask_pd(bad) == 0;
#endif
  for (; i < count; ++i) {
    const double x = from[i];
    to[i] = x;
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    safe &=
        (bits & 0x7FF0000000000000ull) != 0x7FF0000000000000ull && bits != 0x8000000000000000ull;
  }
  return safe;
}

bool AllFinite(const double* samples, int32_t count) {
  int32_t i = 0;
  bool finite = true;
#if defined(__SSE2__)
  const __m128d exponent = _mm_castsi128_pd(_mm_set1_epi64x(0x7FF0000000000000ll));
  __m128d bad = _mm_setzero_pd();
  for (; i + 2 <= count; i += 2) {
    bad = _mm_or_pd(bad, _mm_cmpeq_pd(_mm_and_pd(_mm_loadu_pd(samples + i), exponent), exponent));
  }
  finite = _mm_movemask_pd(bad) == 0;
#endif
  for (; i < count; ++i) {
    uint64_t bits;
    std::memcpy(&bits, &samples[i], sizeof bits);
    finite &= (bits & 0x7FF0000000000000ull) != 0x7FF0000000000000ull;
  }
  return finite;
}

bool HistoryFinite(const CascadeHistory& h, int32_t sections) {
  return AllFinite(h.x1, sections) && AllFinite(h.x2, sections) && AllFinite(h.y1, sections) &&
         AllFinite(h.y2, sections);
}

}  // namespace

// Runs the cascade with its feedback and mix over data in place. Without feedback, and as
// long as nothing is -0.0 or non-finite, the sections run pipelined; a run whose output
// turns out non-finite (an overflow, so the next sample's feedback step would not have
// been exact) is done again the step-by-step way from where it began.
void PlugIn::RunSections(const SectionTaps* taps, std::ptrdiff_t tapStride, double* data,
                         int32_t count, CascadeHistory& history) {
  const double mixNorm = 1.0 + mix;
  constexpr int32_t Run = 256;
  for (int32_t start = 0; start < count; start += Run) {
    const int32_t n = std::min(Run, count - start);
    double* samples = data + start;
    const SectionTaps* runTaps = taps + start * tapStride;
    CascadeRun run{sectionCount, runTaps, tapStride, samples, samples, n, mix, mixNorm};
    if (feedback == 0.0 && std::isfinite(lastOutput) && HistoryFinite(history, sectionCount)) {
      double input[Run];
      if (CopyFeedForwardSafe(samples, input, n)) {
        const CascadeHistory before = history;
        const double lastBefore = lastOutput;
        run.in = input;
        PipelinedCascade(run, history, lastOutput);
        if (AllFinite(samples, n)) continue;
        history = before;
        lastOutput = lastBefore;
        std::copy_n(input, n, samples);
        run.in = samples;
      }
    }
    SerialCascade(run, feedback, history, lastOutput);
  }
}

void PlugIn::ApplyGainStage(int32_t length, bool gainModulated) {
  if (!gainModulated) {
    VecMulConstInPlace(gainLinear, workBuffer, length);
    return;
  }
  // The gain moves linearly in amplitude between the range's ends, from gMin at
  // -fullScale to gMax at +fullScale, unclamped.
  const double gMax = DecibelsToGain(gainMaxDb);
  const double gMin = DecibelsToGain(gainMinDb);
  VecMulConstInPlace(invFullScale, gainModBuffer, length);
  VecAddConstInPlace(1.0, gainModBuffer, length);
  VecMulConstInPlace((gMax - gMin) * 0.5, gainModBuffer, length);
  VecAddConstInPlace(gMin, gainModBuffer, length);
  VecMulInPlace(gainModBuffer, workBuffer, length);
  // The properties show the block's last gain, and it stays in force once the pin is
  // disconnected.
  gainLinear = gainModBuffer[length - 1];
  gainDb = GainToDecibels(gainLinear);
}

// One NaN or infinite sample would otherwise stay in the recursion for good; finite state
// is left exactly as it is.
void PlugIn::ClearNonFiniteState() {
  for (int32_t k = 0; k < sectionCount; ++k) {
    BiquadState& s = *sectionStates[k];
    ClearIfNotFinite(s.x1);
    ClearIfNotFinite(s.x2);
    ClearIfNotFinite(s.y1);
    ClearIfNotFinite(s.y2);
  }
  ClearIfNotFinite(lastOutput);
}
