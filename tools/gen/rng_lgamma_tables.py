#!/usr/bin/env python3
"""Coefficients of the log-gamma routine of the statistical routines.

Writes stats/rng/routines_lgamma_tables.h. Every value is computed with mpmath
at high precision and written as an exact hexadecimal literal: long double
values with their full 64-bit significand, doubles with 53 bits.

- P1, P2, P3 (around 1, the minimum of Gamma and 2), degree 17 in t: the
  leading coefficients are the given extended values; the double ones are
  fitted to ln Gamma with those held fixed.
- P4 on [2.25, 4): ln Gamma(x) = K (x - 2) prod_j (x^2 + b_j x + c_j), and
  P5_k on [2^(k+2), 2^(k+3)), k = 0 .. 6: ln Gamma = K_k prod_j (t^2 + b t + c)
  in t = (x - 2^(k+2)) 2^-(k+2); eleven quadratic factors each, from the roots
  of a fitted polynomial of degree 22.
- S(z) ~ ln(sin(pi z)/(pi z)) for |z| <= 1/2, a polynomial of degree 14 in
  z^2 with the given leading coefficients.
- The windows around the zeros of ln|Gamma| between -15 and -2: c_0 and c_1
  are the Taylor coefficients at the window's double centre (so that the
  relative error stays small next to the zero), the others are fitted.

Each fit is a least-squares fit at Chebyshev nodes (near-minimax), reweighted
towards minimax where leading coefficients are held.
Every polynomial is then checked over a dense sample of its interval, with
the coefficients as stored, against ln |Gamma|; a miss stops the script.

Usage: python3 tools/gen/rng_lgamma_tables.py [output path]
"""
import os
import sys

import mpmath
from mpmath import mp, mpf

from mp_rounding import hex_literal, round_bits

mp.prec = 320


def ext(v):
    return round_bits(v, 64)


def dbl(v):
    return round_bits(v, 53)


def L(v):
    return hex_literal(ext(v), 64, "L")


def D(v):
    return hex_literal(dbl(v), 53, "")


def lngamma(x):
    x = mpf(x)
    return mpmath.log(abs(mpmath.gamma(x)))


def cheb_nodes(lo, hi, count):
    return [(lo + hi) / 2 + (hi - lo) / 2 * mpmath.cos(mpmath.pi * (2 * k + 1) / (2 * count)) for k in range(count)]


def interpolate(g, lo, hi, count):
    """Coefficients p_0 .. p_{count-1} of the polynomial (in the variable
    itself) fitted to g by least squares at 2 count Chebyshev nodes of
    [lo, hi] (an even number of nodes: none falls on the midpoint, where the
    remainders of fit_tail are 0/0)."""
    nodes = cheb_nodes(lo, hi, 2 * count)
    # Columns in s / scale, so that tiny intervals stay well scaled.
    scale = max(abs(lo), abs(hi))
    A = mpmath.matrix(2 * count, count)
    b = mpmath.matrix(2 * count, 1)
    for i, s in enumerate(nodes):
        p = mpf(1)
        for j in range(count):
            A[i, j] = p
            p *= s / scale
        b[i] = g(s)
    x, _ = mpmath.qr_solve(A, b)
    return [x[j] / scale ** j for j in range(count)]


def fit_tail(f, lo, hi, fixed, first_free, last):
    """Coefficients first_free .. last interpolating (f - sum(fixed)) / s^first_free,
    for fixed coefficients (a dict degree -> value) that agree with the Taylor
    series of f at 0 exactly, so that the quotient is smooth."""
    def g(s):
        r = f(s) - sum(c * s ** k for k, c in fixed.items())
        return r / s ** first_free
    return interpolate(g, lo, hi, last - first_free + 1)


def fit_relative(f, lo, hi, fixed, degrees, floor=mpf(0), iterations=12):
    """Coefficients of the given degrees minimising the relative error of
    sum(fixed) + sum c_k s^k against f (relative to max(|f|, floor)): weighted
    least squares at Chebyshev nodes, reweighted towards minimax (Lawson).
    Held coefficients need not match the Taylor series of f."""
    count = 3 * len(degrees)
    nodes = cheb_nodes(lo, hi, count)
    rhs, scale = [], []
    for s in nodes:
        value = f(s)
        rhs.append(value - sum(c * s ** k for k, c in fixed.items()))
        scale.append(max(abs(value), floor))
    weights = [mpf(1) / count] * count
    coef = None
    for _ in range(iterations):
        A = mpmath.matrix(count, len(degrees))
        b = mpmath.matrix(count, 1)
        for i, s in enumerate(nodes):
            w = mpmath.sqrt(weights[i]) / scale[i]
            for j, k in enumerate(degrees):
                A[i, j] = w * s ** k
            b[i] = w * rhs[i]
        x, _ = mpmath.qr_solve(A, b)
        coef = [x[j] for j in range(len(degrees))]
        errs = [abs(rhs[i] - sum(c * s ** k for c, k in zip(coef, degrees))) / scale[i] for i, s in enumerate(nodes)]
        total = sum(weights[i] * errs[i] for i in range(count))
        weights = [weights[i] * errs[i] / total for i in range(count)]
    return coef


