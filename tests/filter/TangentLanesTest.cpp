// The design in vector lanes against the scalar functions, bit for bit: the lane tangent
// of each entry against Tangent on edge cases in every lane position and on millions of
// random arguments, and the rows SectionDesigner::DesignRows makes against Design sample
// by sample. The rows go through the widest entry the processor allows; CTest runs this
// program a second time held to SSE2.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "filter/design/ElementaryFunctions.h"
#include "filter/design/RowDesign.h"
#include "filter/design/SectionDesigner.h"
#include "vector/ProcessorIndex.h"

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Infinity = std::numeric_limits<double>::infinity();

bool SameBits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

struct Entry {
  const char* name;
  void (*tangents)(const double*, double*, int32_t);
  bool available;
};

std::vector<Entry> Entries() {
  return {{"SSE2", TangentsSse2, true}, {"AVX2", TangentsAvx2, ProcessorIndex() >= ProcessorAvx2}};
}

// Every argument through each entry, compared with the scalar Tangent; the first few
// differences are reported.
void ExpectLanesMatch(const std::vector<double>& x) {
  for (const Entry& entry : Entries()) {
    if (!entry.available) continue;
    std::vector<double> lanes(x.size());
    entry.tangents(x.data(), lanes.data(), static_cast<int32_t>(x.size()));
    int reported = 0;
    for (std::size_t i = 0; i < x.size() && reported < 5; ++i) {
      const double scalar = Tangent(x[i]);
      if (SameBits(scalar, lanes[i])) continue;
      ADD_FAILURE() << entry.name << " tan(" << std::hexfloat << x[i] << ") = " << lanes[i]
                    << ", scalar " << scalar << std::defaultfloat;
      ++reported;
    }
  }
}

TEST(TangentLanes, EdgeCasesInEveryLane) {
  std::vector<double> points = {0.0,
                                std::numeric_limits<double>::denorm_min(),
                                0x1p-1022,
                                0x1p-1023,
                                1e-300,
                                1e-8,
                                Pi / 8,
                                3 * Pi / 8,
                                Pi / 4,
                                Pi / 2,
                                0x1.921fb54442d18p+0,  // pi/2 rounded down
                                0x1.921fb54442d19p+0,  // and up
                                5 * Pi / 8,
                                0x1.f6a7a2955385ep+0,
                                2.0,
                                Pi,
                                1e300,
                                std::numeric_limits<double>::max(),
                                Infinity,
                                NaN,
                                -NaN,
                                std::numeric_limits<double>::signaling_NaN()};
  std::vector<double> x;
  for (const double p : points) {
    // The point, its neighbours and the negatives of all three.
    for (const double v : {p, std::nextafter(p, 0.0), std::nextafter(p, Infinity)}) {
      x.push_back(v);
      x.push_back(-v);
    }
  }
  // Each value in every lane position of every width the entries take (two and four lanes,
  // and pairs of them: up to eight), and a count that leaves a last partial vector. The
  // filler is within pi/8 once and beyond it once, so that small values meet the vectors
  // whose lanes are all small, which take a shorter path, and the mixed ones.
  constexpr std::size_t Widest = 8;
  for (const double filler : {0.25, 0.5}) {
    std::vector<double> shifted;
    for (std::size_t offset = 0; offset < Widest; ++offset) {
      shifted.resize((shifted.size() + Widest - 1) / Widest * Widest + offset, filler);
      shifted.insert(shifted.end(), x.begin(), x.end());
    }
    shifted.push_back(1.0);
    ExpectLanesMatch(shifted);
  }
}

