#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace response {

// Half the power: 10 log10(1/2), the "-3 dB" of a filter's corner.
inline const double HalfPowerDb = 10.0 * std::log10(0.5);

// The frequency response of an impulse response, bin by bin from 0 Hz to half the rate,
// with the level below which the computation cannot tell the response from its own
// rounding. Below that floor a bin has no phase and no group delay: a value there would
// be noise, not the filter.
struct FrequencyResponse {
  int32_t sampleRate = 0;
  std::vector<double> frequencyHz;
  std::vector<double> magnitudeDb;   // NaN below the floor
  std::vector<double> phaseDegrees;  // unwrapped over measured bins; NaN below the floor
  std::vector<double> groupDelayMs;  // NaN below the floor and where not known well enough
  // A magnitude above this is within 0.01 dB of the filter's exact response; -infinity
  // when the computation made no rounding error at all (bypass, or a silent output).
  double floorDb = 0.0;
  // Set when the impulse response is zero throughout: muted, or a cutoff at or above half
  // the rate.
  bool silent = false;
  // Set when the impulse response is still ringing at its end, so that cutting it there
  // is what sets the floor (a longer impulse response lowers it).
  bool truncated = false;
  std::optional<double> dcDb;  // when 0 Hz is above the floor

  struct Level {
    double db = 0.0;
    double hz = 0.0;
  };
  // The highest level of the response, found between bins on the exact transform; none
  // when no bin is above the floor: there is no response.
  std::optional<Level> highest;
  // The same level when it is a resonance: the response rises to it from both sides by
  // more than the floor. None where the response only falls from 0 Hz, or is flat to
  // within its rounding (a maximally flat design, a bypass).
  std::optional<Level> peak;
  // Where the response, falling from its highest level, first passes half the power of
  // its gain at 0 Hz (3.01 dB below it); interpolated between bins.
  std::optional<double> minus3Hz;

  // The response read exactly at the frequencies asked for (not interpolated between
  // bins, which a narrow resonance would defeat); each value absent where it is not known
  // to the accuracy the bins are.
  struct Reading {
    double hz = 0.0;
    std::optional<double> db, phaseDegrees, groupDelayMs;
  };
  std::vector<Reading> readings;

  bool Measured(std::size_t bin) const { return magnitudeDb[bin] > floorDb; }
};

}  // namespace response
