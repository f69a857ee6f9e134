/*
 * Checks the in-place multiply and add, the minimum and maximum search and the copy against plain
 * loops, bit for bit. A table of VectorCase rows covers statuses, null pointers, signed zeros and
 * NaN; loops over lengths and offsets then cover vector bodies and tails. Where a primitive has
 * several entries, each one the build and processor can run is called directly, since the public
 * function reaches only the one chosen for this machine. Random inputs come from fixed seeds, so a
 * failure comes back on the next run. One further test compares ProcessorIndex with the compiler's
 * own processor checks.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "vector/ProcessorIndex.h"
#include "vector/VectorImplementations.h"
#include "vector/VectorPrimitives.h"

namespace {

constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
// Fills outputs and the element past an array's end, so that a stray write shows as a changed
// value.
constexpr double Marker = 99.0;

// Stricter than ExpectSameBits: two NaNs match only if their sign and payload agree. The minimum
// and maximum tests use it directly, because their result must be a copy of an element and not a
// newly made NaN.
bool SameBits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// The minimum and maximum as the plain sequential loop finds them.
std::pair<double, double> SequentialMinMax(const double* data, int32_t length) {
  // Needs at least one element. A comparison with NaN is false, so a NaN in front stays as both
  // results while a later one is skipped: {1, NaN, -2} gives -2 and 1. Zeros compare equal, so the
  // earlier one wins, and {0.0, -0.0} gives 0.0 twice.
  double lo = data[0], hi = data[0];
  for (int32_t i = 0; i < length; ++i) {
    if (data[i] < lo) lo = data[i];
    if (data[i] > hi) hi = data[i];
  }
  return {lo, hi};
}

// Any NaN matches any NaN here, as arithmetic may change a payload. The size check leaves only
// this function, so callers that loop test HasFailure themselves.
void ExpectSameBits(const std::vector<double>& expected, const std::vector<double>& actual) {
  ASSERT_EQ(expected.size(), actual.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const bool same =
        SameBits(expected[i], actual[i]) || (std::isnan(expected[i]) && std::isnan(actual[i]));
    EXPECT_TRUE(same) << "element " << i << ": expected " << expected[i] << ", got " << actual[i];
  }
}

// One call on data (and, for VecMinMax, the two outputs in out, pre-filled with Marker).
struct VectorCase {
  const char* name;
  // Returns the primitive's status. The length is fixed inside the call and need not match data,
  // which lets a row pass 0 or -1 with a real array.
  std::function<int32_t(std::vector<double>& data, double* out)> call;
  std::vector<double> data;
  int32_t status;
  // Holds the whole array, so a failing call is also shown to have changed nothing.
  std::vector<double> after;  // data afterwards
  std::vector<double> out;    // minimum and maximum afterwards
};

// GoogleTest finds this by argument type; without it, a failing row would be printed as the raw
// bytes of the struct.
void PrintTo(const VectorCase& c, std::ostream* os) {
  *os << c.name;
}

class VectorPrimitive : public testing::TestWithParam<VectorCase> {};

TEST_P(VectorPrimitive, GivesItsStatusAndBits) {
  // A copy, because the primitives work in place and the parameter is const.
  std::vector<double> data = GetParam().data;
  double out[2] = {Marker, Marker};
  EXPECT_EQ(GetParam().status, GetParam().call(data, out));
  ExpectSameBits(GetParam().after, data);
  ExpectSameBits(GetParam().out, {out[0], out[1]});
}

auto MulConst(double value, int32_t length) {
  return
      [=](std::vector<double>& d, double*) { return VecMulConstInPlace(value, d.data(), length); };
}
auto AddConst(double value, int32_t length) {
  return
      [=](std::vector<double>& d, double*) { return VecAddConstInPlace(value, d.data(), length); };
}
// The lambda keeps its own copy of the factors, since it runs long after this function has
// returned.
auto Mul(std::vector<double> factors, int32_t length) {
  return [=](std::vector<double>& d, double*) {
    return VecMulInPlace(factors.data(), d.data(), length);
  };
}
// Passes one array as both factors and data, so the primitive must read each element before
// overwriting it.
auto Square(int32_t length) {
  return [=](std::vector<double>& d, double*) { return VecMulInPlace(d.data(), d.data(), length); };
}
auto MinMax(int32_t length) {
  return [=](std::vector<double>& d, double* out) {
    return VecMinMax(d.data(), length, &out[0], &out[1]);
  };
}
// Each number puts a null pointer in one argument. Where the count is 0 as well, the call has two
// faults, and the expected -8 shows that the pointer is checked before the count, which alone
// would give -6. In cases 5 and up the other output is valid and must still hold Marker.
auto Null(int which) {
  return [=](std::vector<double>& d, double* out) {
    switch (which) {
      case 0:
        return VecMulConstInPlace(2.0, nullptr, 0);
      case 1:
        return VecAddConstInPlace(2.0, nullptr, 0);
      case 2:
        return VecMulInPlace(nullptr, d.data(), 0);
      case 3:
        return VecMulInPlace(d.data(), nullptr, 1);
      case 4:
        return VecMinMax(nullptr, 0, &out[0], &out[1]);
      case 5:
        return VecMinMax(d.data(), 1, nullptr, &out[1]);
      default:
        return VecMinMax(d.data(), 1, &out[0], nullptr);
    }
  };
}

// The expected outputs of a row that fails or has none. Both vectors must stay above the table,
// which copies them when it is initialized.
const std::vector<double> none = {Marker, Marker};
// Plain multiplication by 0.0 would turn these into 0.0, -0.0, NaN and NaN. The zero rows expect
// four plus zeros, so they prove that the primitive fills instead of multiplying.
const std::vector<double> mixed = {1, -2, Inf, NaN};

// Each row gives name, call, data, status, data afterwards and outputs. The status is 0 on
// success, -6 for a length of zero or less and -8 for a null pointer. AddConstZeroKeepsMinusZero
// needs the primitive to leave the data alone, since -0.0 + 0.0 would be 0.0.
const VectorCase vectorCases[] = {
    {"MulConstEmpty", MulConst(2, 0), {1, 2}, -6, {1, 2}, none},
    {"MulConstNegativeLength", MulConst(2, -1), {1, 2}, -6, {1, 2}, none},
    {"AddConstEmpty", AddConst(2, 0), {1, 2}, -6, {1, 2}, none},
    {"AddConstNegativeLength", AddConst(2, -1), {1, 2}, -6, {1, 2}, none},
    {"MulEmpty", Mul({3, 3}, 0), {1, 2}, -6, {1, 2}, none},
    {"MulNegativeLength", Mul({3, 3}, -1), {1, 2}, -6, {1, 2}, none},
    {"MinMaxEmpty", MinMax(0), {1, 2}, -6, {1, 2}, none},
    {"MinMaxNegativeLength", MinMax(-1), {1, 2}, -6, {1, 2}, none},
    {"MulConstNullBeforeCount", Null(0), {1}, -8, {1}, none},
    {"AddConstNullBeforeCount", Null(1), {1}, -8, {1}, none},
    {"MulNullFactors", Null(2), {1}, -8, {1}, none},
    {"MulNullData", Null(3), {1}, -8, {1}, none},
    {"MinMaxNullData", Null(4), {1}, -8, {1}, none},
    {"MinMaxNullMinimum", Null(5), {1}, -8, {1}, none},
    {"MinMaxNullMaximum", Null(6), {1}, -8, {1}, none},
    {"MulConstZeroFillsEverything", MulConst(0.0, 4), mixed, 0, {0.0, 0.0, 0.0, 0.0}, none},
    {"MulConstMinusZeroFillsPlusZero", MulConst(-0.0, 4), mixed, 0, {0.0, 0.0, 0.0, 0.0}, none},
    {"MulConstOneLeavesBits",
     MulConst(1.0, 4),
     {NaN, -0.0, -Inf, 3},
     0,
     {NaN, -0.0, -Inf, 3},
     none},
    {"MulConstNaNMakesNaN", MulConst(NaN, 3), {1, 0, -1}, 0, {NaN, NaN, NaN}, none},
    {"MulConstScales", MulConst(-2.5, 3), {1, -0.5, 4}, 0, {-2.5, 1.25, -10}, none},
    {"AddConstZeroKeepsMinusZero", AddConst(0.0, 1), {-0.0}, 0, {-0.0}, none},
    {"AddConstMinusZeroKeepsMinusZero", AddConst(-0.0, 1), {-0.0}, 0, {-0.0}, none},
    {"AddConstOffsets", AddConst(0.5, 2), {1, -1}, 0, {1.5, -0.5}, none},
    {"MulByFactors", Mul({2, -1, 0.5}, 3), {3, 4, -8}, 0, {6, -4, -4}, none},
    {"MulSameArraySquares", Square(3), {3, -2, 0.5}, 0, {9, 4, 0.25}, none},
    {"MinMaxRepeated", MinMax(4), {3, -1, 7, -1}, 0, {3, -1, 7, -1}, {-1, 7}},
    {"MinMaxSingle", MinMax(1), {-4.5}, 0, {-4.5}, {-4.5, -4.5}},
    {"MinMaxNaNFirst", MinMax(2), {NaN, 1}, 0, {NaN, 1}, {NaN, NaN}},
    {"MinMaxNaNLater", MinMax(3), {1, NaN, -2}, 0, {1, NaN, -2}, {-2, 1}},
    {"MinMaxPlusZeroFirst", MinMax(2), {0.0, -0.0}, 0, {0.0, -0.0}, {0.0, 0.0}},
    {"MinMaxMinusZeroFirst", MinMax(2), {-0.0, 0.0}, 0, {-0.0, 0.0}, {-0.0, -0.0}},
};

// The row's name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, VectorPrimitive, testing::ValuesIn(vectorCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every primitive against the plain loop, at lengths around vector widths and at element
// offsets that break any alignment the arrays start with.
TEST(VectorPrimitives, MatchAScalarLoopAtEveryLengthAndOffset) {
  std::mt19937 random(12345);
  std::uniform_real_distribution<double> value(-4.0, 4.0);
  for (int32_t length = 1; length <= 67; ++length) {
    // Offsets count doubles, so 0 to 3 cover every 8-byte step within a 32-byte register.
    for (int offset = 0; offset < 4; ++offset) {
      std::vector<double> source(length + offset), factors(length + offset);
      for (double& x : source) x = value(random);
      for (double& x : factors) x = value(random);
      // Zeros of both signs and NaN where the minimum and maximum must follow the
      // sequential rules exactly.
      if (length % 3 == 0) {
        // Even elements alternate in sign: index 0 gets 0.0, index 2 gets -0.0, index 4 gets 0.0
        // again.
        for (int32_t i = 0; i < length; i += 2) source[offset + i] = i % 4 == 0 ? 0.0 : -0.0;
      }
      if (length % 5 == 0) source[offset + length / 2] = NaN;
      // A NaN in front must come out as both minimum and maximum.
      if (length % 7 == 0) source[offset] = NaN;
      if (length % 11 == 0) {
        // With no negative element left, the -0.0 at the very end decides the minimum. At length
        // 11 it is below all the others; at length 33 the zeros set above have become 0.0 and come
        // first, so the result is 0.0.
        for (int32_t i = 0; i < length; ++i) source[offset + i] = std::fabs(source[offset + i]);
        source[offset + length - 1] = -0.0;
      }
      // The plain product below stands for the primitive only while this is not zero, where the
      // primitive fills with zeros even over a NaN. A draw from a continuous range practically
      // never gives that.
      const double constant = value(random);
      // Both expected and data carry on from one primitive to the next, so an error in the
      // multiply also shows in the steps after it.
      std::vector<double> expected(source.begin() + offset, source.end());

      std::vector<double> data = source;
      VecMulConstInPlace(constant, data.data() + offset, length);
      for (double& x : expected) x = x * constant;
      ExpectSameBits(expected, {data.begin() + offset, data.end()});

      VecAddConstInPlace(constant, data.data() + offset, length);
      for (double& x : expected) x = x + constant;
      ExpectSameBits(expected, {data.begin() + offset, data.end()});

      VecMulInPlace(factors.data() + offset, data.data() + offset, length);
      for (int32_t i = 0; i < length; ++i) expected[i] = factors[offset + i] * expected[i];
      ExpectSameBits(expected, {data.begin() + offset, data.end()});

      double minimum = 0, maximum = 0;
      // Reads source, which the in-place calls have not touched, so the placed zeros and NaN are
      // still there.
      EXPECT_EQ(0, VecMinMax(source.data() + offset, length, &minimum, &maximum));
      const auto [lo, hi] = SequentialMinMax(source.data() + offset, length);
      EXPECT_TRUE(SameBits(lo, minimum) && SameBits(hi, maximum))
          << "length " << length << ": expected " << lo << ", " << hi << ", got " << minimum << ", "
          << maximum;
      // Stops at the first bad length and offset, as the rest would mostly repeat the same
      // message.
      if (HasFailure()) return;
    }
  }
}

// Every entry of VecMinMax's dispatch table against the sequential loop: a NaN at every
// position, and arrays drawn from a few values so that ties, zeros of both signs, NaN and
// infinities meet in every lane, in the tail and at every offset.
TEST(VectorPrimitives, EveryMinMaxEntryMatchesTheSequentialLoop) {
  using Entry = int32_t (*)(const double*, int32_t, double*, double*);
  const std::pair<const char*, Entry> entries[] = {
    {"portable", &vector_entries::MinMaxPortable},
#if defined(__SSE2__)
    {"sse2", &vector_entries::MinMaxSse2},
#endif
  };
  const double values[] = {0.0,
                           -0.0,
                           1.0,
                           -1.0,
                           2.0,
                           -2.0,
                           NaN,
                           -NaN,
                           Inf,
                           -Inf,
                           std::numeric_limits<double>::denorm_min()};
  std::mt19937 random(777);
  std::uniform_int_distribution<int> pick(0, std::size(values) - 1);
  std::uniform_real_distribution<double> noise(-1.0, 1.0);
  std::vector<std::vector<double>> arrays;
  // Each length gives one array per NaN position and 200 drawn from the few values, 8103 arrays in
  // all.
  for (int length = 1; length <= 37; ++length) {
    for (int at = 0; at < length; ++at) {
      std::vector<double> a(length);
      for (double& x : a) x = noise(random);
      a[at] = NaN;
      arrays.push_back(a);
    }
    for (int n = 0; n < 200; ++n) {
      std::vector<double> a(length);
      for (double& x : a) x = values[pick(random)];
      arrays.push_back(a);
    }
  }
  for (const auto& [name, entry] : entries) {
    for (const auto& a : arrays) {
      // Offset 1 moves the start by 8 bytes, off any 16-byte boundary. The second condition keeps
      // at least one element, so a one-element array runs only at offset 0.
      for (std::size_t offset = 0; offset < 2 && offset < a.size(); ++offset) {
        const auto length = static_cast<int32_t>(a.size() - offset);
        double minimum = Marker, maximum = Marker;
        ASSERT_EQ(0, entry(a.data() + offset, length, &minimum, &maximum));
        const auto [lo, hi] = SequentialMinMax(a.data() + offset, length);
        ASSERT_TRUE(SameBits(lo, minimum) && SameBits(hi, maximum))
            << name << ", length " << length << ": expected " << lo << ", " << hi << ", got "
            << minimum << ", " << maximum;
      }
    }
    // One variable serves as both outputs, since neither call may write to it. The null call also
    // has a count of 0 and must still answer -8.
    double out = Marker;
    EXPECT_EQ(-8, entry(nullptr, 0, &out, &out)) << name;
    EXPECT_EQ(-6, entry(values, 0, &out, &out)) << name;
    EXPECT_EQ(Marker, out) << name;
  }
}

}  // namespace

// The index follows the processor and the cap in the environment, read at load.
TEST(ProcessorIndex, FollowsTheProcessorAndTheCap) {
  // The process takes the cap from its environment, so one run checks one cap. Only the exact
  // words sse2 and avx2 limit the expected index.
  const char* cap = std::getenv(ProcessorCapVariable);
  const bool capped = cap != nullptr && std::strcmp(cap, "sse2") == 0;
  const bool cappedAtAvx2 = cap != nullptr && std::strcmp(cap, "avx2") == 0;
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  // The compiler's own test of AVX-512 covers the operating system's register state too.
  int32_t expected = ProcessorSse2;
  if (!capped && __builtin_cpu_supports("avx2")) expected = ProcessorAvx2;
  // Builds on the AVX2 result, so a cap at sse2 rules out AVX-512 as well.
  if (expected == ProcessorAvx2 && !cappedAtAvx2 && __builtin_cpu_supports("avx512f"))
    expected = ProcessorAvx512;
  EXPECT_EQ(ProcessorIndex(), expected);
#else
  EXPECT_EQ(ProcessorIndex(), ProcessorPortable);
#endif
}

namespace {

// Every entry of VecMulInPlace's dispatch table gives the loop's products, factors apart
// from the data or the data itself, at every length of its loops and tails, and touches
// nothing beyond.
TEST(VectorPrimitives, EveryMulEntryMatchesTheLoop) {
  using Entry = int32_t (*)(const double*, double*, int32_t);
  std::vector<std::pair<const char*, Entry>> entries = {{"portable", &vector_entries::MulPortable}};
#if defined(__SSE2__)
  // This entry would stop the process with an illegal instruction on a processor without AVX2, so
  // it joins the list only when the index allows it.
  if (ProcessorIndex() >= ProcessorAvx2) entries.push_back({"avx2", &vector_entries::MulAvx2});
#endif
  entries.push_back({"dispatched", &VecMulInPlace});
  std::mt19937 random(5);
  std::uniform_real_distribution<double> value(-4.0, 4.0);
  for (const auto& [name, entry] : entries) {
    for (int32_t length = 1; length <= 21; ++length) {
      // One element more than the length: it holds Marker in both data and expected, so the
      // comparison also covers the place just past the end.
      std::vector<double> factors(length), data(length + 1), expected(length + 1);
      for (double& x : factors) x = value(random);
      for (double& x : data) x = value(random);
      data[length] = Marker;
      expected = data;
      for (int32_t i = 0; i < length; ++i) expected[i] = factors[i] * data[i];
      ASSERT_EQ(0, entry(factors.data(), data.data(), length)) << name;
      ExpectSameBits(expected, data);
      // Data now holds the products of the first call. The squares are worked out before the entry
      // runs, because it overwrites its own input.
      for (int32_t i = 0; i < length; ++i) expected[i] = data[i] * data[i];
      ASSERT_EQ(0, entry(data.data(), data.data(), length)) << name;
      ExpectSameBits(expected, data);
      if (HasFailure()) return;
    }
  }
}

// Every entry of VecCopy's dispatch table copies the bits (NaN payloads, -0.0 included), at
// every length of its loops and tails and at any byte offset, touches nothing beyond, and
// reports a null pointer before a bad count.
TEST(VectorPrimitives, EveryCopyEntryCopiesTheBits) {
  using Entry = int32_t (*)(const void*, void*, int32_t);
  std::vector<std::pair<const char*, Entry>> entries = {
      {"portable", &vector_entries::CopyPortable}};
#if defined(__SSE2__)
  entries.push_back({"sse2", &vector_entries::CopySse2});
  if (ProcessorIndex() >= ProcessorAvx2) entries.push_back({"avx2", &vector_entries::CopyAvx2});
#endif
  entries.push_back({"dispatched", &VecCopy});
  std::mt19937_64 random(99);
  // Sized in bytes with room to spare: 40 doubles at offset 8 end at byte 328 of the source, and
  // the last guard byte in the target is at 329.
  std::vector<unsigned char> source(8 * 48 + 8), target(8 * 48 + 16);
  for (const auto& [name, entry] : entries) {
    for (int32_t length = 1; length <= 40; ++length) {
      // Offsets count bytes here, and the target starts one byte further on than the source, so
      // the two sides are not aligned alike.
      for (const std::size_t offset : {0, 3, 8}) {
        // Random bytes form arbitrary doubles, so a copy that changed some bit patterns would
        // show.
        for (unsigned char& byte : source) byte = static_cast<unsigned char>(random());
        std::fill(target.begin(), target.end(), 0xA5);
        ASSERT_EQ(0, entry(source.data() + offset, target.data() + 1 + offset, length)) << name;
        ASSERT_EQ(0, std::memcmp(source.data() + offset, target.data() + 1 + offset, 8 * length))
            << name << ", length " << length << ", offset " << offset;
        // The bytes just before and just after the copy must keep their fill. With length 2 and
        // offset 3 the copy covers bytes 4 to 19, and the guards are 3 and 20.
        ASSERT_EQ(0xA5, target[offset]) << name;
        ASSERT_EQ(0xA5, target[1 + offset + 8 * length]) << name;
      }
    }
    double value = 1.0, out = Marker;
    EXPECT_EQ(-8, entry(nullptr, &out, 0)) << name;
    EXPECT_EQ(-8, entry(&value, nullptr, 1)) << name;
    EXPECT_EQ(-6, entry(&value, &out, 0)) << name;
    EXPECT_EQ(Marker, out) << name;
  }
}

}  // namespace
