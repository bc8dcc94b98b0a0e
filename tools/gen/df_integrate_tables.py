#!/usr/bin/python3
"""Reference integrals for the spline-integration tests, made offline with SciPy.

Writes tests/datafit/integrate/integrate_reference_tables.h: for linear,
quadratic, cubic and general-order rows (ascending powers about each cell's
left point), quadratic rows with knots between the partition points (about
each point, on the given knot list) and step-wise constant values, on listed
and uniform partitions in double and single precision, pairs of limits inside,
across and beyond the partition and the integral of each pair from
scipy.interpolate.PPoly.integrate(a, b, extrapolate=True) on the same pieces.
The single-precision cases hold float values and place uniform partition
points as single-precision arithmetic does (k*h + x0 in float).

Usage: /usr/bin/python3 tools/gen/df_integrate_tables.py > tests/datafit/integrate/integrate_reference_tables.h
Deterministic: the same SciPy gives the same file. CI only reads the output.
"""
from math import comb

import numpy as np
from scipy.interpolate import PPoly

F32 = np.float32


def hexf(v):
    return float(v).hex()


def arr(values):
    out, line = [], []
    for v in values:
        line.append(hexf(v))
        if len(line) == 4:
            out.append(", ".join(line))
            line = []
    if line:
        out.append(", ".join(line))
    return "{" + ",\n     ".join(out) + "}"


def points(stored, uniform, nx, cast):
    if not uniform:
        return list(stored)
    h = (stored[1] - stored[0]) / cast(nx - 1)
    return [cast(k) * h + stored[0] for k in range(nx)]


def ppoly_of_cells(pts, rows, order):
    """PPoly of rows about each cell's left point; end cells extrapolate."""
    m = len(pts) - 1
    c = np.zeros((order, m))
    for i in range(m):
        for k in range(order):
            c[order - 1 - k, i] = float(rows[i * order + k])
    return PPoly(c, np.array([float(p) for p in pts]), extrapolate=True)


def ppoly_of_knots(pts, knots, rows):
    """Rows about x_k on [t_k, t_k+1), re-expanded about the knot t_k."""
    n = len(pts)
    c = np.zeros((3, n))
    for k in range(n):
        a = [float(rows[3 * k + j]) for j in range(3)]
        d = float(knots[k]) - float(pts[k])
        # sum_j a_j ((s - t_k) + d)^j
        shifted = [sum(a[j] * comb(j, i) * d ** (j - i) for j in range(i, 3)) for i in range(3)]
        for i in range(3):
            c[2 - i, k] = shifted[i]
    return PPoly(c, np.array([float(t) for t in knots]), extrapolate=True)


def ppoly_of_steps(pts, values):
    """Value i on [x_i, x_i+1); the last value from the last point on."""
    n = len(pts)
    br = [float(p) for p in pts] + [float(pts[-1]) + 1e6]
    c = np.array([[float(v) for v in values]])
    assert c.shape[1] == n
    return PPoly(c, np.array(br), extrapolate=True)


class Case:
    pass


