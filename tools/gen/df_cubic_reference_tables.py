#!/usr/bin/python3
"""Reference splines for the local cubic construction tests, made offline
with SciPy.

Writes tests/datafit/construct/df_cubic_reference_tables.h: cases of a partition
(general, or uniform with points that are exact in single precision), one
function's values (exact in single precision), the conditions, and the
coefficients of every cell in ascending powers about the cell's left end:

- Akima, end rule of bctype 0: scipy.interpolate.Akima1DInterpolator, on
  random data and on data with collinear stretches (runs of cells with equal
  steps and equal value differences, whose slopes are exactly equal);
- Bessel, bctype 1 and 12: scipy.interpolate.CubicHermiteSpline fed with the
  slopes of numpy's three-point parabolas (numpy.polyfit of degree 2) at the
  inner points and, for bctype 1, at the ends (the parabola through the three
  points nearest each end); for bctype 12 the given end derivatives;
- Hermite, bctype 12: CubicHermiteSpline with the given inner and end
  derivatives.

Usage: /usr/bin/python3 tools/gen/df_cubic_reference_tables.py > tests/datafit/construct/df_cubic_reference_tables.h
Deterministic: a seeded generator, and the same SciPy gives the same file.
CI only reads the output.
"""
import numpy as np
from scipy.interpolate import Akima1DInterpolator, CubicHermiteSpline

F32 = np.float32
SIZES = (5, 6, 9, 17, 40)
KINDS = {"akima": 0, "bessel": 1, "hermite": 2}


def single(values):
    """Values exact in single precision, kept as doubles."""
    return np.asarray(values, dtype=F32).astype(np.float64)


def partition(rng, n, uniform):
    if uniform:
        # Dyadic ends and step: every point x0 + k*h is exact in both precisions.
        x0 = -1.5 + 0.25 * int(rng.integers(0, 8))
        return x0 + 0.375 * np.arange(n, dtype=np.float64)
    steps = single(rng.uniform(0.2, 1.8, n - 1))
    return single(np.concatenate(([single([rng.uniform(-2, 2)])[0]], steps)).cumsum())


def collinear_values(rng, x):
    """Runs of two to four cells along one line each (dyadic slope and
    values), so that the slopes inside a run are exactly equal wherever the
    steps are."""
    n = len(x)
    v = np.empty(n)
    v[0] = 0.25 * int(rng.integers(-8, 8))
    k = 0
    while k < n - 1:
        run = int(rng.integers(2, 5))
        dv = 0.125 * int(rng.integers(-12, 13))
        for i in range(k, min(k + run, n - 1)):
            v[i + 1] = v[i] + dv
        k += run
    return v


def ascending(pp):
    """PPoly coefficients (descending powers, one column per cell) as the
    library stores them: four per cell, ascending."""
    c = np.asarray(pp.c)
    return [float(c[3 - k, i]) for i in range(c.shape[1]) for k in range(4)]


def parabola_slope(xs, ys, at):
    # Fitted about the point where the slope is wanted, for a well-conditioned fit.
    p = np.polyfit(xs - at, ys, 2)
    return p[1]


def bessel_slopes(x, y, slot, bc):
    n = len(x)
    d = np.empty(n)
    for k in range(1, n - 1):
        d[k] = parabola_slope(x[k - 1:k + 2], y[k - 1:k + 2], x[k])
    if slot == 0:
        d[0] = parabola_slope(x[:3], y[:3], x[0])
        d[-1] = parabola_slope(x[-3:], y[-3:], x[-1])
    else:
        d[0], d[-1] = bc
    return d


def cases():
    rng = np.random.default_rng(20240612)
    out = []
    for uniform in (False, True):
        for n in SIZES:
            part = "uniform" if uniform else "general"
            x = partition(rng, n, uniform)
            y = single(rng.uniform(-2, 2, n))
            out.append(("akima random %s %d" % (part, n), "akima", 7, uniform, x, y, None,
                        (0.0, 0.0), ascending(Akima1DInterpolator(x, y))))
            if uniform:
                xs = x
            else:
                # Dyadic points, equal steps within each run: the steps, their
                # reciprocals and with them the slopes of a run are exactly equal.
                xs = np.empty(n)
                xs[0] = 0.25 * int(rng.integers(-8, 8))
                k = 0
                while k < n - 1:
                    run = int(rng.integers(2, 5))
                    h = 0.125 * int(rng.integers(2, 13))
                    for i in range(k, min(k + run, n - 1)):
                        xs[i + 1] = xs[i] + h
                    k += run
            yc = collinear_values(rng, xs)
            out.append(("akima collinear %s %d" % (part, n), "akima", 7, uniform, xs, yc, None,
                        (0.0, 0.0), ascending(Akima1DInterpolator(xs, yc))))
            for slot in (0, 2):
                yb = single(rng.uniform(-2, 2, n))
                bc = tuple(single(rng.uniform(-2, 2, 2)))
                d = bessel_slopes(x, yb, slot, bc)
                out.append(("bessel slot %d %s %d" % (slot, part, n), "bessel", slot, uniform, x,
                            yb, None, bc if slot == 2 else (0.0, 0.0),
                            ascending(CubicHermiteSpline(x, yb, d))))
            yh = single(rng.uniform(-2, 2, n))
            ic = single(rng.uniform(-2, 2, n - 2))
            bc = tuple(single(rng.uniform(-2, 2, 2)))
            d = np.concatenate(([bc[0]], ic, [bc[1]]))
            out.append(("hermite slot 2 %s %d" % (part, n), "hermite", 2, uniform, x, yh, ic, bc,
                        ascending(CubicHermiteSpline(x, yh, d))))
    return out


def hexf(v):
    return float(v).hex()


def array(name, values):
    body = ",\n    ".join(", ".join(hexf(v) for v in values[i:i + 4])
                          for i in range(0, len(values), 4))
    return "constexpr double %s[] = {\n    %s};\n" % (name, body)


def main():
    print("// Generated by tools/gen/df_cubic_reference_tables.py (SciPy, offline); "
          "do not edit by hand.")
    print("#pragma once\n")
    print("#include <cstdint>\n")
    print("namespace df_cubic_reference {\n")
    print("struct Case {")
    print("  const char* name;")
    print("  int kind;  // 0 Akima, 1 Bessel, 2 Hermite")
    print("  int slot;  // 7: bctype 0, 0: bctype 1, 2: bctype 12")
    print("  bool uniform;  // the points are x[0] + k h, exact in both precisions")
    print("  int64_t n;")
    print("  const double* x;  // n points")
    print("  const double* y;")
    print("  const double* ic;  // n - 2 inner derivatives (Hermite), else null")
    print("  double bc[2];")
    print("  const double* coeff;  // 4 (n - 1): each cell's coefficients, ascending powers")
    print("};\n")
    rows = []
    for i, (name, kind, slot, uniform, x, y, ic, bc, coeff) in enumerate(cases()):
        print(array("c%d_x" % i, x))
        print(array("c%d_y" % i, y))
        if ic is not None:
            print(array("c%d_ic" % i, ic))
        print(array("c%d_coeff" % i, coeff))
        rows.append('    {"%s", %d, %d, %s, %d, c%d_x, c%d_y, %s, {%s, %s}, c%d_coeff},' %
                    (name, KINDS[kind], slot, "true" if uniform else "false", len(x), i, i,
                     "c%d_ic" % i if ic is not None else "nullptr", hexf(bc[0]), hexf(bc[1]), i))
    print("constexpr Case kCases[] = {")
    print("\n".join(rows))
    print("};\n")
    print("}  // namespace df_cubic_reference")


if __name__ == "__main__":
    main()
