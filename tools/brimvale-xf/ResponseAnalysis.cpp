#include "ResponseAnalysis.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <stdexcept>

namespace cli {

namespace {

constexpr double Pi = 3.141592653589793;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
// Half the power: 10 log10(1/2), the "-3 dB" of a filter's corner.
const double HalfPowerDb = 10.0 * std::log10(0.5);
// An error e moves a magnitude m by at most 20 log10(1 + e/m) dB; below 0.01 dB needs
// m > e / (10^(0.01/20) - 1), 868 times the error.
const double AccuracyMargin = 1.0 / (std::pow(10.0, 0.01 / 20.0) - 1.0);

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

// The largest error in any bin: how far the check run's spectrum, scaled back, lies from
// the unit run's; or, when the response has not died away, what cutting it off leaves
// out: at most the sum of |h| beyond the end, estimated from the decay between the last
// two quarters as a geometric tail (unbounded when the last quarter holds more).
double ErrorBound(const std::vector<double>& impulse, const Spectrum& spectrum,
                  const Spectrum& checkSpectrum, double checkAmplitude, bool& truncated) {
  double rounding = 0.0;
  for (std::size_t k = 0; k < spectrum.size(); ++k) {
    rounding = std::max(rounding, std::abs(checkSpectrum[k] / checkAmplitude - spectrum[k]));
  }
  const std::size_t quarter = impulse.size() / 4;
  double third = 0.0, last = 0.0;
  for (std::size_t i = impulse.size() - 2 * quarter; i < impulse.size() - quarter; ++i) {
    third += std::abs(impulse[i]);
  }
  for (std::size_t i = impulse.size() - quarter; i < impulse.size(); ++i) {
    last += std::abs(impulse[i]);
  }
  const double decay = last / third;
  const double tail = last == 0.0 ? 0.0 : decay < 1.0 ? last * decay / (1.0 - decay) : INFINITY;
  truncated = tail > rounding;
  return std::max(rounding, tail);
}

void FindMarkers(Response& response) {
  const auto& db = response.magnitudeDb;
  std::size_t peak = db.size();
  for (std::size_t k = 0; k < db.size(); ++k) {
    if (response.Measured(k) && (peak == db.size() || db[k] > db[peak])) peak = k;
  }
  if (peak == db.size()) return;
  response.peak = Response::Peak{db[peak], response.frequencyHz[peak]};
  if (peak > 0 && peak + 1 < db.size() && response.Measured(peak - 1) &&
      response.Measured(peak + 1)) {
    // A resonance narrower than a few bins peaks between them: the vertex of the parabola
    // through the three bins around the highest.
    const double a = db[peak - 1], b = db[peak], c = db[peak + 1];
    const double curvature = a - 2.0 * b + c;
    if (curvature < 0.0) {
      const double offset = 0.5 * (a - c) / curvature;
      response.peak->db = b - 0.25 * (a - c) * offset;
      response.peak->hz = response.frequencyHz[peak] + offset * response.frequencyHz[1];
    }
  }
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

}  // namespace

std::optional<double> Response::At(const std::vector<double>& values, double hz) const {
  if (values.size() < 2 || !(hz >= 0.0)) return std::nullopt;
  const double bin = hz / frequencyHz[1];
  const auto low = static_cast<std::size_t>(bin);
  if (low >= values.size()) return std::nullopt;
  const std::size_t high = std::min(low + 1, values.size() - 1);
  if (!Measured(low) || !Measured(high)) return std::nullopt;
  const double t = bin - static_cast<double>(low);
  return values[low] + t * (values[high] - values[low]);
}

std::optional<double> Response::MagnitudeAt(double hz) const {
  return At(magnitudeDb, hz);
}
std::optional<double> Response::PhaseAt(double hz) const {
  return At(phaseDegrees, hz);
}
std::optional<double> Response::GroupDelayAt(double hz) const {
  return At(groupDelayMs, hz);
}

Response Analyse(const std::vector<double>& impulse, const std::vector<double>& checkImpulse,
                 double checkAmplitude, int32_t sampleRate) {
  if (impulse.size() < 4 || checkImpulse.size() != impulse.size()) {
    throw std::invalid_argument("Analyse: two impulse responses of the same length, 4 or more");
  }
  Transform transform(impulse.size());
  const Spectrum spectrum = transform(impulse);
  const Spectrum derivative = transform(impulse, true);
  const Spectrum check = transform(checkImpulse);

  Response response;
  response.sampleRate = sampleRate;
  const double error = ErrorBound(impulse, spectrum, check, checkAmplitude, response.truncated);
  response.floorDb = 20.0 * std::log10(error * AccuracyMargin);  // -inf for no error

  const double binHz = static_cast<double>(sampleRate) / static_cast<double>(impulse.size());
  double lastPhase = NaN;
  for (std::size_t k = 0; k < spectrum.size(); ++k) {
    const std::complex<double> h = spectrum[k];
    response.frequencyHz.push_back(static_cast<double>(k) * binHz);
    response.magnitudeDb.push_back(20.0 * std::log10(std::abs(h)));
    if (!response.Measured(k)) {
      response.phaseDegrees.push_back(NaN);
      response.groupDelayMs.push_back(NaN);
      continue;
    }
    // Unwrapped against the last measured bin: across a gap below the floor the turns
    // made there are unknown, and the branch nearest the last value is taken.
    double phase = std::arg(h) * 180.0 / Pi;
    if (!std::isnan(lastPhase)) phase -= 360.0 * std::round((phase - lastPhase) / 360.0);
    lastPhase = phase;
    response.phaseDegrees.push_back(phase);
    // The delay -d(phase)/d(omega) is Re(DFT(n h[n]) / DFT(h[n])) samples.
    response.groupDelayMs.push_back((derivative[k] / h).real() * 1000.0 / sampleRate);
  }
  FindMarkers(response);
  return response;
}

}  // namespace cli
