#!/usr/bin/env python3
"""Tables and fitted coefficients of the extended-precision routines.

Writes vm/xprec/xprec_tables.h. Every value is computed with mpmath at high
precision and written as an exact hexadecimal literal (long double values with
their full 64-bit significand). The fits are checked over their bands before
anything is written; a fit that misses its bound stops the script.

Usage: python3 tools/gen/xprec_tables.py [output path]
"""
import os
import sys

import mpmath
from mpmath import mp, mpf

from mp_rounding import hex_literal, round_bits

mp.prec = 400


# ---------------------------------------------------------------- rounding
def to_double(v):
    return round_bits(v, 53) if abs(v) >= mpmath.ldexp(1, -1022) else mpmath.ldexp(mpmath.nint(mpmath.ldexp(v, 1074)), -1074)


def to_ld(v):
    return round_bits(v, 64)


def ld(v):
    return hex_literal(to_ld(v), 64, "L")


def dbl(v):
    r = to_double(v)
    if r != 0 and abs(r) < mpmath.ldexp(1, -1022):
        return hex_literal(r, 53, "")
    return hex_literal(r, 53, "")


def sig_bits(v):
    v = abs(mpf(v))
    if v == 0:
        return 0
    m, e = mpmath.frexp(v)
    n = int(mpmath.ldexp(m, 200))
    while n % 2 == 0:
        n //= 2
    return n.bit_length()


# ---------------------------------------------------------------- tables
def sqrt_seed_table():
    out = []
    for i in range(513):
        w = 1 + mpf(i) / 256 if i <= 256 else 2 + mpf(i - 256) / 128
        out.append(mpmath.nint(2048 / mpmath.sqrt(w)) / 2048)
    return out


def angle_table():
    out = []
    for i in range(513):
        if i <= 128:
            th = mpmath.atan(mpf(i) / 128)
        elif i <= 384:
            th = mpmath.pi / 2 - mpmath.atan(mpf(256 - i) / 128)
        else:
            th = mpmath.pi - mpmath.atan(mpf(512 - i) / 128)
        hi = round_bits(th, 32)
        lo = to_double(th - hi)
        out.append((hi, lo, th))
    return out


def exp_table():
    out = []
    for j in range(-128, 128):
        v = mpmath.power(2, mpf(j) / 256)
        hi = mpmath.nint(mpmath.ldexp(v, 31)) / mpmath.ldexp(1, 31)
        lo = to_double(v - hi)
        out.append((hi, lo, v))
    return out


def log_rcp_table():
    return [round_bits(mpf(512) / (513 + 2 * i), 11) for i in range(256)]


def log_table(rcp, head_bits):
    out = []
    for r in rcp:
        v = -mpmath.log(r)
        hi = round_bits(v, head_bits)
        lo = to_double(v - hi)
        out.append((hi, lo, v))
    return out


def two_over_pi_table():
    # 536 chunks of 31 bits: 16,616 bits of 2/pi, computed with a margin.
    saved = mp.prec
    mp.prec = 17000
    bits = int(mpmath.floor(mpmath.ldexp(2 / mpmath.pi, 31 * 536)))
    mp.prec = saved
    out = [mpf(0)]
    for i in range(1, 537):
        c = (bits >> (31 * (536 - i))) % (1 << 31)
        out.append(mpmath.ldexp(c, 218 - 31 * i))
    return out


def pi64_tables():
    tan_t, negcot_t, tancot_t = [], [], []
    for J in range(-16, 17):
        if J == 0:
            for t in (tan_t, negcot_t, tancot_t):
                t.append((mpf(0), mpf(0), mpf(0)))
            continue
        a = J * mpmath.pi / 64
        for t, v in ((tan_t, mpmath.tan(a)), (negcot_t, -mpmath.cot(a)),
                     (tancot_t, mpmath.tan(a) + mpmath.cot(a))):
            hi = round_bits(v, 24)
            t.append((hi, to_double(v - hi), v))
    return tan_t, negcot_t, tancot_t


