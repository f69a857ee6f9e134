// The module's elementary functions against MPFR: every result within 1 ulp of the
// correctly rounded value, on random arguments over each function's domain and on its
// edges. The largest error is printed for the record.

#include <gtest/gtest.h>
#include <mpfr.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "filter/design/ElementaryFunctions.h"

namespace {

// The nearest double to pi lies slightly below it, so Pi / 2 falls short of the tangent's pole and
// the exact tangent there is still positive and finite, about 1.6e16.
constexpr double Pi = 3.141592653589793;
constexpr double Infinity = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double SmallestSubnormal = 0x1p-1074;

// Working precision of the exact values: far beyond any double's hardest rounding case.
constexpr mpfr_prec_t Precision = 200;

// A double's position on the number line, counted in ulps (both zeros at 0).
int64_t Ordinal(double x) {
  const auto bits = std::bit_cast<int64_t>(x);
  // Doubles are sign and magnitude, so a negative one gets its magnitude bits negated. Neighbours
  // then differ by 1 even across zero: the smallest negative subnormal is -1, both zeros are 0 and
  // the smallest positive one is 1. Infinity comes one after the largest finite double.
  return bits < 0 ? -(bits & 0x7fffffffffffffffll) : bits;
}

struct Exact {
  Exact() { mpfr_init2(value, Precision); }
  ~Exact() { mpfr_clear(value); }
  // The mpfr_t owns heap memory that the destructor clears, so a copy would free it twice.
  Exact(const Exact&) = delete;
  Exact& operator=(const Exact&) = delete;
  mpfr_t value;
};

// Replaces the argument, held exactly in value, by the function's exact value there.
using Reference = std::function<void(mpfr_t value)>;

// Accumulates how far results are from the correctly rounded ones.
class Errors {
 public:
  explicit Errors(std::string name) : name_(std::move(name)) { mpfr_init2(scratch_, Precision); }
  ~Errors() {
    // The summary is printed on destruction, when the test that owns the object leaves its scope.
    // With nothing checked the divisor is 1, which avoids 0 / 0.
    std::printf(
        "%-16s %9zu arguments: %.4f%% correctly rounded, largest error %.3f ulp\n", name_.c_str(),
        count_,
        100.0 * static_cast<double>(roundedCorrectly_) / static_cast<double>(count_ ? count_ : 1),
        largest_);
    mpfr_clear(scratch_);
  }
  Errors(const Errors&) = delete;
  Errors& operator=(const Errors&) = delete;

  // The argument goes into exact_, the reference overwrites it with the function's value, and
  // rounding that once to double gives the value to compare with. Failures are recorded without
  // stopping, so one run reports each bad argument.
  void Check(double argument, double result, const Reference& reference) {
    // This conversion is exact, since a double's 53 significant bits fit well within the working
    // precision.
    mpfr_set_d(exact_.value, argument, MPFR_RNDN);
    reference(exact_.value);
    const double correct = mpfr_get_d(exact_.value, MPFR_RNDN);
    ++count_;
    // Distance in ulps means nothing for these values, so they must match bit for bit, including
    // the sign of a zero; only a NaN may have any payload. They count towards the share rounded
    // correctly but leave largest_ alone.
    if (std::isnan(correct) || std::isinf(correct) || correct == 0.0) {
      if (std::bit_cast<uint64_t>(result) == std::bit_cast<uint64_t>(correct) ||
          (std::isnan(result) && std::isnan(correct))) {
        ++roundedCorrectly_;
      } else {
        ADD_FAILURE() << name_ << "(" << std::hexfloat << argument << ") = " << result
                      << ", correctly rounded " << correct;
      }
      return;
    }
    const int64_t apart = Ordinal(result) - Ordinal(correct);
    if (apart == 0) ++roundedCorrectly_;
    if (apart < -1 || apart > 1) {
      ADD_FAILURE() << name_ << "(" << std::hexfloat << argument << ") = " << result
                    << ", correctly rounded " << correct << ": " << std::dec << apart
                    << " ulps apart";
    }
    // The error against the exact value, in ulps of the correctly rounded result.
    const int exponent = std::max(std::ilogb(correct), -1022);
    mpfr_set_d(scratch_, result, MPFR_RNDN);
    mpfr_sub(scratch_, scratch_, exact_.value, MPFR_RNDN);
    // Scaling by 2^(52 - exponent) turns the difference into ulps. For a correct value in [1, 2)
    // the exponent is 0 and one ulp is 2^-52, hence the factor 2^52. Subnormals all share the
    // spacing 2^-1074, which is why the exponent is held at -1022 or above.
    mpfr_mul_2si(scratch_, scratch_, 52 - exponent, MPFR_RNDN);
    // This can reach about 1.5 without a failure: one ulp allowed from the rounded value, plus up
    // to half an ulp between that and the exact one.
    largest_ = std::max(largest_, std::fabs(mpfr_get_d(scratch_, MPFR_RNDN)));
  }

