#include "ElementaryFunctions.h"

#include <bit>
#include <cmath>
#include <limits>

#include "DoubleDouble.h"
#include "LogExpKernel.h"
#include "TangentKernel.h"

// scripts/elementary-fits.py prints every fitted coefficient, split constant and table
// row below.
//
// Method, common to all five functions (square roots aside): reduce the argument exactly
// (or into a double-double, an unevaluated sum hi + lo of about 106 bits) onto a short
// interval around 0, evaluate a polynomial there for the part that is small next to the
// leading term, and keep the leading terms in double-double until a single final rounding.
// The polynomial part of every kernel is at most about a tenth of the result, so its own
// rounding errors (a few ulps of itself) move the result by a fraction of an ulp; the final
// rounding adds at most half an ulp. The polynomial coefficients are Chebyshev fits made
// with 120-digit arithmetic to the exact functions named at each kernel, then rounded to
// doubles; with the rounding, each stays within 2^-52 of its function's value (relative,
// measured on a dense grid), which the polynomial part's small share makes negligible. The
// logarithm's interval is short enough for its plain series. Near ends of the domains (tan
// near pi/2, cos near pi/2, ln near 1) the reduction keeps the relative accuracy: the
// reduced argument is exact, or a double-double exact to 2^-160.
//
// Every expression is evaluated exactly as written: the project compiles with
// -ffp-contract=off and without -ffast-math, which the error-free transformations of DoubleDouble.h
// (TwoSum, TwoProduct) and the rounding trick in ExpOf depend on.

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Infinity = std::numeric_limits<double>::infinity();

using Double2 = DoubleDouble<double>;  // TwoSum, TwoProduct, Divide: DoubleDouble.h

using tangent_constants::PiOver4Hi;

// sin(d) for |d| <= 0.7854 (pi/4), d = d.hi + d.lo: d + d^3 S(d^2), S(z) = (sin(sqrt z) -
// sqrt z) / z^(3/2), degree 6 (2^-54 of S); d^3 S is at most 0.11 of sin(d).
double SinKernel(Double2 d) {
  constexpr double S[] = {-0x1.5555555555555p-3, 0x1.1111111111110p-7,   -0x1.a01a01a019938p-13,
                          0x1.71de3a5460946p-19, -0x1.ae645412c3273p-26, 0x1.61217f09bcb04p-33,
                          -0x1.ab17d2facc8bdp-41};
  const double z = d.hi * d.hi;
  const double tail = d.hi * (z * Polynomial(S, z)) + (d.lo - d.lo * z * 0.5);
  return d.hi + tail;
}

// cos(d) for |d| <= 0.7854, d = d.hi + d.lo: 1 - d^2/2 + d^4 C(d^2), C(z) = (cos(sqrt z) -
// 1 + z/2) / z^2, degree 5 (2^-54 of C). d^2/2 reaches 0.31 of the result, so it is formed
// exactly (TwoProduct) and subtracted from 1 exactly (TwoSum); d^4 C is at most 0.022.
double CosKernel(Double2 d) {
  constexpr double C[] = {0x1.5555555555555p-5,   -0x1.6c16c16c16967p-10, 0x1.a01a019f4eaf1p-16,
                          -0x1.27e4fa17d8c71p-22, 0x1.1eeb68e7eb073p-29,  -0x1.907da2754caa9p-37};
  const Double2 square = TwoProduct(d.hi, d.hi);
  const Double2 head = TwoSum(1.0, -0.5 * square.hi);
  const double z = square.hi;
  const double tail = head.lo - (0.5 * square.lo + d.hi * d.lo) + (z * z) * Polynomial(C, z);
  return head.hi + tail;
}

// ln x as a double-double, for finite x > 0 (subnormals included): LogExpKernel.h.
Double2 LogOf(double x) {
  return LogOfParts(LogReduce(x));
}

// e^(y.hi + y.lo), for |y.lo| <= ulp(y.hi) (LogExpKernel.h), NaN, overflow and underflow
// included. A result in the subnormal range is rounded twice (e^r to 53 bits, then to the
// subnormal), which stays within 1 ulp of the correctly rounded value.
double ExpOf(Double2 y) {
  if (y.hi != y.hi) return NaN;
  if (y.hi > 709.8) return Infinity;  // e^709.8 > the largest double
  if (y.hi < -745.2) return 0.0;      // below half the smallest subnormal
  const ExpParts<double> e = ExpOfParts(y);
  double value = e.value;
  // Scale by 2^k in steps whose factors are normal doubles; only the last can round.
  int32_t k = static_cast<int32_t>(e.k);
  if (k > 1000) {
    value *= 0x1p1000;
    k -= 1000;
  } else if (k < -1000) {
    value *= 0x1p-1000;
    k += 1000;
  }
  return value * PowerOfTwo(k);
}

}  // namespace