# ---------------------------------------------------------------- fits
def fit(target, lo, hi, degrees, fixed, npoints=240, iterations=30):
    """Near-minimax fit of target(s) ~ sum fixed[k] s^k + sum c_k s^k.

    Least squares on Chebyshev nodes, then Lawson reweighting towards the
    minimax solution. Returns the dict of fitted coefficients.
    """
    mp.prec = 256
    nodes = [(lo + hi) / 2 + (hi - lo) / 2 * mpmath.cos(mpmath.pi * (k + mpf(0.5)) / npoints)
             for k in range(npoints)]
    rhs = []
    for s in nodes:
        r = target(s) - sum(c * s ** k for k, c in fixed.items())
        rhs.append(r)
    weights = [mpf(1) / npoints] * npoints
    coef = None
    for _ in range(iterations):
        A = mpmath.matrix(npoints, len(degrees))
        b = mpmath.matrix(npoints, 1)
        for i, s in enumerate(nodes):
            w = mpmath.sqrt(weights[i])
            for j, k in enumerate(degrees):
                A[i, j] = w * s ** k
            b[i] = w * rhs[i]
        x, _ = mpmath.qr_solve(A, b)
        coef = [x[j] for j in range(len(degrees))]
        errs = [abs(rhs[i] - sum(c * s ** k for c, k in zip(coef, degrees))) for i, s in enumerate(nodes)]
        total = sum(weights[i] * errs[i] for i in range(npoints))
        weights = [weights[i] * errs[i] / total for i in range(npoints)]
    mp.prec = 400
    return dict(zip(degrees, coef))


def check_fit(name, target, lo, hi, coeffs, bound):
    """Largest |target - polynomial| over a dense sample of the band, with the
    coefficients as stored, in units of 2^-64."""
    worst = mpf(0)
    n = 2000
    for i in range(n + 1):
        s = lo + (hi - lo) * i / n
        if s == 0:
            continue
        p = sum(c * s ** k for k, c in coeffs.items())
        worst = max(worst, abs(target(s) - p))
    units = float(worst * mpmath.ldexp(1, 64))
    print("  fit %-28s band [%.6g, %.6g]: max error %.4f x 2^-64 (bound %g)" % (name, float(lo), float(hi), units, bound))
    if not units < bound:
        sys.exit("fit %s misses its bound" % name)
    return units


def asin_F(s):
    x = mpmath.sqrt(s)
    return mpmath.asin(x) / x - 1


def atanh_F(s):
    x = mpmath.sqrt(s)
    return mpmath.atanh(x) / x - 1


def asinh_F(s):
    x = mpmath.sqrt(s)
    return mpmath.asinh(x) / x - 1


def acosh_F(t):
    return mpmath.acosh(1 + t) / mpmath.sqrt(2 * t) - 1


def D(text):
    """A decimal given digit by digit, as the 80-bit value nearest to it."""
    return to_ld(mpf(text))


