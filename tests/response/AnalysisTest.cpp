// The response library on filters whose exact response is known: the module's section
// design run as a plain cascade in double, and impulse responses written out by hand.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <optional>
#include <stdexcept>
#include <vector>

#include "Analysis.h"
#include "ImpulseResponse.h"
#include "filter/design/SectionDesigner.h"

namespace {

using response::FrequencyResponse;
using Complex = std::complex<long double>;
constexpr long double Pi = 3.141592653589793238462643383279502884L;
constexpr int32_t Rate = 48000;
constexpr int32_t Length = 65536;

// The module's sections for order, cutoff and Q; run in double (direct form I, fresh state
// each run) and evaluated exactly in long double.
struct Cascade {
  Cascade(int order, double cutoff, double q) {
    SectionTaps taps[MaxSections];
    SectionDesigner().Design(taps, order / 2, Rate, cutoff, q);
    sections.assign(taps, taps + order / 2);
  }

  void operator()(std::vector<double>& block) const {
    for (const SectionTaps& s : sections) {
      double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
      for (double& sample : block) {
        double y = s.b0 * sample + s.b1 * x1 + s.b2 * x2 - s.a1 * y1 - s.a2 * y2;
        // As the module does: a tail below any sample format's resolution is silence, not
        // a limit cycle among the smallest doubles.
        if (std::abs(y) < 1e-280) y = 0.0;
        x2 = x1, x1 = sample, y2 = y1, y1 = y;
        sample = y;
      }
    }
  }

  double Db(double hz) const {
    const Complex z1 = std::polar(1.0L, -2.0L * Pi * hz / Rate);
    Complex h = 1;
    for (const SectionTaps& s : sections) {
      const long double b0 = s.b0, b1 = s.b1, b2 = s.b2, a1 = s.a1, a2 = s.a2;
      h *= (b0 + z1 * (b1 + z1 * b2)) / (1.0L + z1 * (a1 + z1 * a2));
    }
    return static_cast<double>(20.0L * std::log10(std::abs(h)));
  }

  // The highest exact level, by a fine search.
  double HighestDb() const {
    double highest = -INFINITY;
    for (double hz = 0.0; hz < Rate / 2.0; hz += 0.01 + hz * 1e-5)
      highest = std::max(highest, Db(hz));
    return highest;
  }

  std::vector<SectionTaps> sections;
};

FrequencyResponse MeasureCascade(const Cascade& cascade) {
  return response::Measure([&](std::vector<double>& block) { cascade(block); }, Length, Rate, {});
}

// A peak is a resonance: none where the response is maximally flat, however its rounding
// makes its passband wobble (order 10, Q 1 once reported "peak: -0.00 dB at 169.92 Hz"),
// and one for a rise of 2e-7 dB (2e-8 of the level), which is far above the rounding.
TEST(Peak, OnlyWhereTheResponseRisesAboveItsNeighbours) {
  struct Case {
    const char* name;
    int order;
    double cutoff, q;
    bool resonant;
  };
  const Case cases[] = {
      {"order 10, Q 1: maximally flat", 10, 440.0, 1.0, false},
      {"order 2, Q 1: maximally flat", 2, 1000.0, 1.0, false},
      {"order 4, Q 1, 18 kHz: maximally flat", 4, 18000.0, 1.0, false},
      {"order 2, Q 1.0001: a rise of 2e-7 dB", 2, 1000.0, 1.0001, true},
      {"order 4, Q 5", 4, 2000.0, 5.0, true},
      {"order 10, Q 5, 16 kHz", 10, 16000.0, 5.0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Cascade cascade(c.order, c.cutoff, c.q);
    const FrequencyResponse r = MeasureCascade(cascade);
    const double exactHighest = cascade.HighestDb();
    ASSERT_TRUE(r.highest);
    EXPECT_NEAR(exactHighest, r.highest->db, 0.01);
    EXPECT_EQ(c.resonant, r.peak.has_value());
    if (r.peak) {
      EXPECT_NEAR(exactHighest, r.peak->db, 0.01);
      EXPECT_NEAR(exactHighest, cascade.Db(r.peak->hz), 0.01) << r.peak->hz << " Hz";
    }
    // The -3 dB point does not depend on there being a peak: for Q 1 it is the cutoff.
    ASSERT_TRUE(r.minus3Hz);
    if (c.q == 1.0) {
      EXPECT_NEAR(c.cutoff, *r.minus3Hz, r.frequencyHz[1] / 4);
    }
  }
}

// Impulse responses written out: the highest level is found, and no peak where nothing
// rises (a flat response without any rounding, a gain, a response falling from 0 Hz).
TEST(Peak, NoneWhereNothingRises) {
  struct Case {
    const char* name;
    std::vector<double> taps;  // the impulse response's first samples; zeros after them
    double highestDb;
    bool exact;  // no rounding anywhere: no floor
  };
  const Case cases[] = {
      {"a wire", {1.0}, 0.0, true},
      {"half the level", {0.5}, 20.0 * std::log10(0.5), true},
      {"a two-tap average, highest at 0 Hz", {0.5, 0.5}, 0.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FrequencyResponse r = response::Measure(
        [&](std::vector<double>& block) {
          const double amplitude = block[0];
          std::fill(block.begin(), block.end(), 0.0);
          for (std::size_t i = 0; i < c.taps.size(); ++i) block[i] = amplitude * c.taps[i];
        },
        4096, Rate, {});
    EXPECT_EQ(c.exact, r.floorDb == -INFINITY) << r.floorDb;
    ASSERT_TRUE(r.highest);
    EXPECT_NEAR(c.highestDb, r.highest->db, 1e-9);
    EXPECT_FALSE(r.peak) << r.peak->db << " dB at " << r.peak->hz << " Hz";
  }
}

// Each run gets an impulse of its own, the unit one first, and its output is what the
// analysis takes.
TEST(MeasureImpulses, RunsEachImpulseOnceAndKeepsItsOutput) {
  std::vector<std::vector<double>> seen;
  const response::ImpulsePair pair = response::MeasureImpulses(
      [&](std::vector<double>& block) {
        seen.push_back(block);
        for (double& sample : block) sample = -sample;
      },
      8);
  ASSERT_EQ(2u, seen.size());
  EXPECT_EQ((std::vector<double>{1, 0, 0, 0, 0, 0, 0, 0}), seen[0]);
  EXPECT_EQ((std::vector<double>{response::CheckAmplitude, 0, 0, 0, 0, 0, 0, 0}), seen[1]);
  EXPECT_EQ((std::vector<double>{-1, 0, 0, 0, 0, 0, 0, 0}), pair.unit);
  EXPECT_EQ(-response::CheckAmplitude, pair.check[0]);

  EXPECT_THROW(response::MeasureImpulses([](std::vector<double>&) {}, 3), std::invalid_argument);
  EXPECT_THROW(response::MeasureImpulses([](std::vector<double>& block) { block.pop_back(); }, 64),
               std::invalid_argument);
}

}  // namespace
