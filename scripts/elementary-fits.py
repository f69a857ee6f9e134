#!/usr/bin/env python3
"""Prints the polynomial coefficients and split constants of
PlugIn/Synth/Brimvale-XF/filter/design/ElementaryFunctions.cpp (the tangent's in TangentKernel.h
beside it, the logarithm's and exponential's in LogExpKernel.h): Chebyshev fits, in 120-digit
arithmetic, to the exact functions each kernel approximates, rounded to doubles (lowest
degree first), with each fit's largest relative error after the rounding; the table of
the logarithm's reduction.

Not run by the build or the tests; needs python3-mpmath.
"""
import mpmath as mp

mp.mp.dps = 120


def tan_tail(z):  # (tan d - d) / d^3, z = d^2
    d = mp.sqrt(z)
    return (mp.tan(d) - d) / d**3


def sin_tail(z):  # (sin d - d) / d^3
    d = mp.sqrt(z)
    return (mp.sin(d) - d) / d**3


def cos_tail(z):  # (cos d - 1 + z/2) / z^2
    return (mp.cos(mp.sqrt(z)) - 1 + z / 2) / z**2


def exp_tail(r):  # (e^r - 1 - r - r^2/2) / r^3
    return (mp.exp(r) - 1 - r - r * r / 2) / r**3


FITS = [  # name, function, interval, number of coefficients
    ("R (tan)", tan_tail, (mp.mpf("1e-40"), mp.mpf("0.3928") ** 2), 9),
    ("S (sin)", sin_tail, (mp.mpf("1e-40"), mp.mpf("0.7854") ** 2), 7),
    ("C (cos)", cos_tail, (mp.mpf("1e-40"), mp.mpf("0.7854") ** 2), 6),
    ("E (exp)", exp_tail, (-mp.mpf("0.3466"), mp.mpf("0.3466")), 10),
]


def split(value, parts, first_bits=None):
    """value as a sum of doubles, the first optionally cut to first_bits bits."""
    out, rest = [], mp.mpf(value)
    for i in range(parts):
        if i == 0 and first_bits:
            scale = mp.mpf(2) ** (first_bits - 1 - mp.floor(mp.log(abs(rest), 2)))
            head = float(mp.floor(rest * scale) / scale)
        else:
            head = float(rest)
        out.append(head)
        rest -= head
    return out


def log_reductions():
    """The rows of LogReductions: c = k/256 and -ln c as two doubles, for the 128
    intervals of significands, halved from interval 53 on; c = 1 beside 1."""
    rows = []
    for j in range(128):
        low, high = 1 + mp.mpf(j) / 128, 1 + mp.mpf(j + 1) / 128
        if j >= 53:
            low, high = low / 2, high / 2
        k = 256 if j in (0, 127) else int(mp.nint(512 / (low + high)))
        minus_ln = -mp.log(mp.mpf(k) / 256)
        hi = float(minus_ln)
        lo = float(minus_ln - hi)
        rows.append(f"{{{k}.0 / 256, {hi.hex() if hi else '0.0'}, {lo.hex() if lo else '0.0'}}},")
    return rows


def main():
    for name, function, (low, high), count in FITS:
        poly = mp.chebyfit(function, [low, high], count)
        coefficients = [float(c) for c in reversed(poly)]
        rounded = [mp.mpf(c) for c in reversed(coefficients)]
        worst = max(abs(mp.polyval(rounded, x) / function(x) - 1)
                    for x in mp.linspace(low + (high - low) / 4000, high, 2000))
        print(f"{name}: relative error 2^{float(mp.log(worst, 2)):.1f}")
        print("  {" + ", ".join(c.hex() for c in coefficients) + "}")
    print("LogReductions:")
    for row in log_reductions():
        print("  " + row)
    print("pi/4:", [c.hex() for c in split(mp.pi / 4, 3)])
    print("ln 2 (32-bit head):", [c.hex() for c in split(mp.log(2), 2, first_bits=32)])
    print("ln(10)/20:", [c.hex() for c in split(mp.log(10) / 20, 2)])
    print("20/ln(10):", [c.hex() for c in split(20 / mp.log(10), 2)])


if __name__ == "__main__":
    main()
