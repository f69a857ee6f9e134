#include "ResponseAnalysis.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>

namespace cli {

namespace {

constexpr double Pi = 3.141592653589793;
constexpr double FloorDb = -400.0;
// Half the power: 10 log10(1/2), the "-3 dB" of a filter's corner.
const double HalfPowerDb = 10.0 * std::log10(0.5);

double Interpolate(const std::vector<double>& values, double bin) {
  if (values.empty()) return 0.0;
  const double clamped = std::clamp(bin, 0.0, static_cast<double>(values.size() - 1));
  const auto low = static_cast<std::size_t>(clamped);
  if (low + 1 >= values.size()) return values.back();
  const double t = clamped - low;
  return values[low] + t * (values[low + 1] - values[low]);
}

}  // namespace

double Response::MagnitudeAt(double hz) const {
  const double binWidth = frequencyHz.size() > 1 ? frequencyHz[1] : 1.0;
  return Interpolate(magnitudeDb, hz / binWidth);
}

double Response::PhaseAt(double hz) const {
  const double binWidth = frequencyHz.size() > 1 ? frequencyHz[1] : 1.0;
  return Interpolate(phaseDegrees, hz / binWidth);
}

Response Analyse(const std::vector<double>& impulse, int32_t sampleRate) {
  const int n = static_cast<int>(impulse.size());
  const int bins = n / 2 + 1;
  std::unique_ptr<double, decltype(&fftw_free)> in(fftw_alloc_real(n), &fftw_free);
  std::unique_ptr<fftw_complex, decltype(&fftw_free)> out(fftw_alloc_complex(bins), &fftw_free);
  std::copy(impulse.begin(), impulse.end(), in.get());
  fftw_plan plan = fftw_plan_dft_r2c_1d(n, in.get(), out.get(), FFTW_ESTIMATE);
  fftw_execute(plan);
  fftw_destroy_plan(plan);

  Response response;
  response.sampleRate = sampleRate;
  for (int k = 0; k < bins; ++k) {
    const std::complex<double> h(out.get()[k][0], out.get()[k][1]);
    const double magnitude = std::abs(h);
    response.frequencyHz.push_back(static_cast<double>(k) * sampleRate / n);
    response.magnitudeDb.push_back(magnitude > 0 ? std::max(FloorDb, 20 * std::log10(magnitude))
                                                 : FloorDb);
    // Unwrapped from bin to bin, so that it can be read and interpolated anywhere.
    double phase = std::arg(h) * 180.0 / Pi;
    if (k > 0) {
      const double previous = response.phaseDegrees.back();
      phase -= 360.0 * std::round((phase - previous) / 360.0);
    }
    response.phaseDegrees.push_back(phase);
  }
  response.dcDb = response.magnitudeDb[0];
  const auto peak = std::max_element(response.magnitudeDb.begin(), response.magnitudeDb.end());
  response.peakDb = *peak;
  response.peakHz = response.frequencyHz[peak - response.magnitudeDb.begin()];
  if (response.dcDb > FloorDb) {
    // Search downward from the peak, where the response leaves its passband.
    const double target = response.dcDb + HalfPowerDb;
    for (auto k = static_cast<std::size_t>(peak - response.magnitudeDb.begin()) + 1;
         k < response.magnitudeDb.size(); ++k) {
      const double above = response.magnitudeDb[k - 1], below = response.magnitudeDb[k];
      if (above >= target && below < target) {
        const double t = (above - target) / (above - below);
        response.minus3Hz = response.frequencyHz[k - 1] + t * response.frequencyHz[1];
        break;
      }
    }
  }
  return response;
}

}  // namespace cli
