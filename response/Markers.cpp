#include "Markers.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "Transforms.h"

namespace response {

namespace {

// A resonance narrower than a few bins peaks between them: the highest value between the
// neighbours of the highest bin, by golden-section search on the exact transform.
FrequencyResponse::Level RefineHighest(const FrequencyResponse& response, std::size_t bin,
                                       const std::vector<double>& impulse) {
  const double binHz = response.frequencyHz[1];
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
  const FrequencyResponse::Level onBin{response.magnitudeDb[bin], response.frequencyHz[bin]};
  return db > onBin.db ? FrequencyResponse::Level{db, hz} : onBin;
}

double Linear(double db) {
  return std::pow(10.0, db / 20.0);
}

// Whether the response rises to level from the lowest measured bin on each side of bin by
// more than the floor: a rise any smaller could be the computation's rounding (a maximally
// flat response is as high as its rounding makes it anywhere in its passband).
bool Rises(const FrequencyResponse& response, std::size_t bin, double levelDb) {
  const double floor = std::isfinite(response.floorDb) ? Linear(response.floorDb) : 0.0;
  const auto lowest = [&](std::size_t from, std::size_t to) {
    double low = INFINITY;
    for (std::size_t k = from; k < to; ++k) {
      if (response.Measured(k)) low = std::min(low, Linear(response.magnitudeDb[k]));
    }
    return low;
  };
  const double level = Linear(levelDb);
  // Below: 0 Hz up to the bin; above: the bin up to half the rate. The bin itself counts on
  // both sides, so that a response highest at either end has no rise on that side.
  return level - lowest(0, bin + 1) > floor &&
         level - lowest(bin, response.magnitudeDb.size()) > floor;
}

}  // namespace

void FindMarkers(FrequencyResponse& response, const std::vector<double>& impulse) {
  const auto& db = response.magnitudeDb;
  std::size_t top = db.size();
  for (std::size_t k = 0; k < db.size(); ++k) {
    if (response.Measured(k) && (top == db.size() || db[k] > db[top])) top = k;
  }
  if (top == db.size()) return;
  response.highest = RefineHighest(response, top, impulse);
  if (Rises(response, top, response.highest->db)) response.peak = response.highest;
  if (!response.Measured(0)) return;
  response.dcDb = db[0];
  // Search upward from the highest bin, where the response leaves its passband.
  const double target = db[0] + HalfPowerDb;
  for (std::size_t k = top + 1; k < db.size() && response.Measured(k); ++k) {
    if (db[k - 1] >= target && db[k] < target) {
      const double t = (db[k - 1] - target) / (db[k - 1] - db[k]);
      response.minus3Hz = response.frequencyHz[k - 1] + t * response.frequencyHz[1];
      return;
    }
  }
}

}  // namespace response