# Each long series is written as an odd part s (c1 + c3 w + c5 w^2 + ...) and
# an even part w (c2 + c4 w + ...), w = s^2; c1 and c2 may carry a short head
# that the routine applies separately (exact products), the tails given below.
# Coefficients given digit by digit are held fixed; the others are fitted.
SERIES = {
    # name: (target, band in s, heads {k: head}, given {k: value}, odd count, even count, bound)
    "asin_set_b": (asin_F, (mpf(0), mpf(1) / 16), {1: mpf("0.1666259765625")},
                   {1: D("4.0690104166666666e-5"), 2: D("0.075"),
                    11: D("0.0067551340542278265"), 12: D("0.0093423489734708465")}, 6, 6, 0.05),
    "asin_set_a": (asin_F, (mpf(1) / 16, mpf(1) / 4), {1: mpf("0.1666259765625"), 2: mpf("0.07501220703125")},
                   {1: D("4.0690104166666666e-5"), 2: D("-1.2207031249998442e-5"),
                    15: D("-0.018281736957632490"), 17: D("-0.053317054107206600"),
                    18: D("0.040780706962100517")}, 9, 9, 0.05),
    "atanh_long": (atanh_F, (mpf(0), mpf(1) / 16), {1: mpf("0.333251953125"), 2: mpf("0.199951171875")},
                   {1: D("8.1380208333333329e-5"), 2: D("4.8828125000002661e-5"),
                    12: D("0.058990244522932619")}, 6, 6, 0.05),
    "asinh_long": (asinh_F, (mpf(0), mpf(1) / 4), {1: mpf("-0.1666259765625"), 2: mpf("0.07501220703125")},
                   {1: D("-4.0690104166666662e-5"), 2: D("-1.2207031250000719e-5"),
                    20: D("1.9263266129821428e-4")}, 10, 10, 0.05),
    # acosh(1 + t) = sqrt(2t) (1 + F(t)): the same layout in t itself.
    "acosh_long": (acosh_F, (mpf(1) / 512, mpf(1) / 4), {1: mpf("-0.083343505859375"), 2: mpf("0.0187530517578125")},
                   {1: D("1.0172526041666670e-5"), 2: D("-3.0517578125004543e-6")}, 7, 7, 0.05),
}


def series_terms(odd, even):
    """Degrees of the odd and even parts, in storage order."""
    return [2 * i + 1 for i in range(odd)], [2 * i + 2 for i in range(even)]


def fits():
    out = {}
    for name, (target, (lo, hi), heads, given, odd, even, bound) in SERIES.items():
        od, ev = series_terms(odd, even)
        fixed = {k: heads.get(k, 0) + v for k, v in given.items()}
        free = [k for k in od + ev if k not in fixed]
        c = fit(target, lo, hi, free, fixed)
        # Stored values: tails and fitted values rounded to 64 bits; the heads
        # are exact and applied apart from them.
        stored = {k: to_ld(c[k]) for k in free}
        stored.update(given)
        full = {k: heads.get(k, 0) + stored[k] for k in od + ev}
        check_fit(name, target, lo, hi, full, bound)
        out[name] = ([stored[k] for k in od], [stored[k] for k in ev])
    return out


