#pragma once

// The logarithm and exponential behind NthRoot, DecibelsToGain and GainToDecibels, with their
// constants, shared by the scalar functions (ElementaryFunctions.cpp) and the lane form of
// the n-th root (RootLanes.h): the same expressions on the same numbers, for a double or a
// vector of doubles (DoubleDouble.h). The logarithm's reduction of its argument works on
// the bits of one double; a lane form runs it lane by lane and the rest in vectors.
// scripts/elementary-fits.py prints the constants.

#include <bit>
#include <cstdint>

#include "DoubleDouble.h"

namespace log_exp_constants {

// ln 2 with its first part cut to 32 bits, so that k * Ln2Hi is exact for |k| < 2^21.
inline constexpr double Ln2Hi = 0x1.62e42fee00000p-1;
inline constexpr double Ln2Lo = 0x1.a39ef35793c76p-33;

// The reciprocals c of the 128 intervals of ln's reduction, with 9 significant bits so that
// m c is exact in two products, and -ln c as a double-double. Interval j holds the
// significands 1 + j/128 to 1 + (j + 1)/128; from j = 53 on (past sqrt 2) they are halved,
// with the exponent raised by 1, so that ln m lies in [-0.35, 0.35]. c is the nearest
// multiple of 1/256 to 1 / (the interval's middle), and exactly 1 for the two intervals
// beside 1 (j = 0, 127), where ln x is small and must come from ln(1 + r) alone.
struct LogReduction {
  double c;
  double minusLnHi;
  double minusLnLo;
};
inline constexpr LogReduction LogReductions[128] = {
    {256.0 / 256, 0.0, 0.0},
    {253.0 / 256, 0x1.82448a388a2aap-7, 0x1.04b16137f09a0p-62},
    {251.0 / 256, 0x1.432a925980cc1p-6, -0x1.8cdaf39004192p-60},
    {249.0 / 256, 0x1.c63d2ec14aaf2p-6, -0x1.ce030a686bd86p-60},
    {247.0 / 256, 0x1.252f32f8d183fp-5, -0x1.947f792615916p-59},
    {245.0 / 256, 0x1.67c94f2d4bb58p-5, 0x1.0413e6505e603p-59},
    {244.0 / 256, 0x1.894aa149fb343p-5, 0x1.a8be97660a23dp-60},
    {242.0 / 256, 0x1.ccb73cdddb2ccp-5, -0x1.e48fb0500efd4p-59},
    {240.0 / 256, 0x1.08598b59e3a07p-4, -0x1.dd7009902bf32p-58},
    {238.0 / 256, 0x1.2aa04a44717a5p-4, -0x1.d15d38d2fa3f7p-58},
    {237.0 / 256, 0x1.3bdf5a7d1ee64p-4, 0x1.7a976d3b5b45fp-59},
    {235.0 / 256, 0x1.5e95a4d9791cbp-4, 0x1.f38745c5c450ap-58},
    {233.0 / 256, 0x1.8197e2f40e3f0p-4, 0x1.b9f2dffbeed43p-60},
    {232.0 / 256, 0x1.9335e5d594989p-4, -0x1.478a85704ccb7p-58},
    {230.0 / 256, 0x1.b6ac88dad5b1cp-4, -0x1.0057eed1ca59fp-59},
    {228.0 / 256, 0x1.da727638446a2p-4, 0x1.401fa71733019p-58},
    {227.0 / 256, 0x1.ec739830a1120p-4, -0x1.a2bf991780d3fp-59},
    {225.0 / 256, 0x1.08598b59e3a07p-3, -0x1.dd7009902bf32p-57},
    {224.0 / 256, 0x1.1178e8227e47cp-3, -0x1.0e63a5f01c691p-58},
    {222.0 / 256, 0x1.23d712a49c202p-3, -0x1.6e38161051d69p-57},
    {221.0 / 256, 0x1.2d1610c86813ap-3, -0x1.499a3f25af95fp-58},
    {219.0 / 256, 0x1.3fb45a59928ccp-3, -0x1.d87e6a354d056p-57},
    {218.0 / 256, 0x1.4913d8333b561p-3, -0x1.0d5604930f135p-58},
    {216.0 / 256, 0x1.5bf406b543db2p-3, -0x1.1f5b44c0df7e7p-61},
    {215.0 / 256, 0x1.6574ebe8c133ap-3, -0x1.d34f0f4621bedp-60},
    {213.0 / 256, 0x1.7898d85444c73p-3, 0x1.ef8f6ebcfb201p-58},
    {212.0 / 256, 0x1.823c16551a3c2p-3, -0x1.1232ce70be781p-57},
    {211.0 / 256, 0x1.8beafeb38fe8cp-3, 0x1.55aa8b6997a40p-58},
    {209.0 / 256, 0x1.9f6c407089664p-3, 0x1.35a19605e67efp-59},
    {208.0 / 256, 0x1.a93ed3c8ad9e3p-3, 0x1.bcafa9de97203p-57},
    {207.0 / 256, 0x1.b31d8575bce3dp-3, -0x1.6353ab386a94dp-57},
    {205.0 / 256, 0x1.c6ffbc6f00f71p-3, -0x1.8e58b2c57a4a5p-57},
    {204.0 / 256, 0x1.d1037f2655e7bp-3, 0x1.60629242471a2p-57},
    {203.0 / 256, 0x1.db13db0d48940p-3, 0x1.aa11d49f96cb9p-58},
    {202.0 / 256, 0x1.e530effe71012p-3, 0x1.2276041f43042p-59},
    {200.0 / 256, 0x1.f991c6cb3b379p-3, 0x1.f665066f980a2p-57},
    {199.0 / 256, 0x1.01eae5626c691p-2, -0x1.18290bd2932e2p-59},
    {198.0 / 256, 0x1.07138604d5862p-2, 0x1.cdb16ed4e9138p-56},
    {197.0 / 256, 0x1.0c42d676162e3p-2, 0x1.162c79d5d11eep-58},
    {196.0 / 256, 0x1.1178e8227e47cp-2, -0x1.0e63a5f01c691p-57},
    {194.0 / 256, 0x1.1bf99635a6b95p-2, -0x1.12aeb84249223p-57},
    {193.0 / 256, 0x1.214456d0eb8d4p-2, 0x1.f7ae91aeba60ap-57},
    {192.0 / 256, 0x1.269621134db92p-2, 0x1.e0efadd9db02bp-56},
    {191.0 / 256, 0x1.2bef07cdc9354p-2, -0x1.82dad7fd86088p-56},
    {190.0 / 256, 0x1.314f1e1d35ce4p-2, -0x1.3d69909e5c3dcp-56},
    {189.0 / 256, 0x1.36b6776be1117p-2, -0x1.324f0e883858ep-58},
    {188.0 / 256, 0x1.3c25277333184p-2, -0x1.2ad27e50a8ec6p-56},
    {187.0 / 256, 0x1.419b423d5e8c7p-2, 0x1.0dbb243827392p-57},
    {186.0 / 256, 0x1.4718dc271c41bp-2, 0x1.8fb4c14c56eefp-60},
    {185.0 / 256, 0x1.4c9e09e172c3cp-2, -0x1.123615b147a5dp-58},
    {184.0 / 256, 0x1.522ae0738a3d8p-2, -0x1.8f7e9b38a6979p-57},
    {183.0 / 256, 0x1.57bf753c8d1fbp-2, -0x1.0908d15f88b63p-57},
    {182.0 / 256, 0x1.5d5bddf595f30p-2, -0x1.6541148cbb8a2p-56},
    {361.0 / 256, -0x1.5ff3070a793d4p-2, 0x1.bc60efafc6f6ep-57},
    {359.0 / 256, -0x1.5a42ab0f4cfe2p-2, 0x1.8ebcb7dee9a3dp-56},
    {357.0 / 256, -0x1.548a2c3add263p-2, 0x1.819cf7e308ddbp-57},
    {355.0 / 256, -0x1.4ec973260026ap-2, 0x1.42a87d977dc5ep-56},
    {353.0 / 256, -0x1.49006804009d1p-2, 0x1.9ffc341f177dcp-57},
    {351.0 / 256, -0x1.432ef2a04e814p-2, 0x1.29931715ac903p-56},
    {350.0 / 256, -0x1.404308686a7e4p-2, 0x1.0bcfb6082ce6dp-56},
    {348.0 / 256, -0x1.3a64c556945eap-2, 0x1.c68651945f97cp-57},
    {346.0 / 256, -0x1.347dd9a987d55p-2, 0x1.4dd4c580919f8p-57},
    {344.0 / 256, -0x1.2e8e2bae11d31p-2, 0x1.8f4cdb95ebdf9p-56},
    {342.0 / 256, -0x1.2895a13de86a3p-2, -0x1.7ad24c13f040ep-56},
    {340.0 / 256, -0x1.22941fbcf7966p-2, 0x1.76f5eb09628afp-56},
    {339.0 / 256, -0x1.1f8ff9e48a2f3p-2, 0x1.c9fdf9a0c4b07p-56},
    {337.0 / 256, -0x1.1980d2dd4236fp-2, -0x1.9d3d1b0e4d147p-56},
    {335.0 / 256, -0x1.136870293a8b0p-2, -0x1.7b66298edd24ap-56},
    {334.0 / 256, -0x1.1058bf9ae4ad5p-2, -0x1.89fa0ab4cb31dp-58},
    {332.0 / 256, -0x1.0a324e27390e3p-2, -0x1.7dcfde8061c03p-56},
    {330.0 / 256, -0x1.0402594b4d041p-2, 0x1.28ec217a5022dp-57},
    {329.0 / 256, -0x1.00e6c45ad501dp-2, 0x1.cb9568ff6feadp-57},
    {327.0 / 256, -0x1.f550a564b7b37p-3, -0x1.c5f6dfd018c37p-61},
    {325.0 / 256, -0x1.e8c0252aa5a60p-3, 0x1.6e03a39bfc89bp-59},
    {324.0 / 256, -0x1.e27076e2af2e6p-3, 0x1.61578001e0162p-59},
    {322.0 / 256, -0x1.d5c216b4fbb91p-3, -0x1.6e443597e4d40p-57},
    {320.0 / 256, -0x1.c8ff7c79a9a22p-3, 0x1.4f689f8434012p-57},
    {319.0 / 256, -0x1.c2968558c18c1p-3, 0x1.73dee38a3fb6bp-57},
    {317.0 / 256, -0x1.b5b519e8fb5a4p-3, -0x1.ba27fdc19e1a0p-57},
    {316.0 / 256, -0x1.af3c94e80bff3p-3, 0x1.398cff3641985p-58},
    {314.0 / 256, -0x1.a23bc1fe2b563p-3, -0x1.93711b07a998cp-59},
    {313.0 / 256, -0x1.9bb362e7dfb83p-3, -0x1.575e31f003e0cp-57},
    {311.0 / 256, -0x1.8e928de886d41p-3, 0x1.569d851a56770p-57},
    {310.0 / 256, -0x1.87fa06520c911p-3, 0x1.bf7fdbfa08d9ap-57},
    {308.0 / 256, -0x1.7ab890210d909p-3, -0x1.be36b2d6a0608p-59},
    {307.0 / 256, -0x1.740f8f54037a5p-3, 0x1.b264062a84cdbp-58},
    {306.0 / 256, -0x1.6d60fe719d21dp-3, 0x1.caae268ecd179p-57},
    {304.0 / 256, -0x1.5ff3070a793d4p-3, 0x1.bc60efafc6f6ep-58},
    {303.0 / 256, -0x1.59338d9982086p-3, 0x1.65d22aa8ad7cfp-58},
    {301.0 / 256, -0x1.4ba36f39a55e5p-3, -0x1.68981bcc36756p-57},
    {300.0 / 256, -0x1.44d2b6ccb7d1ep-3, -0x1.9f4f6543e1f88p-57},
    {299.0 / 256, -0x1.3dfc2b0ecc62ap-3, 0x1.ab3a8e7d81017p-58},
    {297.0 / 256, -0x1.303d718e47fd3p-3, 0x1.6b9c7d96091fap-63},
    {296.0 / 256, -0x1.29552f81ff523p-3, -0x1.301771c407dbfp-57},
    {295.0 / 256, -0x1.2266f190a5acbp-3, -0x1.f547bf1809e88p-57},
    {293.0 / 256, -0x1.14785846742acp-3, -0x1.a28813e3a7f07p-57},
    {292.0 / 256, -0x1.0d77e7cd08e59p-3, -0x1.9a5dc5e9030acp-57},
    {291.0 / 256, -0x1.0671512ca596ep-3, -0x1.50c647eb86499p-58},
    {289.0 / 256, -0x1.f0a30c01162a6p-4, -0x1.85f325c5bbacdp-58},
    {288.0 / 256, -0x1.e27076e2af2e6p-4, 0x1.61578001e0162p-60},
    {287.0 / 256, -0x1.d4313d66cb35dp-4, -0x1.790dd951d90fap-58},
    {286.0 / 256, -0x1.c5e548f5bc743p-4, -0x1.5d617ef8161b1p-60},
    {284.0 / 256, -0x1.a926d3a4ad563p-4, -0x1.942f48aa70ea9p-58},
    {283.0 / 256, -0x1.9ab42462033adp-4, 0x1.2099e1c184e8ep-59},
    {282.0 / 256, -0x1.8c345d6319b21p-4, 0x1.4a697ab3424a9p-61},
    {281.0 / 256, -0x1.7da766d7b12cdp-4, 0x1.eeedfcdd94131p-58},
    {279.0 / 256, -0x1.60658a93750c4p-4, 0x1.388458ec21b6ap-58},
    {278.0 / 256, -0x1.51b073f06183fp-4, -0x1.a49e39a1a8be4p-58},
    {277.0 / 256, -0x1.42edcbea646f0p-4, -0x1.ddd4f935996c9p-59},
    {276.0 / 256, -0x1.341d7961bd1d1p-4, 0x1.b599f227becbbp-58},
    {275.0 / 256, -0x1.253f62f0a1417p-4, 0x1.c125963fc4cfdp-62},
    {274.0 / 256, -0x1.16536eea37ae1p-4, 0x1.79da3e8c22cdap-60},
    {272.0 / 256, -0x1.f0a30c01162a6p-5, -0x1.85f325c5bbacdp-59},
    {271.0 / 256, -0x1.d276b8adb0b52p-5, -0x1.1e3c53257fd47p-61},
    {270.0 / 256, -0x1.b42dd711971bfp-5, 0x1.eb9759c130499p-60},
    {269.0 / 256, -0x1.95c830ec8e3ebp-5, -0x1.f5a0e80520bf2p-59},
    {268.0 / 256, -0x1.77458f632dcfcp-5, -0x1.18d3ca87b9296p-59},
    {267.0 / 256, -0x1.58a5bafc8e4d5p-5, 0x1.ce55c2b4e2b72p-59},
    {266.0 / 256, -0x1.39e87b9febd60p-5, 0x1.5bfa937f551bbp-59},
    {265.0 / 256, -0x1.1b0d98923d980p-5, 0x1.e9ae889bac481p-60},
    {264.0 / 256, -0x1.f829b0e783300p-6, -0x1.33e3f04f1ef23p-60},
    {263.0 / 256, -0x1.b9fc027af9198p-6, 0x1.0ae69229dc868p-64},
    {262.0 / 256, -0x1.7b91b07d5b11bp-6, 0x1.5b602ace3a510p-60},
    {261.0 / 256, -0x1.3cea44346a575p-6, 0x1.0cb5a902b3a1cp-62},
    {260.0 / 256, -0x1.fc0a8b0fc03e4p-7, 0x1.83092c59642a1p-62},
    {259.0 / 256, -0x1.7dc475f810a77p-7, 0x1.16d7687d3df21p-62},
    {258.0 / 256, -0x1.fe02a6b106789p-8, 0x1.e44b7e3711ebfp-67},
    {256.0 / 256, 0.0, 0.0},
};

// ln(1 + r) = r - r^2/2 + r^3 P(r): the series' next six terms.
inline constexpr double LogSeries[] = {1.0 / 3, -1.0 / 4, 1.0 / 5, -1.0 / 6, 1.0 / 7, -1.0 / 8};

// E(r) = (e^r - 1 - r - r^2/2) / r^3, degree 9 on [-0.3466, 0.3466] (2^-52.8 of E).
inline constexpr double ExpTail[] = {
    0x1.5555555555556p-3,  0x1.5555555555555p-5,  0x1.11111111109b4p-7,  0x1.6c16c16c167e1p-10,
    0x1.a01a01a7c3d59p-13, 0x1.a01a01a47adc4p-16, 0x1.71de0daf7a6ccp-19, 0x1.27e4e1f5246c7p-22,
    0x1.af38a71a18cb9p-26, 0x1.1f66de051eb02p-29};

inline constexpr double InvLn2 = 0x1.71547652b82fep+0;

// Adding and removing 1.5 * 2^52 rounds to the nearest integer in the default rounding mode,
// for magnitudes below 2^51.
inline constexpr double RoundingShift = 0x1.8p52;

}  // namespace log_exp_constants