 private:
  std::string name_;
  Exact exact_;
  mpfr_t scratch_;
  std::size_t count_ = 0;
  std::size_t roundedCorrectly_ = 0;
  double largest_ = 0.0;
};

double Next(double x, int steps) {
  // Steps up stop at Infinity, so going past the largest double repeats Infinity. Zero takes a
  // single step when crossed.
  for (; steps > 0; --steps) x = std::nextafter(x, Infinity);
  for (; steps < 0; ++steps) x = std::nextafter(x, -Infinity);
  return x;
}

// x and its neighbours up to `reach` ulps either side.
void AddAround(std::vector<double>& arguments, double x, int reach = 4) {
  // Both ends are included, so a reach of 4 adds nine arguments, x itself among them.
  for (int step = -reach; step <= reach; ++step) arguments.push_back(Next(x, step));
}

// Uniform in [low, high].
std::vector<double> Uniform(std::mt19937_64& random, std::size_t count, double low, double high) {
  std::uniform_real_distribution<double> distribution(low, high);
  std::vector<double> values(count);
  for (double& v : values) v = distribution(random);
  return values;
}

// Every positive double between low and high equally likely by its bit pattern, so that
// each binade, subnormals included, gets its share.
std::vector<double> AcrossBinades(std::mt19937_64& random, std::size_t count, double low,
                                  double high) {
  // Bit patterns of non-negative doubles sort in the same order as their values, so an integer
  // range covers exactly the doubles from low to high, both included. A negative bound would break
  // this, as its sign bit makes the pattern larger than any positive one.
  std::uniform_int_distribution<uint64_t> distribution(std::bit_cast<uint64_t>(low),
                                                       std::bit_cast<uint64_t>(high));
  std::vector<double> values(count);
  for (double& v : values) v = std::bit_cast<double>(distribution(random));
  return values;
}

void Append(std::vector<double>& to, const std::vector<double>& values) {
  to.insert(to.end(), values.begin(), values.end());
}

TEST(Tangent, WithinOneUlpOnTheDesignsArguments) {
  // A fixed seed repeats the same arguments on every run with the same standard library, so a
  // failure can be reproduced.
  std::mt19937_64 random(1);
  std::vector<double> arguments = Uniform(random, 1500000, 0.0, Pi / 2);
  Append(arguments, AcrossBinades(random, 300000, SmallestSubnormal, Pi / 2));
  Append(arguments, Uniform(random, 100000, -Pi / 2, 0.0));
  // The design's own arguments, cutoff * pi / rate, for cutoffs below half the rate.
  for (int32_t rate : {1, 2, 8000, 22050, 44100, 48000, 96000, 192000, 384000, 2147483647}) {
    for (double cutoff : Uniform(random, 20000, 0.0, rate * 0.5)) {
      arguments.push_back(cutoff * Pi / rate);
    }
    // The highest cutoff below half the rate gives an argument right next to Pi / 2, where the
    // tangent is steepest.
    arguments.push_back(std::nextafter(rate * 0.5, 0.0) * Pi / rate);
    // The lowest rates are left out here: at rate 2, half the rate is 1, and a cutoff of 10 would
    // lie beyond it.
    if (10.0 < rate * 0.5) arguments.push_back(10.0 * Pi / rate);
  }
  // The neighbours of Pi / 2 straddle the pole: the next double up is already past it, and the
  // exact tangent jumps to a large negative value.
  for (double edge : {Pi / 8, Pi / 4, 3 * Pi / 8, Pi / 2}) AddAround(arguments, edge);
  // Only steps downwards are taken, because beyond its domain Tangent is expected to give NaN,
  // which would not match the finite reference.
  for (int step = 0; step <= 8; ++step)
    arguments.push_back(Next(0x1.f6a7a2955385ep+0, -step));  // to 5pi/8
  AddAround(arguments, 0.0);
  for (double tiny : {SmallestSubnormal, 0x1p-1022, 0x1p-1023, 0x1p-30, 1e-8}) {
    AddAround(arguments, tiny, 2);
  }
  Errors errors("Tangent");
  for (double x : arguments) {
    errors.Check(x, Tangent(x), [](mpfr_t value) { mpfr_tan(value, value, MPFR_RNDN); });
  }
}

TEST(Cosine, WithinOneUlpOnThePoleAnglesAndOverZeroToPi) {
  std::mt19937_64 random(2);
  std::vector<double> arguments;
  // The pole angles exactly as the design forms them.
  for (int32_t n = 1; n <= 5; ++n) {
    for (int32_t i = 0; i < n; ++i) {
      // These angles all lie between pi/2 and pi, where the cosine is negative. For n = 2 they are
      // 5pi/8 and 7pi/8.
      arguments.push_back(static_cast<double>((2 * (i + 1) + 2 * n) - 1) * Pi /
                          static_cast<double>(4 * n));
    }
  }
  Append(arguments, Uniform(random, 600000, 0.0, Pi));
  Append(arguments, Uniform(random, 50000, -Pi, 0.0));
  Append(arguments, AcrossBinades(random, 50000, SmallestSubnormal, 1.0));
  // Near Pi / 2 the cosine is tiny, about 6e-17, so any error in reducing the argument shows up as
  // many ulps.
  for (double edge : {0.0, Pi / 4, Pi / 2, 3 * Pi / 4}) AddAround(arguments, edge);
  for (int step = 0; step <= 8; ++step) arguments.push_back(Next(Pi, -step));  // to pi
  Errors errors("Cosine");
  for (double x : arguments) {
    errors.Check(x, Cosine(x), [](mpfr_t value) { mpfr_cos(value, value, MPFR_RNDN); });
  }
}

TEST(NthRoot, WithinOneUlpForEveryPositiveQAndSectionCount) {
  std::mt19937_64 random(3);
  for (int32_t n = 2; n <= 5; ++n) {
    std::vector<double> arguments = Uniform(random, 250000, 1.0, 20.0);  // Q within its limits
    Append(arguments, Uniform(random, 50000, 0.0, 1.0));
    Append(arguments,
           AcrossBinades(random, 150000, SmallestSubnormal, std::numeric_limits<double>::max()));
    // Around 2^-1022 the neighbours cross from normal into subnormal numbers, and above the
    // largest double they are Infinity, whose root must be Infinity.
    for (double edge : {1.0, 20.0, 0x1p-1022, std::numeric_limits<double>::max()}) {
      AddAround(arguments, edge);
    }
    Errors errors("NthRoot n=" + std::to_string(n));
    for (double q : arguments) {
      errors.Check(q, NthRoot(q, n), [n](mpfr_t value) {
        mpfr_rootn_ui(value, value, static_cast<unsigned long>(n), MPFR_RNDN);
      });
    }
  }
}

TEST(NthRoot, PerfectPowersAreExactAndOneIsTheIdentity) {
  for (int32_t n = 2; n <= 5; ++n) {
    for (int k = 1; k <= 1000; ++k) {
      const double power = std::pow(static_cast<double>(k), n);  // exact below 2^53
      if (power > 0x1p53) break;
      // One ulp is not good enough here: the root is a whole number, and it must come out exactly.
      EXPECT_EQ(static_cast<double>(k), NthRoot(power, n)) << k << "^" << n;
    }
  }
  std::mt19937_64 random(4);
  for (double q : AcrossBinades(random, 1000, SmallestSubnormal, Infinity)) {
    EXPECT_EQ(std::bit_cast<uint64_t>(q), std::bit_cast<uint64_t>(NthRoot(q, 1)));
  }
}

TEST(DecibelsToGain, WithinOneUlpOverTheGainRangeAndToOverflowAndUnderflow) {
  std::mt19937_64 random(5);
  std::vector<double> arguments = Uniform(random, 600000, -48.0, 48.0);
  Append(arguments, Uniform(random, 300000, -6500.0, 6200.0));
  // The ends lie outside the range of double: 10^-330 must round to +0 and 10^310 to Infinity.
  for (int k = -330; k <= 310; ++k) arguments.push_back(20.0 * k);  // powers of ten
  // The last three sit near the limits of the result: 6165.3 dB is about 10^308.265, just over the
  // largest double, -6153 dB is close to the smallest normal number and -6466 dB to the smallest
  // subnormal.
  for (double edge : {0.0, -48.0, 48.0, 6165.3, -6153.0, -6466.0}) AddAround(arguments, edge);
  Errors errors("DecibelsToGain");
  for (double db : arguments) {
    errors.Check(db, DecibelsToGain(db), [](mpfr_t value) {
      // The division is done at the working precision, because rounding db / 20 to a double first
      // would spoil the reference: near 6000 dB that alone can shift the result by hundreds of
      // ulps.
      mpfr_div_ui(value, value, 20, MPFR_RNDN);
      mpfr_exp10(value, value, MPFR_RNDN);
    });
  }
  // 10^22 is the largest power of ten that a double holds exactly, so up to there exact equality
  // can be asked for.
  for (int k = 0; k <= 22; ++k) {
    EXPECT_EQ(std::pow(10.0, k), DecibelsToGain(20.0 * k)) << "10^" << k;
  }
}

TEST(GainToDecibels, WithinOneUlpForEveryPositiveGain) {
  std::mt19937_64 random(6);
  std::vector<double> arguments =
      AcrossBinades(random, 600000, SmallestSubnormal, std::numeric_limits<double>::max());
  Append(arguments, Uniform(random, 300000, 0.0039, 251.2));  // within -48 to +48 dB
  // At a gain of 1 the logarithm passes through zero, so a small absolute error becomes a large
  // one in ulps. One ulp above 1 the exact answer is only about 1.9e-15 dB.
  AddAround(arguments, 1.0, 2000);
  double tenth = 1.0;
  // Repeated division drifts slightly from the true 10^-k, which does not matter, since the
  // reference is computed from the very argument passed.
  for (int k = 0; k <= 300; ++k, tenth /= 10.0) AddAround(arguments, tenth, 2);
  Errors errors("GainToDecibels");
  for (double gain : arguments) {
    errors.Check(gain, GainToDecibels(gain), [](mpfr_t value) {
      mpfr_log10(value, value, MPFR_RNDN);
      mpfr_mul_ui(value, value, 20, MPFR_RNDN);
    });
  }
  for (int k = 0; k <= 22; ++k) {
    EXPECT_EQ(20.0 * k, GainToDecibels(std::pow(10.0, k))) << "10^" << k;
  }
}

struct Special {
  const char* what;
  double argument;
  double expected;
};

// Comparing bits tells -0 from +0, which == would not; NaN is tested apart because its payload is
// left open.
void ExpectSame(double expected, double actual, const char* what) {
  if (std::isnan(expected)) {
    EXPECT_TRUE(std::isnan(actual)) << what << ": " << actual;
  } else {
    EXPECT_EQ(std::bit_cast<uint64_t>(expected), std::bit_cast<uint64_t>(actual))
        << what << ": " << actual;
  }
}

// Expected values are written out because the reference cannot supply them all: the tangent of 2
// and the cosine of 4 are finite, yet the functions answer NaN outside their domain.
TEST(ElementaryFunctions, SpecialArgumentsAndArgumentsOutsideTheDomain) {
  const Special tangents[] = {
      {"+0", 0.0, 0.0},  {"-0", -0.0, -0.0},          {"past 5pi/8", 2.0, NaN},
      {"-2", -2.0, NaN}, {"infinity", Infinity, NaN}, {"NaN", NaN, NaN}};
  for (const Special& s : tangents) ExpectSame(s.expected, Tangent(s.argument), s.what);
  const Special cosines[] = {{"0", 0.0, 1.0}, {"4", 4.0, NaN}, {"NaN", NaN, NaN}};
  for (const Special& s : cosines) ExpectSame(s.expected, Cosine(s.argument), s.what);
  const Special roots[] = {{"0", 0.0, 0.0},
                           {"infinity", Infinity, Infinity},
                           {"-1", -1.0, NaN},
                           {"NaN", NaN, NaN},
                           {"1", 1.0, 1.0}};
  for (const Special& s : roots) {
    for (int32_t n = 2; n <= 5; ++n) ExpectSame(s.expected, NthRoot(s.argument, n), s.what);
  }
  // A root of order 0 has no value, so even a positive argument must give NaN.
  ExpectSame(NaN, NthRoot(4.0, 0), "n = 0");
  const Special gains[] = {
      {"0 dB", 0.0, 1.0}, {"infinity", Infinity, Infinity}, {"-infinity", -Infinity, 0.0},
      {"NaN", NaN, NaN},  {"1e6 dB", 1e6, Infinity},        {"-1e6 dB", -1e6, 0.0}};
  for (const Special& s : gains) ExpectSame(s.expected, DecibelsToGain(s.argument), s.what);
  const Special levels[] = {{"1", 1.0, 0.0},         {"0", 0.0, -Infinity},
                            {"-0", -0.0, -Infinity}, {"infinity", Infinity, Infinity},
                            {"negative", -2.0, NaN}, {"NaN", NaN, NaN}};
  for (const Special& s : levels) ExpectSame(s.expected, GainToDecibels(s.argument), s.what);
}

}  // namespace
