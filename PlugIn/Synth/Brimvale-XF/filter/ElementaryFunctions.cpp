#include "ElementaryFunctions.h"

#include <bit>
#include <cmath>
#include <limits>

// scripts/elementary-fits.py prints every coefficient and split constant below.
//
// Method, common to all five functions (square roots aside): reduce the argument exactly
// (or into a double-double, an unevaluated sum hi + lo of about 106 bits) onto a short
// interval around 0, evaluate a polynomial there for the part that is small next to the
// leading term, and keep the leading terms in double-double until a single final rounding.
// The polynomial part of every kernel is at most about a tenth of the result, so its own rounding
// errors (a few ulps of itself) move the result by a fraction of an ulp; the final rounding
// adds at most half an ulp. The polynomial coefficients are Chebyshev fits made with
// 120-digit arithmetic to the exact functions named at each kernel, then rounded to
// doubles; with the rounding, each stays within 2^-50 of its function's value (relative,
// measured on a dense grid), which the polynomial part's small share makes negligible.
// Near ends of the domains (tan near pi/2, cos near pi/2, ln near 1) the reduction keeps
// the relative accuracy: the reduced argument is exact, or a double-double exact to 2^-160.
//
// Every expression is evaluated exactly as written: the project compiles with
// -ffp-contract=off and without -ffast-math, which the error-free transformations below
// (TwoSum, TwoProduct) and the rounding trick in ExpOf depend on.

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Infinity = std::numeric_limits<double>::infinity();

struct Double2 {
  double hi;
  double lo;
};

// a + b = s.hi + s.lo exactly, for any a and b (Knuth).
Double2 TwoSum(double a, double b) {
  const double s = a + b;
  const double bPart = s - a;
  const double aPart = s - bPart;
  return {s, (a - aPart) + (b - bPart)};
}

// a + b exactly, provided |a| >= |b| or a == 0 (Dekker).
Double2 FastTwoSum(double a, double b) {
  const double s = a + b;
  return {s, b - (s - a)};
}

// a * b = p.hi + p.lo exactly (Dekker, with Veltkamp's split into 26-bit halves whose
// products are exact), for |a|, |b| below 2^995 and a product far from underflow.
Double2 TwoProduct(double a, double b) {
  constexpr double Splitter = 134217729.0;  // 2^27 + 1
  const double ta = Splitter * a;
  const double aHi = ta - (ta - a);
  const double aLo = a - aHi;
  const double tb = Splitter * b;
  const double bHi = tb - (tb - b);
  const double bLo = b - bHi;
  const double p = a * b;
  return {p, ((aHi * bHi - p) + aHi * bLo + aLo * bHi) + aLo * bLo};
}

// (n.hi + n.lo) / (d.hi + d.lo), rounded once at the end: the first quotient q is within
// 2 ulps, its remainder n - q*d is computed exactly (TwoProduct; n.hi - p.hi is exact by
// Sterbenz's lemma as p.hi is within a factor 2 of n.hi), and the correction r/d is added.
double Divide(Double2 n, Double2 d) {
  const double inverse = 1.0 / d.hi;
  const double q = n.hi * inverse;
  const Double2 p = TwoProduct(q, d.hi);
  const double r = ((n.hi - p.hi) - p.lo) + n.lo - q * d.lo;
  return q + r * inverse;
}

// c[0] + c[1] x + ... + c[N-1] x^(N-1) by Estrin's scheme: neighbouring coefficients paired
// with x, the pairs paired with x^2, and so on. The same polynomial as Horner's rule in a
// chain of about 2 log2(N) dependent operations instead of 2N; the loops unroll fully.
template <std::size_t N>
double Polynomial(const double (&c)[N], double x) {
  if constexpr (N == 1) {
    return c[0];
  } else {
    double pairs[(N + 1) / 2];
    for (std::size_t i = 0; i + 1 < N; i += 2) pairs[i / 2] = c[i] + x * c[i + 1];
    if constexpr (N % 2 == 1) pairs[N / 2] = c[N - 1];
    return Polynomial(pairs, x * x);
  }
}

// pi/4 as the sum of three doubles; k * pi/4 for k = 1, 2, 4 scales each part exactly.
constexpr double PiOver4Hi = 0x1.921fb54442d18p-1;
constexpr double PiOver4Mid = 0x1.1a62633145c07p-55;
constexpr double PiOver4Lo = -0x1.f1976b7ed8fbcp-111;

