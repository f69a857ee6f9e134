#include "Analysis.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <stdexcept>

#include "Markers.h"
#include "Transforms.h"

namespace response {

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
// An error e moves a magnitude m by at most 20 log10(1 + e/m) dB; below 0.01 dB needs
// m > e / (10^(0.01/20) - 1), 868 times the error.
const double AccuracyMargin = 1.0 / (std::pow(10.0, 0.01 / 20.0) - 1.0);

// A group delay is shown when it is known to 0.1 % or a thousandth of a sample, with a
// fourfold safety on the estimated error (the check run gives one sample of the rounding,
// not its bound).
constexpr double DelayTolerance = 1e-3;
constexpr double DelayToleranceSamples = 1e-3;
constexpr double DelaySafety = 4.0;

// The largest difference in any bin between a spectrum of the check run, scaled back, and
// the same of the unit run: the size of the computation's rounding errors in it.
double RoundingError(const Spectrum& unit, const Spectrum& check) {
  double error = 0.0;
  for (std::size_t k = 0; k < unit.size(); ++k) {
    error = std::max(error, std::abs(check[k] / CheckAmplitude - unit[k]));
  }
  return error;
}

// What cutting the response off at its end leaves out of any bin: at most the sum of |h|
// beyond the end, estimated from the decay between the last two quarters as a geometric
// tail (unbounded when the last quarter holds more); 0 once it has died away.
double TruncationError(const std::vector<double>& impulse) {
  const std::size_t quarter = impulse.size() / 4;
  double third = 0.0, last = 0.0;
  for (std::size_t i = impulse.size() - 2 * quarter; i < impulse.size() - quarter; ++i) {
    third += std::abs(impulse[i]);
  }
  for (std::size_t i = impulse.size() - quarter; i < impulse.size(); ++i) {
    last += std::abs(impulse[i]);
  }
  const double decay = last / third;
  return last == 0.0 ? 0.0 : decay < 1.0 ? last * decay / (1.0 - decay) : INFINITY;
}

// How well the spectra are known, and what that lets through.
struct Accuracy {
  double spectrum = 0.0;    // the largest error of any value of DFT(h)
  double derivative = 0.0;  // and of DFT(n h[n])
  double floorDb = 0.0;
  int32_t sampleRate = 0;
};

// One frequency's values; NaN where they are not known well enough.
struct Values {
  double db = NaN;
  double phaseDegrees = NaN;  // principal value, -180 to 180
  double groupDelayMs = NaN;
};

Values Evaluate(std::complex<double> h, std::complex<double> g, const Accuracy& accuracy) {
  Values values;
  const double db = 20.0 * std::log10(std::abs(h));
  if (!(db > accuracy.floorDb)) return values;
  values.db = db;
  values.phaseDegrees = std::arg(h) * 180.0 / Pi;
  // The delay -d(phase)/d(omega) is Re(DFT(n h[n]) / DFT(h[n])) samples. Its error is at
  // most about |dG| / |H| + |G| |dH| / |H|^2: a steep slope (a large imaginary part of
  // G / H) magnifies it, so the delay is judged on its own.
  const double delay = (g / h).real();
  const double error = DelaySafety * (accuracy.derivative / std::abs(h) +
                                      std::abs(g) * accuracy.spectrum / std::norm(h));
  if (error <= DelayTolerance * std::abs(delay) + DelayToleranceSamples) {
    values.groupDelayMs = delay * 1000.0 / accuracy.sampleRate;
  }
  return values;
}

// phase moved by whole turns to lie within half a turn of reference.
double NearestTurn(double phase, double reference) {
  return phase - 360.0 * std::round((phase - reference) / 360.0);
}

}  // namespace

FrequencyResponse Analyse(const ImpulsePair& impulses, int32_t sampleRate,
                          const std::vector<double>& readAtHz) {
  const std::vector<double>& impulse = impulses.unit;
  if (impulse.size() < 4 || impulses.check.size() != impulse.size()) {
    throw std::invalid_argument("Analyse: two impulse responses of the same length, 4 or more");
  }
  Transform transform(impulse.size());
  const Spectrum spectrum = transform(impulse);
  const Spectrum derivative = transform(impulse, true);

  FrequencyResponse response;
  response.sampleRate = sampleRate;
  response.silent = std::all_of(impulse.begin(), impulse.end(), [](double x) { return x == 0.0; });
  const double rounding = RoundingError(spectrum, transform(impulses.check));
  const double tail = TruncationError(impulse);
  response.truncated = tail > rounding;
  Accuracy accuracy;
  accuracy.spectrum = std::max(rounding, tail);
  // The tail of n h[n] is n times larger: N times the tail at least.
  accuracy.derivative = std::max(RoundingError(derivative, transform(impulses.check, true)),
                                 tail * static_cast<double>(impulse.size()));
  accuracy.floorDb = 20.0 * std::log10(accuracy.spectrum * AccuracyMargin);  // -inf: exact
  accuracy.sampleRate = sampleRate;
  response.floorDb = accuracy.floorDb;

  const double binHz = static_cast<double>(sampleRate) / static_cast<double>(impulse.size());
  double lastPhase = NaN;
  for (std::size_t k = 0; k < spectrum.size(); ++k) {
    const Values values = Evaluate(spectrum[k], derivative[k], accuracy);
    response.frequencyHz.push_back(static_cast<double>(k) * binHz);
    response.magnitudeDb.push_back(values.db);
    // Unwrapped against the last measured bin: across a gap below the floor the turns
    // made there are unknown, and the branch nearest the last value is taken.
    double phase = values.phaseDegrees;
    if (!std::isnan(phase) && !std::isnan(lastPhase)) phase = NearestTurn(phase, lastPhase);
    if (!std::isnan(phase)) lastPhase = phase;
    response.phaseDegrees.push_back(phase);
    response.groupDelayMs.push_back(values.groupDelayMs);
  }
  FindMarkers(response, impulse);

  for (const double hz : readAtHz) {
    FrequencyResponse::Reading reading{hz, {}, {}, {}};
    const double bin = hz / binHz;
    if (bin < static_cast<double>(spectrum.size() - 1)) {
      const auto [h, g] = TransformAt(impulse, hz / sampleRate);
      const Values values = Evaluate(h, g, accuracy);
      if (!std::isnan(values.db)) {
        reading.db = values.db;
        // On the branch of the neighbouring bins' unwrapped phase.
        const auto low = static_cast<std::size_t>(bin);
        const double near = std::isnan(response.phaseDegrees[low]) ? response.phaseDegrees[low + 1]
                                                                   : response.phaseDegrees[low];
        reading.phaseDegrees =
            std::isnan(near) ? values.phaseDegrees : NearestTurn(values.phaseDegrees, near);
      }
      if (!std::isnan(values.groupDelayMs)) reading.groupDelayMs = values.groupDelayMs;
    }
    response.readings.push_back(reading);
  }
  return response;
}

FrequencyResponse Measure(const BlockRun& run, int32_t length, int32_t sampleRate,
                          const std::vector<double>& readAtHz) {
  return Analyse(MeasureImpulses(run, length), sampleRate, readAtHz);
}

}  // namespace response