// Three ranges by x, each reduced to |d| <= pi/8 around a point where tan is known exactly:
//   [0, pi/8]:       tan x = tan d,                   d = x;
//   (pi/8, 3pi/8]:   tan x = (1 + tan d)/(1 - tan d), d = x - pi/4;
//   (3pi/8, 5pi/8]:  tan x = -1 / tan d,              d = x - pi/2.
// d is exact to 2^-160 (MinusQuarterPis), tan d a double-double (TanTail), and the
// quotient is rounded once (Divide). Error bound: 0.5 ulp for the rounding plus the
// kernel's 0.28 * 2^-53 relative, which neither (1 + t)/(1 - t) (relative factor
// 2|t|/(1 - t^2) <= 1) nor -1/t amplifies: below 0.8 ulp.
// Near pi/2, where tan x reaches 1.6e16, d carries the 2^-53-relative part of pi/2 that x
// cannot hold.
double Tangent(double x) {
  using tangent_constants::FivePiOver8;
  using tangent_constants::PiOver8;
  using tangent_constants::ThreePiOver8;
  if (x == 0.0) return x;  // keeps the sign of a zero
  const bool negative = x < 0.0;
  const double a = negative ? -x : x;
  if (!(a <= FivePiOver8)) return NaN;
  double value;
  if (a <= PiOver8) {
    value = a + TanTail(Double2{a, 0.0});
  } else {
    // num / den = (A + B t) / (C + D t) with (A, B, C, D) = (1, 1, 1, -1) or (-1, 0, 0, 1).
    const bool nearPole = a > ThreePiOver8;
    const Double2 d = MinusQuarterPis(a, nearPole ? 2.0 : 1.0);
    const Double2 t = FastTwoSum(d.hi, TanTail(d));
    const Double2 num = nearPole ? Double2{-1.0, 0.0} : TwoSum(1.0, t.hi);
    const Double2 den = nearPole ? t : TwoSum(1.0, -t.hi);
    value = nearPole ? Divide(num, den)
                     : Divide(Double2{num.hi, num.lo + t.lo}, Double2{den.hi, den.lo - t.lo});
  }
  return negative ? -value : value;
}

// By |x|: [0, pi/4] cos x directly; (pi/4, 3pi/4] -sin(x - pi/2); (3pi/4, pi] -cos(x - pi),
// each kernel on |d| <= pi/4 with d exact to 2^-160. Below 0.95 ulp: 0.5 for the rounding,
// up to 0.45 from the rounding errors of the sine kernel's tail (0.11 of sin d) near pi/4.
double Cosine(double x) {
  constexpr double ThreePiOver4 = 0x1.2d97c7f3321d2p+1;
  const double a = x < 0.0 ? -x : x;
  if (!(a <= 4.0 * PiOver4Hi)) return NaN;
  if (a <= PiOver4Hi) return CosKernel({a, 0.0});
  if (a <= ThreePiOver4) return -SinKernel(MinusQuarterPis(a, 2.0));
  return -CosKernel(MinusQuarterPis(a, 4.0));
}

// Square and fourth roots by IEEE square roots, which every build computes correctly
// rounded; sqrt(sqrt(q)) carries at most half an ulp from the inner rounding into the outer
// one: below 1 ulp. Other n: e^(ln q / n), the double-double logarithm times 1/n (the
// quotient's remainder exact by TwoProduct) and the exponential: 0.5 ulp for the final
// rounding plus below 2^-55 relative, mostly the exponential's.
double NthRoot(double q, int32_t n) {
  if (n == 1) return q;
  if (n < 1 || !(q >= 0.0)) return NaN;
  if (n == 2) return std::sqrt(q);
  if (n == 4) return std::sqrt(std::sqrt(q));
  if (q == 0.0 || q == Infinity) return q;
  return ExpOf(LogOverN(LogOf(q), n));
}

// e^(dB * ln(10)/20) with the product formed exactly (TwoProduct) against ln(10)/20 as a
// double-double. |dB| > 10^4 is far beyond overflow and underflow (6165 and -6472 dB).
double DecibelsToGain(double db) {
  constexpr double Ln10Over20Hi = 0x1.d791c5f888822p-4;
  constexpr double Ln10Over20Lo = 0x1.abeeabde89357p-58;
  if (db != db) return NaN;
  if (db > 1e4) return Infinity;
  if (db < -1e4) return 0.0;
  const Double2 p = TwoProduct(db, Ln10Over20Hi);
  return ExpOf(FastTwoSum(p.hi, p.lo + db * Ln10Over20Lo));
}

// ln(gain) * 20/ln(10), the product of two double-doubles rounded once: below 0.6 ulp.
double GainToDecibels(double gain) {
  constexpr double TwentyOverLn10Hi = 0x1.15f2ced384f29p+3;
  constexpr double TwentyOverLn10Lo = -0x1.02bea6b55233cp-52;
  if (!(gain >= 0.0)) return NaN;
  if (gain == 0.0) return -Infinity;
  if (gain == Infinity) return Infinity;
  const Double2 ln = LogOf(gain);
  const Double2 p = TwoProduct(ln.hi, TwentyOverLn10Hi);
  return p.hi + (p.lo + (ln.hi * TwentyOverLn10Lo + ln.lo * TwentyOverLn10Hi));
}
