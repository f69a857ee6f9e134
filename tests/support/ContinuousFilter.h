#pragma once

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "ModuleUnderTest.h"
#include "PinFormat.h"
#include "ReferenceFilter.h"
#include "TailContinuity.h"

namespace brimvale_test {

// The continuous filter that a host's output must equal: the plain reference started from
// a started instance's state, fed one sample at a time, and never skipping a block of
// zeros. Samples are in units of full scale and reach the reference as a pin of `format`
// holds them at `audioScale`; control samples at `controlScale`.
inline std::vector<double> ContinuousOutput(ZelEffect* started, hostkit::PinFormat format,
                                            double audioScale, double controlScale,
                                            const std::vector<double>& signal,
                                            const std::array<const double*, 3>& controls = {}) {
  reference::ReferenceFilter filter = reference::ReferenceFilter::CopyOf(Fields(started));
  filter.skipSilence = false;
  const uint32_t flags = hostkit::FormatFlags(format);
  std::vector<double> out(signal.size());
  uint64_t pins[5] = {};  // one sample of any type
  for (std::size_t i = 0; i < signal.size(); ++i) {
    reference::Pin inputs[4];
    const double in = std::isfinite(signal[i]) ? signal[i] * audioScale : 0.0;
    hostkit::EncodePin(format, &in, &pins[0], 1);
    inputs[0] = {flags, &pins[0], 1};
    for (int pin = 1; pin <= 3; ++pin) {
      if (controls[pin - 1] == nullptr) continue;
      const double value = controls[pin - 1][i] * controlScale;
      hostkit::EncodePin(format, &value, &pins[pin], 1);
      inputs[pin] = {flags, &pins[pin], 1};
    }
    filter.Process(inputs, {flags, &pins[4], 1});
    hostkit::DecodePin(format, &pins[4], &out[i], 1);
    out[i] /= audioScale;
  }
  return out;
}

// Whether a host's output is the continuous filter's: bit for bit wherever that is at or
// above the threshold, and below the threshold wherever that is. Reports the first few
// samples that are not.
inline ::testing::AssertionResult EqualsContinuous(const std::vector<double>& continuous,
                                                   const std::vector<double>& output) {
  constexpr double threshold = hostkit::TailContinuity::Threshold;
  if (continuous.size() != output.size()) {
    return ::testing::AssertionFailure()
           << "lengths " << continuous.size() << " and " << output.size();
  }
  int wrong = 0;
  auto failure = ::testing::AssertionFailure();
  for (std::size_t i = 0; i < output.size(); ++i) {
    const bool loud = !(std::fabs(continuous[i]) < threshold);
    const bool same = std::bit_cast<uint64_t>(continuous[i]) == std::bit_cast<uint64_t>(output[i]);
    if (loud ? same : std::fabs(output[i]) < threshold) continue;
    if (++wrong <= 5) {
      failure << "sample " << i << ": continuous " << continuous[i] << ", got " << output[i]
              << "\n";
    }
  }
  if (wrong == 0) return ::testing::AssertionSuccess();
  return failure << wrong << " samples differ";
}

}  // namespace brimvale_test
