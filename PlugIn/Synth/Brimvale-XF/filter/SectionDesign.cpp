#include "SectionDesign.h"

#include "ElementaryFunctions.h"

namespace {
constexpr double Pi = 3.141592653589793;
}

// Every expression keeps the evaluation order below; the block path relies on designs
// being reproducible to the bit.
void DesignSections(BiquadCoefficients* const* coefficients, int32_t n, int32_t sampleRate,
                    double cutoff, double q) {
  const double rate = static_cast<double>(sampleRate);
  // Pre-warp the cutoff onto the bilinear transform's frequency axis.
  const double k = Tangent(cutoff * Pi / rate);

  // Written so that a NaN cutoff fails the test and lands here too.
  if (!(cutoff < rate * 0.5) || !(cutoff > 0.0)) {
    for (int32_t i = 0; i < n; ++i) *coefficients[i] = BiquadCoefficients{0, 0, 0, 1, 0, 0};
    return;
  }

  const double twoK = 2.0 * k;
  const double fourK2 = twoK * twoK;
  const double eightK2 = twoK * 2.0 * twoK;
  const double eightK2Minus8 = eightK2 - 8.0;
  for (int32_t i = 0; i < n; ++i) {
    // Angle of the i-th left-half-plane pole of the order-2n Butterworth prototype,
    // between 90 and 180 degrees; -2 cos(theta) is the section's damping 1/Q_i.
    const double theta =
        static_cast<double>((2 * (i + 1) + 2 * n) - 1) * Pi / static_cast<double>(4 * n);
    double p = Cosine(theta);
    if (q > 0.0) p = p / NthRoot(q, n);
    const double eightKp = (4.0 * p) * twoK;
    const double d = fourK2 - eightKp + 4.0;
    BiquadCoefficients& c = *coefficients[i];
    c.b0 = fourK2 / d;
    c.b1 = eightK2 / d;
    c.b2 = fourK2 / d;
    c.a0 = 1.0;
    c.a1 = eightK2Minus8 / d;
    c.a2 = (fourK2 + eightKp + 4.0) / d;
  }
}