namespace {

// x = 2^e m as the logarithm takes it: m split into mHi (its upper 44 bits) and mLo, so that
// m c is exact in two products, with the reduction's c and -ln c, and e as a double.
template <typename T>
struct LogParts {
  T mHi, mLo, c, e, minusLnHi, minusLnLo;
};

// The reduction of a finite x > 0 (subnormals included): m in [sqrt(1/2), sqrt(2)], from
// interval j of the significand (halved from j = 53 on, with e raised by 1).
inline LogParts<double> LogReduce(double x) {
  using namespace log_exp_constants;
  int32_t e = 0;
  if (x < 0x1p-1022) {  // subnormal: scale into the normal range
    x *= 0x1p54;
    e = -54;
  }
  const uint64_t bits = std::bit_cast<uint64_t>(x);
  e += static_cast<int32_t>(bits >> 52) - 1023;
  const auto j = static_cast<int32_t>((bits >> 45) & 127);
  double m = std::bit_cast<double>((bits & 0x000fffffffffffffull) | 0x3ff0000000000000ull);
  if (j >= 53) {
    m *= 0.5;
    ++e;
  }
  const LogReduction& reduction = LogReductions[j];
  // m c exactly: m's upper 44 bits times c's 9 are exact, and so are its lower 9 times c.
  const double mHi = std::bit_cast<double>(std::bit_cast<uint64_t>(m) & ~uint64_t{0x1ff});
  return {
      mHi, m - mHi, reduction.c, static_cast<double>(e), reduction.minusLnHi, reduction.minusLnLo};
}

// ln x as a double-double from x's reduction, with an error below 2^-60 |ln x| + 2^-75.
// ln x = e ln 2 - ln c + ln(1 + r), r = m c - 1 exact in two parts (|r| <= 2^-7), ln(1 + r)
// = r - r^2/2 + r^3 P(r) (the rest of the series is below 2^-59 of ln(1 + r)).
template <typename T>
[[gnu::always_inline]] inline DoubleDouble<T> LogOfParts(const LogParts<T>& x) {
  using namespace log_exp_constants;
  const DoubleDouble<T> r = TwoSum(x.mHi * x.c - 1.0, x.mLo * x.c);  // first part exact
  const T tail = r.lo - (0.5 * (r.hi * r.hi) + r.hi * r.lo) +
                 (r.hi * r.hi * r.hi) * Polynomial(LogSeries, r.hi);
  const DoubleDouble<T> ln1p = FastTwoSum(r.hi, tail);
  const DoubleDouble<T> head = TwoSum(x.e * Ln2Hi, x.minusLnHi);
  const DoubleDouble<T> sum = TwoSum(head.hi, ln1p.hi);
  return FastTwoSum(sum.hi, sum.lo + (head.lo + ((x.minusLnLo + x.e * Ln2Lo) + ln1p.lo)));
}

// e^(y.hi + y.lo) before its scaling: e^r in [0.70, 1.42], and the k of y = k ln 2 + r as a
// double, for |y.lo| <= ulp(y.hi) and y.hi within [-745.2, 709.8]. k is the integer nearest
// y / ln 2 and |r| <= 0.3466: y.hi - k Ln2Hi is exact (k Ln2Hi has at most 43 bits,
// Sterbenz's lemma for the difference). e^r = 1 + r + r^2/2 + r^3 E(r); r^2/2 + r^3 E is at
// most 0.07 of e^r, and e^r's relative error is below 2^-55 before its rounding.
template <typename T>
struct ExpParts {
  T value, k;
};

template <typename T>
[[gnu::always_inline]] inline ExpParts<T> ExpOfParts(DoubleDouble<T> y) {
  using namespace log_exp_constants;
  const T kd = (y.hi * InvLn2 + RoundingShift) - RoundingShift;
  const DoubleDouble<T> r = TwoSum(y.hi - kd * Ln2Hi, y.lo - kd * Ln2Lo);
  const T z = r.hi * r.hi;
  const T tail = r.lo + r.lo * r.hi + (0.5 * z + (z * r.hi) * Polynomial(ExpTail, r.hi));
  const DoubleDouble<T> head = TwoSum(Splat<T>(1.0), r.hi);
  return {head.hi + (head.lo + tail), kd};
}

// 2^k as a double, for -1022 <= k <= 1023.
inline double PowerOfTwo(int32_t k) {
  return std::bit_cast<double>(static_cast<uint64_t>(k + 1023) << 52);
}

// 1/n rounded, for n >= 1.
inline double RootReciprocal(int32_t n) {
  constexpr double Reciprocals[] = {0.0, 1.0, 1.0 / 2.0, 1.0 / 3.0, 1.0 / 4.0, 1.0 / 5.0};
  return n <= 5 ? Reciprocals[n] : 1.0 / static_cast<double>(n);
}

// ln q / n as a double-double from ln q: the quotient's remainder is exact, so only its low
// part carries the rounding of 1/n.
template <typename T>
[[gnu::always_inline]] inline DoubleDouble<T> LogOverN(DoubleDouble<T> ln, int32_t n) {
  const double reciprocal = RootReciprocal(n);
  const T hi = ln.hi * reciprocal;
  const DoubleDouble<T> p = TwoProduct(hi, Splat<T>(static_cast<double>(n)));
  return {hi, (((ln.hi - p.hi) - p.lo) + ln.lo) * reciprocal};
}

}  // namespace