TEST(TangentLanes, MillionsOfRandomArguments) {
  std::mt19937_64 random(15);
  std::vector<double> x;
  // The whole domain and past it, the design's [0, pi/2), and the last 2^-20 before pi/2.
  std::uniform_real_distribution<double> wide(-2.2, 2.2), design(0.0, Pi / 2),
      nearPole(Pi / 2 - 0x1p-20, Pi / 2);
  for (int i = 0; i < 2'000'000; ++i) x.push_back(wide(random));
  for (int i = 0; i < 1'000'000; ++i) x.push_back(design(random));
  for (int i = 0; i < 200'000; ++i) x.push_back(nearPole(random));
  // Small arguments over many binades.
  std::uniform_real_distribution<double> exponent(-1074.0, -1.0);
  for (int i = 0; i < 200'000; ++i) x.push_back(std::exp2(exponent(random)));
  ExpectLanesMatch(x);
}

struct RootEntry {
  const char* name;
  void (*roots)(const double*, double*, int32_t, int32_t);
  bool available;
};

// Every Q through each entry for the section counts whose root goes by logarithm and
// exponential, against the scalar NthRoot; the first few differences are reported.
void ExpectRootLanesMatch(const std::vector<double>& q) {
  const RootEntry entries[] = {{"SSE2", RootsSse2, true},
                               {"AVX2", RootsAvx2, ProcessorIndex() >= ProcessorAvx2}};
  for (const RootEntry& entry : entries) {
    if (!entry.available) continue;
    for (const int32_t n : {3, 5, 6, 7}) {
      std::vector<double> lanes(q.size());
      entry.roots(q.data(), lanes.data(), static_cast<int32_t>(q.size()), n);
      int reported = 0;
      for (std::size_t i = 0; i < q.size() && reported < 5; ++i) {
        const double scalar = NthRoot(q[i], n);
        if (SameBits(scalar, lanes[i])) continue;
        ADD_FAILURE() << entry.name << " root " << n << " of " << std::hexfloat << q[i] << " = "
                      << lanes[i] << ", scalar " << scalar << std::defaultfloat;
        ++reported;
      }
    }
  }
}

TEST(RootLanes, EdgeCasesInEveryLaneAndRandomQs) {
  const double points[] = {0.0,       std::numeric_limits<double>::denorm_min(),
                           0x1p-1023, 0x1p-1022,
                           1e-300,    0.125,
                           1.0,       8.0,
                           27.0,      32.0,
                           1e300,     std::numeric_limits<double>::max(),
                           Infinity,  NaN};
  std::vector<double> q;
  for (const double p : points) {
    for (const double v : {p, std::nextafter(p, 0.0), std::nextafter(p, Infinity)}) {
      q.push_back(v);
      q.push_back(-v);
    }
  }
  // Each value in every lane position of up to eight lanes (two vectors of four, as the
  // design pairs them), among normal fillers, and a count that leaves a last partial vector.
  std::vector<double> shifted;
  for (std::size_t offset = 0; offset < 8; ++offset) {
    shifted.resize((shifted.size() + 7) / 8 * 8 + offset, 2.5);
    shifted.insert(shifted.end(), q.begin(), q.end());
  }
  shifted.push_back(3.0);
  // Qs of every binade, and the plugin's and the property's usual range.
  std::mt19937_64 random(16);
  std::uniform_real_distribution<double> exponent(-1074.0, 1024.0), usual(0.0, 40.0);
  for (int i = 0; i < 400'000; ++i) shifted.push_back(std::exp2(exponent(random)));
  for (int i = 0; i < 400'000; ++i) shifted.push_back(usual(random));
  ExpectRootLanesMatch(shifted);
}

// DesignRows against Design for each sample, with a designer of its own; a parameter given
// as one value holds for every sample. Sections past n and samples past count stay as they
// were.
void ExpectRowsMatch(int32_t n, int32_t rate, int32_t count, const std::vector<double>& cutoff,
                     const std::vector<double>& q) {
  const std::ptrdiff_t cutoffStride = cutoff.size() == 1 ? 0 : 1;
  const std::ptrdiff_t qStride = q.size() == 1 ? 0 : 1;
  const SectionTaps unwritten{-7, -7, -7, -7, -7};
  auto rows = std::make_unique<TapRows>();
  for (int32_t i = 0; i < TapRows::Capacity; ++i) {
    const SectionTaps row[MaxSections] = {unwritten, unwritten, unwritten, unwritten, unwritten};
    rows->Put(i, row, MaxSections);
  }
  SectionDesigner lanes;
  lanes.DesignRows(rows->Ref(), count, n, rate, cutoff.data(), cutoffStride, q.data(), qStride);
  SectionDesigner scalar;
  for (int32_t i = 0; i < TapRows::Capacity; ++i) {
    SectionTaps expected[MaxSections];
    std::fill_n(expected, MaxSections, unwritten);
    const double c = i < count ? cutoff[i * cutoffStride] : 0.0;
    const double qi = i < count ? q[i * qStride] : 0.0;
    if (i < count) scalar.Design(expected, n, rate, c, qi);
    for (int32_t k = 0; k < MaxSections; ++k) {
      const SectionTaps& e = expected[k];
      const SectionTaps a = rows->At(i, k);
      ASSERT_TRUE(SameBits(e.b0, a.b0) && SameBits(e.b1, a.b1) && SameBits(e.b2, a.b2) &&
                  SameBits(e.a1, a.a1) && SameBits(e.a2, a.a2))
          << "n " << n << ", rate " << rate << ", sample " << i << " of " << count << ", section "
          << k << ", cutoff " << std::hexfloat << c << ", q " << qi << std::defaultfloat << ", b0 "
          << a.b0 << " expected " << e.b0;
    }
  }
}

TEST(RowDesign, EveryRowIsTheScalarDesign) {
  std::mt19937 random(4);
  const double specialCutoffs[] = {
      0.0, -0.0, NaN, Infinity, -Infinity, 1e-300, std::numeric_limits<double>::denorm_min(), -5.0};
  const double specialQs[] = {0.0, -0.0, -1.0, NaN, Infinity, 1e-310, 1.0, 8.0};
  for (int32_t n = 1; n <= MaxSections; ++n) {
    for (const int32_t rate : {8000, 44100, 192000}) {
      std::uniform_real_distribution<double> cutoffs(-0.05 * rate, 0.6 * rate), qs(-2.0, 30.0);
      for (const int32_t count : {1, 2, 3, 4, 5, 7, 8, 31, 32, 33, 63, 64}) {
        std::vector<double> cutoff(count), q(count);
        for (int32_t i = 0; i < count; ++i) {
          cutoff[i] = cutoffs(random);
          q[i] = qs(random);
          const int pick = static_cast<int>(random() % 16);
          if (pick < 8) cutoff[i] = specialCutoffs[pick];
          if (pick == 8) cutoff[i] = rate * 0.5;
          if (pick == 9) cutoff[i] = std::nextafter(rate * 0.5, 0.0);
          // Cutoffs so small that b0 = (pi cutoff / rate)^2 nears and passes into the
          // subnormal range.
          if (pick == 10)
            cutoff[i] =
                rate * std::pow(10.0, std::uniform_real_distribution<double>(-158, -152)(random));
          if (random() % 4 == 0) q[i] = specialQs[random() % 8];
        }
        ExpectRowsMatch(n, rate, count, cutoff, q);
        for (const double fixed : {q[0], 1.0, 0.0, -3.0, NaN, 20.0}) {
          ExpectRowsMatch(n, rate, count, cutoff, {fixed});
        }
        // Q modulated alone.
        for (const double fixed : {cutoff[0], 1000.0, 0.45 * rate, 0.5 * rate, NaN}) {
          ExpectRowsMatch(n, rate, count, {fixed}, q);
        }
        if (testing::Test::HasFatalFailure()) return;
      }
    }
  }
}

}  // namespace
