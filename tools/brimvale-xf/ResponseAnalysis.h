#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace cli {

// The frequency response of an impulse response, bin by bin from 0 Hz to half the rate.
struct Response {
  int32_t sampleRate = 0;
  std::vector<double> frequencyHz;
  std::vector<double> magnitudeDb;   // -400 dB stands for no output at all
  std::vector<double> phaseDegrees;  // unwrapped
  double dcDb = 0.0;
  // Where the response, falling from its passband, first passes half the power of its gain
  // at 0 Hz (3.01 dB below it); interpolated between bins.
  std::optional<double> minus3Hz;
  double peakDb = 0.0;
  double peakHz = 0.0;

  // Magnitude at any frequency, interpolated between the neighbouring bins.
  double MagnitudeAt(double hz) const;
  double PhaseAt(double hz) const;
};

Response Analyse(const std::vector<double>& impulseResponse, int32_t sampleRate);

}  // namespace cli
