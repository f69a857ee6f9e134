/*
 * Checks the low-pass sections that SectionDesigner computes, by their numbers, by the frequency
 * response they give and against a plain reference. Design runs a fresh designer and turns its
 * taps into records; CascadeMagnitude and SameBits then judge those records, while some tests read
 * the coefficients directly. Two tests call a designer themselves and keep the one object over
 * several calls, since they examine what it writes and what it carries from one call to the next.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "ReferenceFilter.h"
#include "filter/design/SectionDesigner.h"

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// The sections block processing designs, as coefficient records, from a designer that has
// kept nothing yet.
std::vector<BiquadCoefficients> Design(int32_t n, int32_t rate, double cutoff, double q) {
  SectionTaps taps[MaxSections];
  SectionDesigner().Design(taps, n, rate, cutoff, q);
  std::vector<BiquadCoefficients> records;
  for (int32_t i = 0; i < n; ++i) {
    // Taps carry no a0, as the denominator is scaled to a leading 1, so the record gets that 1
    // here.
    records.push_back({taps[i].b0, taps[i].b1, taps[i].b2, 1.0, taps[i].a1, taps[i].a2});
  }
  return records;
}

// Evaluates each section's transfer function on the unit circle and multiplies the results. At 0
// Hz z1 is 1, so a section gives (b0 + b1 + b2) / (1 + a1 + a2); at half the rate z1 is -1 and the
// numerator becomes b0 - b1 + b2.
double CascadeMagnitude(const std::vector<BiquadCoefficients>& sections, double hz, int32_t rate) {
  const std::complex<double> z1 = std::polar(1.0, -2.0 * Pi * hz / rate);
  const std::complex<double> z2 = z1 * z1;
  std::complex<double> h = 1.0;
  for (const auto& c : sections)
    h *= (c.b0 + c.b1 * z1 + c.b2 * z2) / (1.0 + c.a1 * z1 + c.a2 * z2);
  return std::abs(h);
}

// Stricter than ==: 0.0 and -0.0 differ here, and a NaN matches only the same NaN bits. The sizes
// are compared first so that memcmp stays within both arrays.
bool SameBits(const std::vector<BiquadCoefficients>& a, const std::vector<BiquadCoefficients>& b) {
  return a.size() == b.size() &&
         std::memcmp(a.data(), b.data(), a.size() * sizeof(BiquadCoefficients)) == 0;
}

// Each tolerance is half a unit in the last digit written: 0.000814442767 has twelve decimals,
// hence 5e-13.
TEST(SectionDesign, MatchesTheWorkedExampleAt440HzQ1Point5TwoSections) {
  const auto s = Design(2, 48000, 440.0, 1.5);
  EXPECT_NEAR(0.000814442767, s[0].b0, 5e-13);
  EXPECT_NEAR(0.00162888553, s[0].b1, 5e-12);
  EXPECT_NEAR(0.000814442767, s[0].b2, 5e-13);
  EXPECT_EQ(1.0, s[0].a0);
  EXPECT_NEAR(-1.96140494, s[0].a1, 5e-9);
  EXPECT_NEAR(0.964662713, s[0].a2, 5e-10);
  EXPECT_NEAR(0.000794588205, s[1].b0, 5e-13);
  EXPECT_NEAR(0.00158917641, s[1].b1, 5e-12);
  EXPECT_NEAR(0.000794588205, s[1].b2, 5e-13);
  EXPECT_EQ(1.0, s[1].a0);
  EXPECT_NEAR(-1.91358963, s[1].a1, 5e-9);
  EXPECT_NEAR(0.916767981, s[1].a2, 5e-10);
}

struct DesignCase {
  int32_t n;
  int32_t rate;
  double cutoff;
  double q;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it must stay
// in the namespace of DesignCase.
void PrintTo(const DesignCase& c, std::ostream* out) {
  *out << c.n << " sections, " << c.cutoff << " Hz at " << c.rate << ", Q " << c.q;
}

class DesignedSection : public testing::TestWithParam<DesignCase> {};

TEST_P(DesignedSection, HasUnityDcGainAndADoubleZeroAtNyquist) {
  const DesignCase& c = GetParam();
  for (const auto& s : Design(c.n, c.rate, c.cutoff, c.q)) {
    // Both sums are tiny for a low cutoff; they agree to the rounding of 1 + a1 + a2.
    EXPECT_NEAR(1.0 + s.a1 + s.a2, s.b0 + s.b1 + s.b2, 2e-15);
    // Exact, because with b1 twice b0 and b2 equal to b0 the sum runs b0 - 2 b0 + b0, and doubling
    // does not round.
    EXPECT_EQ(0.0, s.b0 - s.b1 + s.b2);
    EXPECT_EQ(1.0, s.a0);
  }
}

TEST_P(DesignedSection, CascadeGainAtTheCutoffIsQOverRootTwo) {
  const DesignCase& c = GetParam();
  const double gain = CascadeMagnitude(Design(c.n, c.rate, c.cutoff, c.q), c.cutoff, c.rate);
  // The section count does not enter: Q 1 gives 0.7071 and Q 20 gives 14.14 for one section or
  // five. The tolerance grows with Q to stay relative to the gain.
  EXPECT_NEAR(c.q / std::sqrt(2.0), gain, 1e-7 * c.q);
}

std::vector<DesignCase> DesignCases() {
  std::vector<DesignCase> cases;
  for (int32_t n = 1; n <= 5; ++n) {
    for (double cutoff : {40.0, 440.0, 3000.0, 12000.0, 21000.0}) {
      for (double q : {0.5, 1.0, 1.5, 5.0, 20.0}) cases.push_back({n, 48000, cutoff, q});
    }
  }
  // The grid stays at 48 kHz; these two add a cutoff 1 Hz below half the rate and one very low
  // against it.
  cases.push_back({3, 8000, 3999.0, 2.0});
  cases.push_back({5, 192000, 10.0, 1.0});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(SectionCountsCutoffsAndQ, DesignedSection,
                         testing::ValuesIn(DesignCases()));

// With Q = 1 the cascade is the order-2n Butterworth low-pass through the bilinear
// transform: |H(f)|^2 = 1 / (1 + (tan(pi f / fs) / tan(pi fc / fs))^(4n)).
TEST(SectionDesign, QOneIsTheButterworthResponseThroughThePrewarp) {
  constexpr int32_t rate = 44100;
  for (int32_t n = 1; n <= 5; ++n) {
    for (double cutoff : {100.0, 1000.0, 9000.0}) {
      const auto sections = Design(n, rate, cutoff, 1.0);
      for (double hz : {10.0, 50.0, 400.0, 1000.0, 2500.0, 8000.0, 15000.0, 21000.0}) {
        const double ratio = std::tan(Pi * hz / rate) / std::tan(Pi * cutoff / rate);
        const double expected = 1.0 / std::sqrt(1.0 + std::pow(ratio, 4.0 * n));
        // The absolute term covers the deep stopband: five sections with a 100 Hz cutoff leave far
        // less than 1e-9 at 21000 Hz, where a relative bound alone would measure rounding.
        EXPECT_NEAR(expected, CascadeMagnitude(sections, hz, rate), 1e-9 + 1e-7 * expected)
            << n << " sections, cutoff " << cutoff << ", at " << hz << " Hz";
      }
    }
  }
}

TEST(SectionDesign, QAtOrBelowZeroOrNaNDesignsAsQOne) {
  for (int32_t n = 1; n <= 5; ++n) {
    const auto butterworth = Design(n, 48000, 1000.0, 1.0);
    for (double q : {0.0, -0.0, -1.0, -50.0, NaN}) {
      EXPECT_TRUE(SameBits(butterworth, Design(n, 48000, 1000.0, q))) << n << " sections, Q " << q;
    }
  }
}

class SilentDesign : public testing::TestWithParam<double> {};

// At or above half the sample rate, at or below 0 Hz, or NaN: nothing in the passband, so
// every section outputs zero.
TEST_P(SilentDesign, GivesAllZeroNumerators) {
  // The feedback taps must be zero as well, so that no section keeps an earlier tail ringing.
  for (const auto& s : Design(3, 48000, GetParam(), 1.5)) {
    EXPECT_EQ(0.0, s.b0);
    EXPECT_EQ(0.0, s.b1);
    EXPECT_EQ(0.0, s.b2);
    EXPECT_EQ(1.0, s.a0);
    EXPECT_EQ(0.0, s.a1);
    EXPECT_EQ(0.0, s.a2);
  }
}

INSTANTIATE_TEST_SUITE_P(Cutoffs, SilentDesign,
                         testing::Values(24000.0, 24000.5, 1e9,
                                         std::numeric_limits<double>::infinity(), NaN, 0.0, -0.0,
                                         -100.0, -std::numeric_limits<double>::infinity()));

// The other side of the bound: 24000.0 itself is silent, while the largest double below it must
// still give finite taps, although the prewarping tangent is close to its pole there.
TEST(SectionDesign, JustBelowHalfTheSampleRateIsDesigned) {
  const auto s = Design(2, 48000, std::nextafter(24000.0, 0.0), 1.0);
  EXPECT_NE(0.0, s[0].b0);
  EXPECT_TRUE(std::isfinite(s[1].a1));
}

// A lone section has the cutoff gain Q / sqrt(2), which is 0.5 here, the value at which a pole
// pair meets on the real axis.
TEST(SectionDesign, OneSectionAtQOfHalfRootTwoIsCriticallyDamped) {
  const auto s = Design(1, 48000, 1000.0, std::sqrt(2.0) / 2.0);
  // Coinciding poles: the denominator's discriminant a1^2 - 4 a2 vanishes.
  EXPECT_NEAR(0.0, s[0].a1 * s[0].a1 - 4.0 * s[0].a2, 1e-12);
}

TEST(SectionDesign, WritesOnlyTheFirstNSections) {
  const SectionTaps marker{7, 7, 7, 7, 7};
  SectionTaps taps[4] = {marker, marker, marker, marker};
  SectionDesigner designer;
  designer.Design(taps, 2, 48000, 440.0, 1.5);
  EXPECT_NE(7.0, taps[1].a2);
  EXPECT_EQ(7.0, taps[2].b0);
  EXPECT_EQ(7.0, taps[3].a2);

  // Zero sections must write nothing on either path, the ordinary design at 440 Hz and the silent
  // one at 30000 Hz.
  SectionTaps untouched[2] = {marker, marker};
  designer.Design(untouched, 0, 48000, 440.0, 1.5);
  designer.Design(untouched, 0, 48000, 30000.0, 1.5);
  for (const auto& t : untouched) EXPECT_EQ(7.0, t.b1);
}

}  // namespace

namespace {

// The designer keeps work between calls; whatever sequence of calls it sees, each design
// must be the plain reference's to the bit.
TEST(SectionDesigner, GivesThePlainDesignForAnySequenceOfCalls) {
  // The fixed seed makes a failing call number come back on the next run.
  std::mt19937 random(2024);
  const auto pick = [&](std::vector<double> values) {
    return values[std::uniform_int_distribution<std::size_t>(0, values.size() - 1)(random)];
  };
  std::uniform_real_distribution<double> cutoffs(-100.0, 30000.0), qs(-2.0, 25.0);
  SectionDesigner designer;
  double cutoff = 440.0, q = 1.5;
  int32_t n = 2, rate = 48000;
  for (int call = 0; call < 20000; ++call) {
    // At most one parameter changes per call, so the others could be served from kept work; a
    // special value also stays in force for the calls after it until its parameter is drawn again.
    switch (call % 7) {
      case 0:
        cutoff = cutoffs(random);
        break;
      case 1:
        q = qs(random);
        break;
      case 2:
        n = 1 + static_cast<int32_t>(random() % 5);
        break;
      case 3:
        // At rates 1 and 2 half the rate is 0.5 and 1 Hz, so nearly every cutoff drawn is silent,
        // and the designer has to come back from that to normal designs.
        rate = static_cast<int32_t>(pick({8000, 44100, 48000, 96000, 1, 2}));
        break;
      case 4:
        cutoff = pick({0.0, -0.0, NaN, 24000.0, 1e-300, std::nextafter(24000.0, 0.0)});
        break;
      case 5:
        q = pick({0.0, -0.0, NaN, 1.0, 1e-300, 20.0});
        break;
      default:
        break;  // the same design again
    }
    std::vector<reference::Section> plain(n);
    reference::ReferenceDesign(plain, rate, cutoff, q);
    SectionTaps fast[MaxSections];
    designer.Design(fast, n, rate, cutoff, q);
    bool same = true;
    for (int32_t i = 0; i < n; ++i) {
      const SectionTaps expected{plain[i].b0, plain[i].b1, plain[i].b2, plain[i].a1, plain[i].a2};
      // Compared as bytes, so even a zero of the wrong sign fails; entries of fast past n are
      // never read, as they hold nothing.
      same &= std::memcmp(&expected, &fast[i], sizeof expected) == 0;
    }
    ASSERT_TRUE(same) << "call " << call << ": n " << n << ", rate " << rate << ", cutoff "
                      << cutoff << ", q " << q;
  }
}

}  // namespace
