/*
 * Reads a measured spectrum at a frequency between its bins: both methods hand their own per-bin
 * values to one shared linear interpolation.
 */
#include "MeasuredResponse.h"

#include <cmath>
#include <limits>
#include <vector>

namespace ui {

namespace {

double Between(const response::FrequencyResponse& r, const std::vector<double>& values, double hz) {
  const double binHz = r.frequencyHz.size() > 1 ? r.frequencyHz[1] : 0.0;
  const double bin = binHz > 0 ? hz / binHz : -1.0;
  // Written as a negated test so that a NaN frequency is turned away too, before the cast to an
  // index.
  if (!(bin >= 0) || bin > static_cast<double>(values.size() - 1))
    return std::numeric_limits<double>::quiet_NaN();
  const auto low = static_cast<std::size_t>(bin);
  const std::size_t high = std::min(low + 1, values.size() - 1);
  const auto measured = [&](std::size_t k) { return r.Measured(k) ? values[k] : NAN; };
  const double t = bin - static_cast<double>(low);
  // NaN times zero is still NaN, so even a frequency exactly on bin low gives NaN when bin high is
  // unmeasured.
  return measured(low) + t * (measured(high) - measured(low));
}

}  // namespace

double MeasuredResponse::MagnitudeAt(double hz) const {
  return Between(spectrum, spectrum.magnitudeDb, hz);
}

double MeasuredResponse::PhaseAt(double hz) const {
  return Between(spectrum, spectrum.phaseDegrees, hz);
}

}  // namespace ui