// x - k * pi/4 as a double-double, for x within [k/2, 2k] * pi/4 (k = 1, 2, 4), so that
// x - k * PiOver4Hi is exact by Sterbenz's lemma; the parts left out are below 2^-160.
Double2 MinusQuarterPis(double x, double k) {
  const Double2 d = TwoSum(x - k * PiOver4Hi, -(k * PiOver4Mid));
  return {d.hi, d.lo - k * PiOver4Lo};
}

// tan(d) - d.hi for |d| <= 0.3928 (pi/8 and a margin), d = d.hi + d.lo: the part beside
// d.hi, at most 0.055 of tan(d), so that d.hi + TanTail(d) is tan(d) with a relative error
// below 0.3 * 2^-53 (a few roundings of the tail). tan(d) = d + d^3 R(d^2), R(z) = (tan(sqrt z) -
// sqrt z) / z^(3/2) fitted on [0, 0.3928^2] by a polynomial of degree 8 (relative error 2^-52.3 of
// R); d.lo enters through tan' = 1 + tan^2 ~ 1 + z.
double TanTail(Double2 d) {
  constexpr double R[] = {0x1.5555555555556p-2,  0x1.11111111109d9p-3,  0x1.ba1ba1bb53003p-5,
                          0x1.664f47e17ebc4p-6,  0x1.226e5f1b9cceep-7,  0x1.d6c7b84bcb7d9p-9,
                          0x1.7ea979efd02c4p-10, 0x1.288ef5fc86fedp-11, 0x1.4e82be6ff6b7ep-12};
  const double z = d.hi * d.hi;
  const double r = Polynomial(R, z);
  return d.hi * (z * r) + (d.lo + d.lo * z);
}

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

// ln 2 with its first part cut to 32 bits, so that k * Ln2Hi is exact for |k| < 2^21.
constexpr double Ln2Hi = 0x1.62e42fee00000p-1;
constexpr double Ln2Lo = 0x1.a39ef35793c76p-33;

// ln x as a double-double, for finite x > 0 (subnormals included), with an error below
// 2^-57 |ln m| + 2^-75 (the roundings of the series' tail; the part of ln 2 left out). x = 2^e m
// with m in [sqrt(1/2), sqrt(2)]; ln m = 2 atanh(s) = 2s + s^3 W(s^2), s = (m - 1) / (m + 1) in
// [-0.1716, 0.1716], W(u) = (2 atanh(sqrt u) - 2 sqrt u) / u^(3/2) of degree 6 on [0, 0.1716^2]
// (2^-50.9 of W). m - 1 is exact, m + 1 and the quotient are double-doubles; s^3 W is at most 0.01
// of ln m.
Double2 LogOf(double x) {
  constexpr double W[] = {0x1.5555555555558p-1, 0x1.99999999952d9p-2, 0x1.2492492df24c9p-2,
                          0x1.c71c62e434baap-3, 0x1.7462b50978d9ap-3, 0x1.39fe54273fda1p-3,
                          0x1.2b58e1fea16c6p-3};
  constexpr double SqrtTwo = 0x1.6a09e667f3bcdp+0;
  int32_t e = 0;
  if (x < 0x1p-1022) {  // subnormal: scale into the normal range
    x *= 0x1p54;
    e = -54;
  }
  const uint64_t bits = std::bit_cast<uint64_t>(x);
  e += static_cast<int32_t>(bits >> 52) - 1023;
  double m = std::bit_cast<double>((bits & 0x000fffffffffffffull) | 0x3ff0000000000000ull);
  if (m > SqrtTwo) {
    m *= 0.5;
    ++e;
  }
  const double f = m - 1.0;
  const Double2 g = TwoSum(m, 1.0);
  // s = f / g with one division: sHi within 2 ulps, its remainder exact (TwoProduct).
  const double inverse = 1.0 / g.hi;
  const double sHi = f * inverse;
  const Double2 p = TwoProduct(sHi, g.hi);
  const double sLo = (((f - p.hi) - p.lo) - sHi * g.lo) * inverse;
  const double u = sHi * sHi;
  // 2 s^3 W's derivative by s brings in sLo's share 2 u sLo of the cubic term.
  const double tail = 2.0 * sLo + (sHi * (u * Polynomial(W, u)) + 2.0 * u * sLo);
  const Double2 lnM = FastTwoSum(2.0 * sHi, tail);
  const double ed = static_cast<double>(e);
  const Double2 head = TwoSum(ed * Ln2Hi, lnM.hi);
  return FastTwoSum(head.hi, head.lo + (lnM.lo + ed * Ln2Lo));
}