def check(name, f, lo, hi, evaluate, bound, relative_to=None, samples=1500):
    """Largest |f - evaluate| over the sample, in units of 2^-64 of
    max(|f|, relative_to)."""
    worst = mpf(0)
    for i in range(samples + 1):
        s = lo + (hi - lo) * i / samples
        exact = f(s)
        if exact == 0:
            continue
        scale = abs(exact) if relative_to is None else max(abs(exact), relative_to)
        worst = max(worst, abs(evaluate(s) - exact) / scale)
    units = float(worst * mpmath.ldexp(1, 64))
    print("  %-12s [%.17g, %.17g]: max error %.3g x 2^-64 (bound %g)" % (name, float(lo), float(hi), units, bound))
    if not units < bound:
        sys.exit("fit %s misses its bound" % name)


# ---------------------------------------------------------------- P1, P2, P3
X_M = ext(mpf("1.4616321449683623568"))

GIVEN = {
    "p1": {1: "-0.57721566490153286072", 2: "0.82246703342411320672", 3: "-0.40068563438653097839",
           4: "0.27058080842780137229", 5: "-0.20738555102906119019"},
    "p2": {0: "-0.12148629053584960809", 1: "1.5020545501373213030e-17", 2: "0.48383612272381057854",
           3: "-0.14758772299453071321", 4: "0.064624940238912309228", 5: "-0.032788541088470407042"},
    "p3": {1: "0.42278433509846713938", 2: "0.32246703342411321821", 3: "-0.067352301053198095078",
           4: "0.020580808427784558347", 5: "-0.0073855510286740067018"},
}
CENTRES = {"p1": mpf(1), "p2": X_M, "p3": mpf(2)}
BANDS = {"p1": (mpf("0.875"), mpf("1.25")), "p2": (mpf("1.25"), mpf("1.75")), "p3": (mpf("1.75"), mpf("2.25"))}


def taylor_pieces():
    out = {}
    for name in ("p1", "p2", "p3"):
        centre = CENTRES[name]
        lo, hi = BANDS[name]
        fixed = {k: ext(mpf(v)) for k, v in GIVEN[name].items()}
        free = fit_relative(lambda t: lngamma(centre + t), lo - centre, hi - centre, fixed, list(range(6, 18)))
        coeffs = dict(fixed)
        for i, c in enumerate(free):
            coeffs[6 + i] = dbl(c)
        full = [coeffs.get(k, mpf(0)) for k in range(18)]
        check(name, lambda x: lngamma(x), lo, hi, lambda x: sum(c * (x - centre) ** k for k, c in enumerate(full)), 12)
        out[name] = full
    return out


# ---------------------------------------------------------------- P4, P5
def quadratic_factors(poly):
    """poly: coefficients p_0 .. p_22 (degree 22). Returns (K, [(b, c)] * 11)
    with poly = K prod (t^2 + b t + c)."""
    degree = len(poly) - 1
    lead = poly[-1]
    with mpmath.workprec(mp.prec + 200):
        roots = mpmath.polyroots([c / lead for c in reversed(poly)], maxsteps=400, extraprec=600)
    complex_roots = [r for r in roots if abs(mpmath.im(r)) > mpf(10) ** -60]
    real_roots = sorted(mpmath.re(r) for r in roots if abs(mpmath.im(r)) <= mpf(10) ** -60)
    upper = sorted((r for r in complex_roots if mpmath.im(r) > 0), key=lambda r: mpmath.re(r))
    factors = [(-2 * mpmath.re(r), abs(r) ** 2) for r in upper]
    assert len(real_roots) % 2 == 0
    for i in range(0, len(real_roots), 2):
        r1, r2 = real_roots[i], real_roots[i + 1]
        factors.append((-(r1 + r2), r1 * r2))
    assert 2 * len(factors) == degree
    return lead, factors


