// The signal path of one block: pins to doubles, bypass / mute / silence, the per-sample
// modulation, feedback, cascade and mix, the gain stage, doubles to the output pin.

#include <algorithm>
#include <cmath>

#include "../host/PlugIn.h"
#include "../vector/VectorPrimitives.h"
#include "SampleConversion.h"
#include "SectionDesign.h"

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

void PlugIn::RunCascade(int32_t length, bool cutoffModulated, bool qModulated) {
  for (int32_t i = 0; i < length; ++i) {
    // A control sample of -fullScale gives the range's lower end, +fullScale the upper;
    // beyond them the parameter leaves the range, unclamped.
    if (cutoffModulated) {
      cutoffHz =
          (cutoffModBuffer[i] / fullScale + 1.0) * (cutoffMaxHz - cutoffMinHz) * 0.5 + cutoffMinHz;
    }
    if (qModulated) q = (qModBuffer[i] / fullScale + 1.0) * (qMax - qMin) * 0.5 + qMin;
    if (cutoffHz != lastCutoffHz || q != lastQ) {
      lastCutoffHz = cutoffHz;
      lastQ = q;
      DesignSections(sectionCoeffs, sectionCount, sampleRate, cutoffHz, q);
    }

    const double dry = workBuffer[i] + feedback * lastOutput;
    double signal = dry;
    for (int32_t k = 0; k < sectionCount; ++k) {
      const BiquadCoefficients& c = *sectionCoeffs[k];
      BiquadState& s = *sectionStates[k];
      const double y = c.b0 * signal + c.b1 * s.x1 + c.b2 * s.x2 - c.a1 * s.y1 - c.a2 * s.y2;
      s.x2 = s.x1;
      s.x1 = signal;
      s.y2 = s.y1;
      s.y1 = y;
      signal = y;
    }
    lastOutput = signal;
    workBuffer[i] = (signal + mix * dry) / (1.0 + mix);
  }
}

void PlugIn::ApplyGainStage(int32_t length, bool gainModulated) {
  if (!gainModulated) {
    VecMulConstInPlace(gainLinear, workBuffer, length);
    return;
  }
  // The gain moves linearly in amplitude between the range's ends, from gMin at
  // -fullScale to gMax at +fullScale, unclamped.
  const double gMax = std::pow(10.0, gainMaxDb / 20.0);
  const double gMin = std::pow(10.0, gainMinDb / 20.0);
  VecMulConstInPlace(invFullScale, gainModBuffer, length);
  VecAddConstInPlace(1.0, gainModBuffer, length);
  VecMulConstInPlace((gMax - gMin) * 0.5, gainModBuffer, length);
  VecAddConstInPlace(gMin, gainModBuffer, length);
  VecMulInPlace(gainModBuffer, workBuffer, length);
  // The properties show the block's last gain, and it stays in force once the pin is
  // disconnected.
  gainLinear = gainModBuffer[length - 1];
  gainDb = 20.0 * std::log10(gainLinear);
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
