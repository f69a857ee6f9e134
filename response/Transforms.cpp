/*
 * Computes transforms in two ways: FFTW for every bin of one length, and a direct long double sum
 * for a single frequency. Both use the negative exponent and no scaling, so at a shared frequency
 * they agree to within rounding.
 */
#include "Transforms.h"

#include <cmath>
#include <new>
#include <numbers>

namespace response {

Transform::Transform(std::size_t n)
    : n_(static_cast<int>(n)),
      in_(fftw_alloc_real(n), &fftw_free),
      out_(fftw_alloc_complex(n / 2 + 1), &fftw_free) {
  // If one allocation failed, the other buffer is still freed, since the members holding them are
  // already constructed.
  if (!in_ || !out_) throw std::bad_alloc();
  plan_ = fftw_plan_dft_r2c_1d(n_, in_.get(), out_.get(), FFTW_ESTIMATE);
}

Transform::~Transform() {
  fftw_destroy_plan(plan_);
}

Spectrum Transform::operator()(const std::vector<double>& x, bool weighted) {
  // Reads n_ values without a check, so x must hold at least that many.
  for (int i = 0; i < n_; ++i) in_.get()[i] = weighted ? i * x[i] : x[i];
  fftw_execute(plan_);
  Spectrum spectrum(n_ / 2 + 1);
  for (std::size_t k = 0; k < spectrum.size(); ++k) {
    spectrum[k] = {out_.get()[k][0], out_.get()[k][1]};
  }
  return spectrum;
}

// The phasor turns by one step a sample and is formed afresh every 1024 samples, from turns
// reduced to one cycle, so that its error stays near the long double's own.
std::pair<std::complex<double>, std::complex<double>> TransformAt(const std::vector<double>& h,
                                                                  double cycles) {
  constexpr long double Pi = std::numbers::pi_v<long double>;
  const auto exact = [cycles](std::size_t n) {
    const long double turns = static_cast<long double>(cycles) * static_cast<long double>(n);
    // Whole turns leave the phasor unchanged: 2.25 turns become 0.25, an angle of -pi/2.
    return std::polar(1.0L, -2.0L * Pi * (turns - std::floor(turns)));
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

}  // namespace response