def product_pieces():
    out = []
    # P4: ln Gamma(x) = (x - 2) Q(x), Q of degree 22 in x.
    lo, hi = mpf("2.25"), mpf(4)
    q = interpolate(lambda x: lngamma(x) / (x - 2), lo, hi, 23)
    K, factors = quadratic_factors(q)
    K = ext(K)
    factors = [(ext(b), ext(c)) for b, c in factors]

    def p4(x):
        p = K * (x - 2)
        for b, c in factors:
            p *= x * x + b * x + c
        return p
    check("p4", lngamma, lo, hi, p4, 16)
    out.append((K, factors))
    for k in range(7):
        base = mpf(2) ** (k + 2)
        poly = interpolate(lambda t: lngamma(base * (1 + t)), mpf(0), mpf(1), 23)
        K, factors = quadratic_factors(poly)
        K = ext(K)
        factors = [(ext(b), ext(c)) for b, c in factors]

        def p5(x, K=K, factors=factors, base=base):
            t = (x - base) / base
            p = K
            for b, c in factors:
                p *= t * t + b * t + c
            return p
        check("p5_%d" % k, lngamma, base, 2 * base, p5, 16)
        out.append((K, factors))
    return out


# ---------------------------------------------------------------- S
S_GIVEN = {1: "-1.6449340668482264234", 2: "-0.54116161685558921145", 3: "-0.33911435398968130627",
           4: "-0.25101933956537099166", 5: "-0.20019888802038857330", 6: "-0.16670852602324012141"}


def reflection_series():
    def g(w):
        z = mpmath.sqrt(w)
        return mpmath.log(mpmath.sin(mpmath.pi * z) / (mpmath.pi * z))
    fixed = {k: ext(mpf(v)) for k, v in S_GIVEN.items()}
    # Absolute error: S is a small correction to results of magnitude 30 and more.
    free = fit_relative(g, mpf(0), mpf(1) / 4, fixed, list(range(7, 15)), floor=mpf(1))
    coeffs = dict(fixed)
    for i, c in enumerate(free):
        coeffs[7 + i] = dbl(c)
    full = [coeffs[k] for k in range(1, 15)]
    check("s", lambda z: g(z * z), mpf("1e-6"), mpf(1) / 2,
          lambda z: sum(c * (z * z) ** (k + 1) for k, c in enumerate(full)), 80, relative_to=mpf(1))
    return full


# ---------------------------------------------------------------- windows
WINDOWS = [
    ("-2.7476826467274127", "0.041", "-2.4570247382208006", "0.05"),
    ("-3.955294284858598", "0.006", "-3.14358088834998", "0.02"),
    ("-4.991544640560048", "0.00125", "-4.039361839740537", "0.005"),
    ("-5.998607480080875", "0.0002", "-5.0082181683225935", "0.001"),
    ("-6.999801507890638", "2.75e-5", "-6.001385294453155", "0.0002"),
    ("-7.999975197095821", "3e-6", "-7.000198333407325", "2.75e-5"),
    ("-8.999997244250977", "4e-7", "-8.000024800270682", "3.5e-6"),
    ("-9.99999972442663", "3e-8", "-9.000002755714823", "3.75e-7"),
    ("-10.99999997494789", "3.5e-9", "-10.000000275573013", "3.7e-8"),
    ("-11.999999997912324", "2.25e-10", "-11.000000025052106", "3.5e-9"),
    ("-12.99999999983941", "2e-11", "-12.000000002087676", "2.75e-10"),
    ("-13.99999999998853", "7.5e-13", "-13.00000000016059", "2e-11"),
    ("-14.999999999999236", "5e-14", "-14.00000000001147", "1e-12"),
]


def window(centre_text, h_text, degree, extended_count, name):
    centre = dbl(mpf(centre_text))
    assert centre == mpf(float(centre_text))
    h = mpf(h_text)
    lower, upper = dbl(centre - h), dbl(centre + h)
    # c_0 and c_1 are the Taylor coefficients at the centre, so that the error
    # vanishes with the distance from it; the others are fitted to the
    # remainder (the fit runs on the exact values, the table holds them rounded).
    taylor = {0: lngamma(centre), 1: mpmath.psi(0, centre)}
    free = fit_tail(lambda t: lngamma(centre + t), lower - centre, upper - centre, taylor, 2, degree)
    coeffs = [ext(taylor[0]), ext(taylor[1])] + [ext(c) for c in free[:extended_count - 2]]
    coeffs += [dbl(c) for c in free[extended_count - 2:]]
    # Relative to the value one double spacing from the zero at least.
    zero = mpmath.findroot(lngamma, centre)
    floor = abs(mpmath.psi(0, zero)) * mpmath.ldexp(1, -52) * abs(centre) / 2
    check(name, lngamma, lower, upper, lambda x: sum(c * (x - centre) ** k for k, c in enumerate(coeffs)), 64,
          relative_to=floor, samples=400)
    return centre, lower, upper, coeffs


def windows():
    out = []
    for k, (ca, ha, cb, hb) in enumerate(WINDOWS):
        a = window(ca, ha, 16, 5, "zA_%d" % k)
        b = window(cb, hb, 15, 4, "zB_%d" % k)
        out.append((a, b))
    return out


