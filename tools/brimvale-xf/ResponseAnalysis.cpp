#include "ResponseAnalysis.h"

#include <fftw3.h>
#include <numbers>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <stdexcept>

namespace cli {

namespace {

constexpr double Pi = std::numbers::pi;
constexpr long double LongPi = std::numbers::pi_v<long double>;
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

using Spectrum = std::vector<std::complex<double>>;

// Real-input discrete Fourier transforms of one length, from 0 Hz to half the rate.
class Transform {
 public:
  explicit Transform(std::size_t n)
      : n_(static_cast<int>(n)),
        in_(fftw_alloc_real(n), &fftw_free),
        out_(fftw_alloc_complex(n / 2 + 1), &fftw_free) {
    if (!in_ || !out_) throw std::bad_alloc();
    plan_ = fftw_plan_dft_r2c_1d(n_, in_.get(), out_.get(), FFTW_ESTIMATE);
  }
  ~Transform() { fftw_destroy_plan(plan_); }
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  // weighted: transform n * x[n] instead of x[n] (the derivative of the spectrum, which
  // gives the group delay without differencing the phase).
  Spectrum operator()(const std::vector<double>& x, bool weighted = false) {
    for (int i = 0; i < n_; ++i) in_.get()[i] = weighted ? i * x[i] : x[i];
    fftw_execute(plan_);
    Spectrum spectrum(n_ / 2 + 1);
    for (std::size_t k = 0; k < spectrum.size(); ++k) {
      spectrum[k] = {out_.get()[k][0], out_.get()[k][1]};
    }
    return spectrum;
  }

 private:
  int n_;
  std::unique_ptr<double, decltype(&fftw_free)> in_;
  std::unique_ptr<fftw_complex, decltype(&fftw_free)> out_;
  fftw_plan plan_;
};

// The largest difference in any bin between a spectrum of the check run, scaled back, and
// the same of the unit run: the size of the computation's rounding errors in it.
double RoundingError(const Spectrum& unit, const Spectrum& check, double checkAmplitude) {
  double error = 0.0;
  for (std::size_t k = 0; k < unit.size(); ++k) {
    error = std::max(error, std::abs(check[k] / checkAmplitude - unit[k]));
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

// The highest bin as the peak, the -3 dB point from the bins.
void FindMarkers(Response& response) {
  const auto& db = response.magnitudeDb;
  std::size_t peak = db.size();
  for (std::size_t k = 0; k < db.size(); ++k) {
    if (response.Measured(k) && (peak == db.size() || db[k] > db[peak])) peak = k;
  }
  if (peak == db.size()) return;
  response.peak = Response::Peak{db[peak], response.frequencyHz[peak]};
  if (!response.Measured(0)) return;
  response.dcDb = db[0];
  // Search upward from the peak, where the response leaves its passband.
  const double target = db[0] + HalfPowerDb;
  for (std::size_t k = peak + 1; k < db.size() && response.Measured(k); ++k) {
    if (db[k - 1] >= target && db[k] < target) {
      const double t = (db[k - 1] - target) / (db[k - 1] - db[k]);
      response.minus3Hz = response.frequencyHz[k - 1] + t * response.frequencyHz[1];
      return;
    }
  }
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

// DFT(h) and DFT(n h[n]) at any frequency (in cycles a sample), summed in long double.
// The phasor turns by one step a sample and is formed afresh every 1024 samples, from turns
// reduced to one cycle, so that its error stays near the long double's own.
std::pair<std::complex<double>, std::complex<double>> TransformAt(const std::vector<double>& h,
                                                                  double cycles) {
  const auto exact = [cycles](std::size_t n) {
    const long double turns = static_cast<long double>(cycles) * static_cast<long double>(n);
    return std::polar(1.0L, -2.0L * LongPi * (turns - std::floor(turns)));
  };
  const std::complex<long double> step = exact(1);
  std::complex<long double> sum = 0.0L, weighted = 0.0L, phasor = 1.0L;
  for (std::size_t n = 0; n < h.size(); ++n) {
    phasor = n % 1024 == 0 ? exact(n) : phasor * step;
    const long double value = h[n];
    sum += value * phasor;
    weighted += static_cast<long double>(n) * value * phasor;
  }
  return {std::complex<double>(sum), std::complex<double>(weighted)};
}

// A resonance narrower than a few bins peaks between them: the highest value between the
// neighbours of the highest bin, by golden-section search on the exact transform.
void RefinePeak(Response& response, const std::vector<double>& impulse) {
  const double binHz = response.frequencyHz[1];
  const auto bin = static_cast<std::size_t>(std::llround(response.peak->hz / binHz));
  const auto level = [&](double hz) {
    return std::abs(TransformAt(impulse, hz / response.sampleRate).first);
  };
  double low = bin == 0 ? 0.0 : response.frequencyHz[bin - 1];
  double high = response.frequencyHz[std::min(bin + 1, response.frequencyHz.size() - 1)];
  const double ratio = (std::sqrt(5.0) - 1.0) / 2.0;
  double a = high - ratio * (high - low), b = low + ratio * (high - low);
  double la = level(a), lb = level(b);
  while (high - low > 1e-4 * binHz) {
    if (la < lb) {
      low = a, a = b, la = lb, b = low + ratio * (high - low), lb = level(b);
    } else {
      high = b, b = a, lb = la, a = high - ratio * (high - low), la = level(a);
    }
  }
  const double hz = (low + high) / 2.0, db = 20.0 * std::log10(level(hz));
  if (db > response.peak->db) response.peak = Response::Peak{db, hz};
}

}  // namespace

Response Analyse(const std::vector<double>& impulse, const std::vector<double>& checkImpulse,
                 double checkAmplitude, int32_t sampleRate, const std::vector<double>& readAtHz) {
  if (impulse.size() < 4 || checkImpulse.size() != impulse.size()) {
    throw std::invalid_argument("Analyse: two impulse responses of the same length, 4 or more");
  }
  Transform transform(impulse.size());
  const Spectrum spectrum = transform(impulse);
  const Spectrum derivative = transform(impulse, true);

  Response response;
  response.sampleRate = sampleRate;
  response.silent = std::all_of(impulse.begin(), impulse.end(), [](double x) { return x == 0.0; });
  const double rounding = RoundingError(spectrum, transform(checkImpulse), checkAmplitude);
  const double tail = TruncationError(impulse);
  response.truncated = tail > rounding;
  Accuracy accuracy;
  accuracy.spectrum = std::max(rounding, tail);
  // The tail of n h[n] is n times larger: N times the tail at least.
  accuracy.derivative =
      std::max(RoundingError(derivative, transform(checkImpulse, true), checkAmplitude),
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
  FindMarkers(response);
  if (response.peak) RefinePeak(response, impulse);

  for (const double hz : readAtHz) {
    Response::Reading reading{hz, {}, {}, {}};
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

}  // namespace cli
