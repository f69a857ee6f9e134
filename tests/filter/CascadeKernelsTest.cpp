// Every kernel of the cascade against the exact per-sample order (SerialCascade without
// feedback): the scalar pipelined kernel, the SSE2 and the AVX2 lane kernels, each entered
// directly, for every section count, over random taps, histories, lengths and mixes, with
// inputs that overflow inside the span. Outputs, histories and the last output must be the
// serial ones to the bit wherever the caller keeps them: a span whose serial last output is
// not finite is done again the serial way, so there only the kernel's report (a last output
// that is not finite) has to match.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "filter/cascade/CascadeKernels.h"
#include "filter/cascade/LaneCascade.h"
#include "vector/ProcessorIndex.h"

namespace {

using Kernel = std::function<bool(const CascadeSpan&, CascadeHistory&, double&)>;

struct Named {
  std::string name;
  Kernel run;
  int32_t minSections;
};

std::vector<Named> Kernels() {
  std::vector<Named> kernels{{"pipelined",
                              [](const CascadeSpan& s, CascadeHistory& h, double& last) {
                                PipelinedCascade(s, h, last);
                                return true;
                              },
                              1}};
#if defined(__SSE2__)
  kernels.push_back({"sse2 lanes", LaneCascadeSse2, 2});
  if (ProcessorIndex() >= ProcessorAvx2) kernels.push_back({"avx2 lanes", LaneCascadeAvx2, 2});
#endif
  return kernels;
}

bool SameBits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// What a kernel leaves: the outputs, the histories and the last output.
struct Outcome {
  const std::vector<double>& out;
  const CascadeHistory& history;
  double last;
};

testing::AssertionResult SameBitsAsSerial(int32_t sections, const Outcome& got,
                                          const Outcome& serial) {
  if (!SameBits(got.last, serial.last)) return testing::AssertionFailure() << "last output";
  for (size_t i = 0; i < got.out.size(); ++i) {
    if (!SameBits(got.out[i], serial.out[i])) return testing::AssertionFailure() << "sample " << i;
  }
  const CascadeHistory& h = got.history;
  const CascadeHistory& s = serial.history;
  for (int32_t k = 0; k < sections; ++k) {
    if (!(SameBits(h.x1[k], s.x1[k]) && SameBits(h.x2[k], s.x2[k]) && SameBits(h.y1[k], s.y1[k]) &&
          SameBits(h.y2[k], s.y2[k])))
      return testing::AssertionFailure() << "section " << k;
  }
  return testing::AssertionSuccess();
}

class Case {
 public:
  explicit Case(uint32_t seed) : random_(seed) {}

  double Uniform(double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(random_);
  }
  int Pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random_); }

  // Stable-looking taps around a low-pass design, or now and then anything in +-2.
  SectionTaps Taps() {
    if (Pick(4) == 0) {
      return {Uniform(-2, 2), Uniform(-2, 2), Uniform(-2, 2), Uniform(-2, 2), Uniform(-1, 1)};
    }
    const double g = Uniform(1e-4, 0.3);
    return {g, 2 * g, g, Uniform(-1.99, -0.5), Uniform(0.3, 0.99)};
  }

  // Finite inputs without -0.0, as the caller hands the kernels: noise, +0.0 runs, and now
  // and then a stretch near the largest double that overflows the sections.
  std::vector<double> Input(int32_t n) {
    std::vector<double> x(n);
    const double amplitude = Uniform(1e-3, 3e4);
    for (double& v : x) v = Uniform(-amplitude, amplitude);
    if (n > 0 && Pick(3) == 0) {
      for (int32_t i = Pick(n); i < n; i += 1 + Pick(40)) x[i] = 0.0;
    }
    if (n > 0 && Pick(4) == 0) {
      const int32_t start = Pick(n), end = start + Pick(std::min(n - start, 8) + 1);
      for (int32_t i = start; i < end; ++i) x[i] = (Pick(2) ? 1 : -1) * Uniform(0.5, 1.7) * 1e308;
    }
    return x;
  }

  double History() { return Pick(5) == 0 ? 0.0 : Uniform(-2.0, 2.0); }

  // Histories for the first `sections` sections, the others zero.
  CascadeHistory Histories(int32_t sections) {
    CascadeHistory h{};
    for (int32_t k = 0; k < sections; ++k) {
      h.x1[k] = History();
      h.x2[k] = History();
      h.y1[k] = History();
      h.y2[k] = History();
    }
    return h;
  }

 private:
  std::mt19937 random_;
};

// Every kernel that takes the span's section count, run from `start` and `lastBefore`,
// against the serial order's outcome; counts the spans compared to the bit (a span whose
// serial last output is not finite only has to be reported as such).
void ExpectSerialBits(const std::vector<Named>& kernels, CascadeSpan span,
                      const CascadeHistory& start, double lastBefore, const Outcome& serial,
                      const std::string& what, int& compared) {
  const bool kept = std::isfinite(serial.last);
  for (const Named& kernel : kernels) {
    if (span.sections < kernel.minSections) continue;
    std::vector<double> out(span.count, -1.0);
    span.out = out.data();
    CascadeHistory h = start;
    double last = lastBefore;
    ASSERT_TRUE(kernel.run(span, h, last)) << kernel.name;
    const std::string where = kernel.name + ", " + what;
    ASSERT_EQ(std::isfinite(last), kept) << where;
    if (!kept) continue;
    ++compared;
    ASSERT_TRUE(SameBitsAsSerial(span.sections, {out, h, last}, serial)) << where;
  }
}