# ---------------------------------------------------------------- output
def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.dirname(os.path.dirname(here))
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "stats", "rng", "routines_lgamma_tables.h")
    print("fitting:")
    taylor = taylor_pieces()
    products = product_pieces()
    s = reflection_series()
    wins = windows()

    out = ["// Generated by tools/gen/rng_lgamma_tables.py; do not edit by hand.",
           "// Coefficients of the log-gamma routine of the statistical routines.",
           "#pragma once",
           "",
           "namespace qor_rng::lgamma_tables {",
           ""]
    w = out.append

    def ld_list(values, per_line=2):
        return ["    " + ", ".join(values[i:i + per_line]) + "," for i in range(0, len(values), per_line)]

    w("// Centre of the piece around the minimum of Gamma.")
    w("inline constexpr long double x_m = %s;" % L(X_M))
    w("")
    for name, what, first in (("p1", "t = x - 1 on [0.875, 1.25)", 1), ("p2", "t = x - x_m on [1.25, 1.75)", 0),
                              ("p3", "t = x - 2 on [1.75, 2.25)", 1)):
        c = taylor[name]
        w("// ln Gamma(x) = sum c_k t^k, %s; c_%d .. c_5 extended, c_6 .. c_17 double." % (what, first))
        w("inline constexpr long double %s_head[6] = {" % name)
        out.extend(ld_list([L(v) for v in c[:6]]))
        w("};")
        w("inline constexpr double %s_tail[12] = {" % name)
        out.extend(ld_list([D(v) for v in c[6:]], 3))
        w("};")
        w("")
    w("// Products of eleven quadratic factors: {K, b_1, c_1, ..., b_11, c_11}. Row 0:")
    w("// ln Gamma(x) = K (x - 2) prod (x^2 + b x + c) on [2.25, 4); row 1 + k:")
    w("// ln Gamma(x) = K prod (t^2 + b t + c), t = (x - 2^(k+2)) 2^-(k+2), on [2^(k+2), 2^(k+3)).")
    w("inline constexpr long double products[8][23] = {")
    for K, factors in products:
        values = [L(K)]
        for b, c in factors:
            values += [L(b), L(c)]
        w("    {")
        out.extend("    " + line for line in ld_list(values))
        w("    },")
    w("};")
    w("")
    w("// S(z) = sum_{k=1..14} s_k z^(2k) ~ ln(sin(pi z)/(pi z)), |z| <= 1/2; s_1 .. s_6")
    w("// extended, s_7 .. s_14 double.")
    w("inline constexpr long double s_head[6] = {")
    out.extend(ld_list([L(v) for v in s[:6]]))
    w("};")
    w("inline constexpr double s_tail[8] = {")
    out.extend(ld_list([D(v) for v in s[6:]], 3))
    w("};")
    w("")
    w("// Windows around the zeros of ln|Gamma| in each unit interval -(k + 3) <= x < -(k + 2):")
    w("// A_k next to -(k + 3), B_k next to -(k + 2). A window holds x when lower < x < upper;")
    w("// its value is sum c_j (x - centre)^j, c_0 = ln|Gamma(centre)|.")
    w("struct Window {")
    w("  double centre, lower, upper;")
    w("};")
    w("inline constexpr Window windows_a[13] = {")
    for (ca, la, ua, _), _ in wins:
        w("    {%s, %s, %s}," % (D(ca), D(la), D(ua)))
    w("};")
    w("inline constexpr Window windows_b[13] = {")
    for _, (cb, lb, ub, _) in wins:
        w("    {%s, %s, %s}," % (D(cb), D(lb), D(ub)))
    w("};")
    w("// A_k: degree 16, c_0 .. c_4 extended, c_5 .. c_16 double.")
    w("inline constexpr long double window_a_head[13][5] = {")
    for (_, _, _, c), _ in wins:
        w("    {" + ", ".join(L(v) for v in c[:5]) + "},")
    w("};")
    w("inline constexpr double window_a_tail[13][12] = {")
    for (_, _, _, c), _ in wins:
        w("    {")
        out.extend("    " + line for line in ld_list([D(v) for v in c[5:]], 3))
        w("    },")
    w("};")
    w("// B_k: degree 15, c_0 .. c_3 extended, c_4 .. c_15 double.")
    w("inline constexpr long double window_b_head[13][4] = {")
    for _, (_, _, _, c) in wins:
        w("    {" + ", ".join(L(v) for v in c[:4]) + "},")
    w("};")
    w("inline constexpr double window_b_tail[13][12] = {")
    for _, (_, _, _, c) in wins:
        w("    {")
        out.extend("    " + line for line in ld_list([D(v) for v in c[4:]], 3))
        w("    },")
    w("};")
    w("")
    w("}  // namespace qor_rng::lgamma_tables")
    w("")
    with open(path, "w") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    main()