def make_cases():
    rng = np.random.default_rng(20240719)
    kinds = [("linear", 2, 0), ("quadratic", 3, 0), ("midpoint knots", 3, 1), ("cubic", 4, 0),
             ("order 5", 5, 0), ("order 7", 7, 2), ("type 7", 0, 7), ("type 8", 0, 8)]
    out = []
    for single in (False, True):
        cast = F32 if single else np.float64
        for name, order, stype in kinds:
            for uniform in (False, True):
                for nx in (2, 7, 40):
                    c = Case()
                    c.single, c.order, c.type, c.uniform, c.nx = single, order, stype, uniform, nx
                    c.name = "%s, %s, %s, %d points" % (
                        "single" if single else "double", name,
                        "uniform" if uniform else "listed", nx)
                    if uniform:
                        x0 = cast(rng.uniform(-3, 1))
                        stored = [x0, cast(x0 + cast(rng.uniform(0.3, 1.2) * (nx - 1)))]
                    else:
                        w = rng.uniform(0.1, 1.3, nx - 1)
                        stored = [cast(v) for v in np.concatenate([[0.0], np.cumsum(w)]) - 1.5]
                    c.stored = stored
                    pts = points(stored, uniform, nx, cast)
                    c.ictype, c.ic = 0, []
                    if order == 0:
                        c.rows = [cast(v) for v in rng.uniform(-2, 2, nx)]
                        poly = ppoly_of_steps(pts, c.rows)
                    elif stype == 1 and order == 3:
                        c.rows = [cast(v) for v in rng.uniform(-1, 1, 3 * nx)]
                        inner = [pts[k - 1] + cast(rng.uniform(0.2, 0.8)) * (pts[k] - pts[k - 1])
                                 for k in range(1, nx)]
                        knots = [pts[0]] + inner + [pts[-1]]
                        c.ictype, c.ic = 8, knots
                        poly = ppoly_of_knots(pts, knots, c.rows)
                    else:
                        c.rows = [cast(v) for v in rng.uniform(-1, 1, order * (nx - 1))]
                        poly = ppoly_of_cells(pts, c.rows, order)
                    lo, hi = float(pts[0]), float(pts[-1])
                    span = hi - lo
                    pairs = []
                    for _ in range(24):
                        a, b = rng.uniform(lo - 0.4 * span - 0.5, hi + 0.4 * span + 0.5, 2)
                        pairs.append((cast(a), cast(b)))
                    for _ in range(8):
                        a = rng.uniform(lo, hi)
                        pairs.append((cast(a), cast(a + rng.uniform(-0.1, 0.1))))
                    pairs.append((cast(pts[0]), cast(pts[-1])))
                    pairs.append((cast(pts[-1]), cast(pts[nx // 2])))
                    c.left = [p[0] for p in pairs]
                    c.right = [p[1] for p in pairs]
                    c.expected = [float(poly.integrate(float(a), float(b), extrapolate=True))
                                  for a, b in pairs]
                    out.append(c)
    return out


def main():
    cases = make_cases()
    print("// Made by tools/gen/df_integrate_tables.py with SciPy %s; not edited by hand." %
          __import__("scipy").__version__)
    print("// Integrals of spline rows from scipy.interpolate.PPoly.integrate.")
    print("#pragma once\n")
    print("#include <cstdint>\n")
    print("namespace df_test {\n")
    print("struct ScipyIntegralCase {")
    print("  const char* name;")
    print("  bool single;")
    print("  int64_t order, type, xhint, nx;")
    print("  const double* x;  // as stored")
    print("  const double* rows;  // coefficients, or the values of a step function")
    print("  int64_t nrows, ictype;")
    print("  const double* ic;")
    print("  int64_t npairs;")
    print("  const double* left;")
    print("  const double* right;")
    print("  const double* expected;")
    print("};\n")
    for i, c in enumerate(cases):
        print("inline constexpr double kScipyX%d[] = %s;" % (i, arr(c.stored)))
        print("inline constexpr double kScipyRows%d[] = %s;" % (i, arr(c.rows)))
        if c.ic:
            print("inline constexpr double kScipyIc%d[] = %s;" % (i, arr(c.ic)))
        print("inline constexpr double kScipyLeft%d[] = %s;" % (i, arr(c.left)))
        print("inline constexpr double kScipyRight%d[] = %s;" % (i, arr(c.right)))
        print("inline constexpr double kScipyExpected%d[] = %s;\n" % (i, arr(c.expected)))
    print("inline constexpr ScipyIntegralCase kScipyIntegralCases[] = {")
    for i, c in enumerate(cases):
        print('    {"%s", %s, %d, %d, %d, %d, kScipyX%d, kScipyRows%d, %d, %d, %s, %d, kScipyLeft%d,'
              ' kScipyRight%d, kScipyExpected%d},' % (
                  c.name, "true" if c.single else "false", c.order, c.type, 4 if c.uniform else 0,
                  c.nx, i, i, len(c.rows), c.ictype, ("kScipyIc%d" % i) if c.ic else "nullptr",
                  len(c.left), i, i, i))
    print("};\n")
    print("}  // namespace df_test")


if __name__ == "__main__":
    main()