// Round, section count and length, for a failure's message.
std::string Where(int round, int32_t sections, int32_t n) {
  return "round " + std::to_string(round) + ", " + std::to_string(sections) + " sections, " +
         std::to_string(n) + " samples";
}

TEST(CascadeKernels, EveryKernelGivesTheSerialBitsForEverySectionCount) {
  const std::vector<Named> kernels = Kernels();
  Case c(20261231);
  int compared = 0, overflowed = 0;
  for (int round = 0; round < 6000; ++round) {
    const int32_t sections = 1 + round % MaxSections;
    const int32_t n = c.Pick(8) == 0 ? c.Pick(20) : c.Pick(1200);
    SectionTaps taps[MaxSections];
    for (int32_t k = 0; k < sections; ++k) taps[k] = c.Taps();
    const CascadeHistory start = c.Histories(sections);
    const double mix = c.Pick(2) == 0 ? 0.0 : c.Uniform(0, 1);
    const std::vector<double> in = c.Input(n);
    const double lastBefore = c.History();

    std::vector<double> serialOut(n);
    CascadeHistory serial = start;
    double serialLast = lastBefore;
    SerialCascade({sections, taps, 0, in.data(), serialOut.data(), n, mix, 1.0 + mix}, 0.0, serial,
                  serialLast);
    overflowed += !std::isfinite(serialLast);
    ASSERT_NO_FATAL_FAILURE(ExpectSerialBits(
        kernels, {sections, taps, 0, in.data(), nullptr, n, mix, 1.0 + mix}, start, lastBefore,
        {serialOut, serial, serialLast}, Where(round, sections, n), compared));
  }
  // Both kinds of span were made.
  EXPECT_GT(compared, 5000);
  EXPECT_GT(overflowed, 300);
}

// A row of taps per sample (a modulated cutoff): the pipelined kernel, which takes them
// (the lane kernels take one row), against the serial order over the same rows, from any
// first row on.
TEST(CascadeKernels, PerSampleRowsGiveTheSerialBits) {
  const std::vector<Named> kernels = {Kernels().front()};
  Case c(15);
  int compared = 0;
  for (int round = 0; round < 6000; ++round) {
    const int32_t sections = 1 + round % MaxSections;
    const int32_t n = c.Pick(4) == 0 ? c.Pick(8) : c.Pick(TapRows::Capacity + 1);
    const int32_t firstRow = c.Pick(TapRows::Capacity - n + 1);
    auto rows = std::make_unique<TapRows>();
    for (int32_t i = 0; i < TapRows::Capacity; ++i) {
      SectionTaps row[MaxSections];
      for (SectionTaps& t : row) t = c.Taps();
      rows->Put(i, row, MaxSections);
    }
    const CascadeHistory start = c.Histories(sections);
    const double mix = c.Pick(2) == 0 ? 0.0 : c.Uniform(0, 1);
    const std::vector<double> in = c.Input(n);
    CascadeSpan base{sections, nullptr, rows.get(), in.data(), nullptr, n, mix, 1.0 + mix};
    base.firstRow = firstRow;

    std::vector<double> serialOut(n);
    CascadeSpan span = base;
    span.out = serialOut.data();
    CascadeHistory serial = start;
    double serialLast = 0.5;
    SerialCascade(span, 0.0, serial, serialLast);
    ASSERT_NO_FATAL_FAILURE(ExpectSerialBits(kernels, base, start, 0.5,
                                             {serialOut, serial, serialLast},
                                             Where(round, sections, n), compared));
  }
  EXPECT_GT(compared, 2000);
}

// In place (out == in), as block processing runs them.
TEST(CascadeKernels, InPlaceGivesTheSameBits) {
  Case c(7);
  for (const Named& kernel : Kernels()) {
    for (int32_t sections = kernel.minSections; sections <= MaxSections; ++sections) {
      for (const int32_t n : {1, 5, 13, 64, 700}) {
        SectionTaps taps[MaxSections];
        for (int32_t k = 0; k < sections; ++k) taps[k] = c.Taps();
        std::vector<double> in(n);
        for (double& v : in) v = c.Uniform(-1, 1);
        std::vector<double> apart(n), inPlace = in;
        CascadeHistory h1{}, h2{};
        double last1 = 0.0, last2 = 0.0;
        kernel.run({sections, taps, 0, in.data(), apart.data(), n, 0.25, 1.25}, h1, last1);
        kernel.run({sections, taps, 0, inPlace.data(), inPlace.data(), n, 0.25, 1.25}, h2, last2);
        for (int32_t i = 0; i < n; ++i)
          ASSERT_TRUE(SameBits(apart[i], inPlace[i]))
              << kernel.name << ", " << sections << ", " << n;
        ASSERT_TRUE(SameBits(last1, last2));
      }
    }
  }
}

// The lane kernels take only the counts they are made for and leave everything untouched
// otherwise.
TEST(CascadeKernels, LaneKernelsRefuseOneSection) {
#if defined(__SSE2__)
  SectionTaps taps[1] = {{1, 0, 0, 0, 0}};
  const double in[2] = {1.0, 2.0};
  double out[2] = {-1.0, -1.0};
  CascadeHistory h{};
  double last = 3.0;
  const CascadeSpan span{1, taps, 0, in, out, 2, 0.0, 1.0};
  EXPECT_FALSE(LaneCascadeSse2(span, h, last));
  if (ProcessorIndex() >= ProcessorAvx2) {
    EXPECT_FALSE(LaneCascadeAvx2(span, h, last));
  }
  EXPECT_EQ(out[0], -1.0);
  EXPECT_EQ(last, 3.0);
#endif
}

}  // namespace
