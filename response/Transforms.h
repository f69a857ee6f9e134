#pragma once

#include <complex>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include <fftw3.h>

namespace response {

using Spectrum = std::vector<std::complex<double>>;

// Real-input discrete Fourier transforms of one length, from 0 Hz to half the rate. Not to
// be made on two threads at once (the transform library's planner is not thread-safe).
class Transform {
 public:
  explicit Transform(std::size_t n);
  ~Transform();
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  // weighted: transform n * x[n] instead of x[n] (the derivative of the spectrum, which
  // gives the group delay without differencing the phase).
  Spectrum operator()(const std::vector<double>& x, bool weighted = false);

 private:
  int n_;
  std::unique_ptr<double, decltype(&fftw_free)> in_;
  std::unique_ptr<fftw_complex, decltype(&fftw_free)> out_;
  fftw_plan plan_;
};

// DFT(h) and DFT(n h[n]) at any frequency, in cycles a sample, summed in long double.
std::pair<std::complex<double>, std::complex<double>> TransformAt(const std::vector<double>& h,
                                                                  double cycles);

}  // namespace response