# ---------------------------------------------------------------- output
def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.dirname(os.path.dirname(here))
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "vm", "xprec", "xprec_tables.h")
    print("fitting:")
    f = fits()
    L = []
    w = L.append
    w("// Generated by tools/gen/xprec_tables.py; do not edit by hand.")
    w("// Tables and fitted coefficients of the extended-precision routines.")
    w("#pragma once")
    w("")
    w("namespace xprec_detail {")
    w("")

    def array(ctype, name, values, per_line=2):
        w("inline constexpr %s %s[%d] = {" % (ctype, name, len(values)))
        for i in range(0, len(values), per_line):
            w("    " + ", ".join(values[i:i + per_line]) + ",")
        w("};")
        w("")

    w("// Seed of the square root: 2048/sqrt(w) rounded to an integer, over 2048;")
    w("// w = 1 + i/256 for i <= 256, 2 + (i - 256)/128 above.")
    array("double", "sqrt_seed", [dbl(v) for v in sqrt_seed_table()], 4)

    ang = angle_table()
    w("// Angles theta_i of the points (128, i), (256 - i, 128), (-128, 512 - i):")
    w("// hi (32 significant bits), lo the double nearest theta_i - hi.")
    array("double", "angle_table", [x for hi, lo, _ in ang for x in (dbl(hi), dbl(lo))], 2)

    ex = exp_table()
    w("// 2^(j/256) for j = -128 .. 127 (index j + 128): hi a multiple of 2^-31,")
    w("// lo the double nearest the remainder.")
    array("double", "exp_table", [x for hi, lo, _ in ex for x in (dbl(hi), dbl(lo))], 2)

    rcp = log_rcp_table()
    w("// R_i = 512/(513 + 2i) rounded to 11 significant bits.")
    array("float", "log_rcp_table", [hex_literal(r, 24, "f") for r in rcp], 4)

    lt = log_table(rcp, 40)
    w("// -ln R_i: hi with 40 significant bits, lo the double nearest the rest.")
    array("double", "log_table", [x for hi, lo, _ in lt for x in (dbl(hi), dbl(lo))], 2)

    at = log_table(rcp, 21)
    w("// -ln R_i for the inverse hyperbolic sine: remainder first, then a head")
    w("// of 21 significant bits.")
    array("double", "asinh_log_table", [x for hi, lo, _ in at for x in (dbl(lo), dbl(hi))], 2)

    tp = two_over_pi_table()
    w("// Entry i >= 1 is the i-th 31-bit chunk of 2/pi times 2^(218 - 31 i).")
    array("long double", "two_over_pi_table", [ld(v) for v in tp], 2)

    tn, nc, tc = pi64_tables()
    w("// tan(J pi/64), -cot(J pi/64), tan + cot, J = -16 .. 16 (index J + 16):")
    w("// hi with 24 significant bits, lo the double nearest the rest.")
    array("double", "tan_pi64", [x for hi, lo, _ in tn for x in (dbl(hi), dbl(lo))], 2)
    array("double", "negcot_pi64", [x for hi, lo, _ in nc for x in (dbl(hi), dbl(lo))], 2)
    array("double", "tancot_pi64", [x for hi, lo, _ in tc for x in (dbl(hi), dbl(lo))], 2)

    w("// Long series in two parts, s = x^2 (t for acosh), w = s^2: odd part")
    w("// s (c1 + c3 w + ...), even part w (c2 + c4 w + ...). c1 and c2 are the")
    w("// tails left after the short heads the routines apply themselves (c2 of")
    w("// asin_set_b is whole); the trailing ones are fitted over the band.")
    bands = {"asin_set_b": "|x| < 0.25", "asin_set_a": "0.25 <= |x| <= 0.5",
             "atanh_long": "2^-7 <= |x| < 0.25", "asinh_long": "2^-7 <= |x| < 0.5",
             "acosh_long": "2^-9 <= t < 0.25"}
    for name, band in bands.items():
        od, ev = f[name]
        w("// band %s" % band)
        array("long double", name + "_odd", [ld(v) for v in od], 2)
        array("long double", name + "_even", [ld(v) for v in ev], 2)

    w("// Constants rounded to 64 bits.")
    consts = {
        "pi_ld": mpmath.pi, "pio2_ld": mpmath.pi / 2, "pio4_ld": mpmath.pi / 4,
        "three_pio4_ld": 3 * mpmath.pi / 4, "ln2_ld": mpmath.log(2),
        "log10e_ld": 1 / mpmath.log(10), "log10e_pio2_ld": mpmath.pi / 2 / mpmath.log(10),
    }
    for k, v in consts.items():
        w("inline constexpr long double %s = %s;" % (k, ld(v)))
    w("")
    w("}  // namespace xprec_detail")
    with open(path, "w") as fh:
        fh.write("\n".join(L) + "\n")

    # Sample rows that are given digit by digit, for the record.
    print("samples:")
    print("  angle 256", float(ang[256][0]), float(ang[256][1]), "512", float(ang[512][0]), float(ang[512][1]))
    print("  exp j=-128", float(ex[0][0]), float(ex[0][1]), "j=1", float(ex[129][0]), float(ex[129][1]))
    print("  log i=0", float(lt[0][0]), float(lt[0][1]), "i=128", float(lt[128][0]), float(lt[128][1]),
          "i=255", float(lt[255][0]), float(lt[255][1]))
    print("  rcp", float(rcp[0]), float(rcp[128]), float(rcp[255]))
    print("  tan J=1", float(tn[17][0]), float(tn[17][1]), "negcot", float(nc[17][0]), float(nc[17][1]),
          "tancot", float(tc[17][0]), float(tc[17][1]))
    print("  2/pi c1..c3", [int(tp[i] / mpmath.ldexp(1, 218 - 31 * i)) for i in (1, 2, 3)])
    print("wrote", path)


if __name__ == "__main__":
    main()