// 2^k as a double, for -1022 <= k <= 1023.
double PowerOfTwo(int32_t k) {
  return std::bit_cast<double>(static_cast<uint64_t>(k + 1023) << 52);
}

// e^(y.hi + y.lo), for |y.lo| <= ulp(y.hi), with a relative error below 2^-55 before its
// final rounding. y = k ln 2 + r with k the integer nearest y / ln 2 and |r| <= 0.3466:
// y.hi - k Ln2Hi is exact (k Ln2Hi has at most 43 bits, Sterbenz's lemma for the
// difference). e^r = 1 + r + r^2/2 + r^3 E(r), E(r) = (e^r - 1 - r - r^2/2) / r^3 of degree
// 9 on [-0.3466, 0.3466] (2^-52.8 of E); r^2/2 + r^3 E is at most 0.07 of e^r. A result in
// the subnormal range is rounded twice (e^r to 53 bits, then to the subnormal), which stays
// within 1 ulp of the correctly rounded value.
double ExpOf(Double2 y) {
  constexpr double E[] = {0x1.5555555555556p-3,  0x1.5555555555555p-5,  0x1.11111111109b4p-7,
                          0x1.6c16c16c167e1p-10, 0x1.a01a01a7c3d59p-13, 0x1.a01a01a47adc4p-16,
                          0x1.71de0daf7a6ccp-19, 0x1.27e4e1f5246c7p-22, 0x1.af38a71a18cb9p-26,
                          0x1.1f66de051eb02p-29};
  constexpr double InvLn2 = 0x1.71547652b82fep+0;
  // Adding and removing 1.5 * 2^52 rounds to the nearest integer in the default rounding
  // mode, for magnitudes below 2^51.
  constexpr double RoundingShift = 0x1.8p52;
  if (y.hi != y.hi) return NaN;
  if (y.hi > 709.8) return Infinity;  // e^709.8 > the largest double
  if (y.hi < -745.2) return 0.0;      // below half the smallest subnormal
  const double kd = (y.hi * InvLn2 + RoundingShift) - RoundingShift;
  const Double2 r = TwoSum(y.hi - kd * Ln2Hi, y.lo - kd * Ln2Lo);
  const double z = r.hi * r.hi;
  const double tail = r.lo + r.lo * r.hi + (0.5 * z + (z * r.hi) * Polynomial(E, r.hi));
  const Double2 head = TwoSum(1.0, r.hi);
  double value = head.hi + (head.lo + tail);  // e^r, in [0.70, 1.42]
  // Scale by 2^k in steps whose factors are normal doubles; only the last can round.
  int32_t k = static_cast<int32_t>(kd);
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
  constexpr double PiOver8 = 0x1.921fb54442d18p-2;
  constexpr double ThreePiOver8 = 0x1.2d97c7f3321d2p+0;
  constexpr double FivePiOver8 = 0x1.f6a7a2955385ep+0;
  if (x == 0.0) return x;  // keeps the sign of a zero
  const bool negative = x < 0.0;
  const double a = negative ? -x : x;
  if (!(a <= FivePiOver8)) return NaN;
  double value;
  if (a <= PiOver8) {
    value = a + TanTail({a, 0.0});
  } else {
    // num / den = (A + B t) / (C + D t) with (A, B, C, D) = (1, 1, 1, -1) or (-1, 0, 0, 1).
    const bool nearPole = a > ThreePiOver8;
    const Double2 d = MinusQuarterPis(a, nearPole ? 2.0 : 1.0);
    const Double2 t = FastTwoSum(d.hi, TanTail(d));
    const Double2 num = nearPole ? Double2{-1.0, 0.0} : TwoSum(1.0, t.hi);
    const Double2 den = nearPole ? t : TwoSum(1.0, -t.hi);
    value = nearPole ? Divide(num, den) : Divide({num.hi, num.lo + t.lo}, {den.hi, den.lo - t.lo});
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
  // 1/n rounded; the quotient's remainder is exact, so only lo carries its rounding.
  constexpr double Reciprocals[] = {0.0, 1.0, 1.0 / 2.0, 1.0 / 3.0, 1.0 / 4.0, 1.0 / 5.0};
  const double nd = static_cast<double>(n);
  const double reciprocal = n <= 5 ? Reciprocals[n] : 1.0 / nd;
  const Double2 ln = LogOf(q);
  const double hi = ln.hi * reciprocal;
  const Double2 p = TwoProduct(hi, nd);
  const double lo = (((ln.hi - p.hi) - p.lo) + ln.lo) * reciprocal;
  return ExpOf({hi, lo});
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
