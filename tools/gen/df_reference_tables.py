#!/usr/bin/python3
"""Reference tables for the data-fitting tests, made offline with SciPy.

Writes tests/datafit/df_reference_tables.h:

- quadratic splines with knots between the partition points: for partitions
  of 2 to 50 points (listed or uniform), each knot form (midpoints, the full
  list, the two-value compact form) and each pair of end conditions (first or
  second derivative at either end), the rows (y_k, u_k, c_k) of the spline
  about x_k, from scipy.interpolate.make_interp_spline(k=2) with the explicit
  knot vector and the derivative conditions as bc_type. The float cases place
  partition points and knots as single-precision arithmetic does.
- cubic splines: scipy.interpolate.CubicSpline rows (ascending powers about
  each cell's left end) and its values and first three derivatives at sites
  inside and outside the partition.

Usage: /usr/bin/python3 tools/gen/df_reference_tables.py > tests/datafit/df_reference_tables.h
Deterministic: the same SciPy gives the same file. CI only reads the output.
"""
import sys

import numpy as np
from scipy.interpolate import CubicSpline, make_interp_spline

F32 = np.float32


def hexf(v):
    return float(v).hex()


def arr(values):
    return "{" + ", ".join(hexf(v) for v in values) + "}"


class Case:
    pass


def points_and_knots(case, single):
    """Partition points, stored partition, knots, as the library computes them."""
    n = case.nx
    if single:
        cast = lambda v: F32(v)
    else:
        cast = lambda v: np.float64(v)
    if case.uniform:
        x0, x1 = cast(case.ends[0]), cast(case.ends[1])
        stored = [x0, x1]
        h = (x1 - x0) / cast(n - 1)
        pts = [x0 + cast(k) * h for k in range(n)]
        right = x1
    else:
        stored = [cast(v) for v in case.points]
        pts = list(stored)
        h = None
        right = stored[-1]
    ic = None
    if case.knots == "mid":
        if case.uniform:
            inner = [cast((np.float64(k) - 0.5) * np.float64(h) + np.float64(stored[0]))
                     for k in range(1, n)]
        else:
            inner = [(pts[k - 1] + pts[k]) * cast(0.5) for k in range(1, n)]
    elif case.knots == "full":
        ic = [cast(v) for v in case.ic]
        inner = ic[1:n]
    else:
        ic = [cast(v) for v in case.ic]
        if n == 2:
            inner = [ic[0]]
        else:
            g = (ic[1] - ic[0]) / cast(n - 2)
            inner = [ic[0]] + [ic[0] + g * cast(k - 1) for k in range(2, n - 1)] + [ic[1]]
    return stored, pts, [pts[0]] + inner + [right], ic


def quadratic1_rows(case, single):
    stored, pts, knots, ic = points_and_knots(case, single)
    cast = F32 if single else np.float64
    y = [cast(v) for v in case.y]
    bc = [cast(v) for v in case.bc]
    left = {"first": 1, "second": 2}[case.ends_kind[0]]
    right = {"first": 1, "second": 2}[case.ends_kind[1]]
    t = np.array([float(knots[0])] * 3 + [float(k) for k in knots[1:-1]] + [float(knots[-1])] * 3)
    xs = np.array([float(p) for p in pts])
    spline = make_interp_spline(xs, np.array([float(v) for v in y]), k=2, t=t,
                                bc_type=([(left, float(bc[0]))], [(right, float(bc[1]))]))
    rows = []
    for xk, yk in zip(xs, y):
        rows += [float(yk), float(spline(xk, 1)), float(spline(xk, 2)) / 2]
    return stored, y, ic, bc, rows


BCTYPE = {("first", "first"): 12, ("first", "second"): 36, ("second", "first"): 24,
          ("second", "second"): 48}


def quadratic1_cases():
    rng = np.random.default_rng(20240601)
    partitions = [
        ("six listed", False, [0.0, 1.0, 1.5, 3.0, 4.25, 5.0], None),
        ("six uniform", True, None, (0.0, 5.0), 6),
        ("three listed", False, [-1.0, 0.5, 2.0], None),
        ("two listed", False, [0.0, 1.0], None),
        ("two uniform", True, None, (-2.0, 2.0), 2),
        ("fifty listed", False, list(np.cumsum(rng.uniform(0.2, 1.5, 50)) - 3.0), None),
    ]
    out = []
    for part in partitions:
        name, uniform = part[0], part[1]
        if uniform:
            ends, n = part[3], part[4]
            pts = [ends[0] + k * (ends[1] - ends[0]) / (n - 1) for k in range(n)]
        else:
            pts = part[2]
            n = len(pts)
        y = list(np.sin(np.array(pts)) * 3 + 0.25 * np.array(pts) ** 2)
        for knots in ("mid", "full", "compact"):
            ic = None
            if knots == "full":
                inner = [pts[k - 1] + (pts[k] - pts[k - 1]) * (0.3 + 0.4 * ((k * 7) % 5) / 4)
                         for k in range(1, n)]
                ic = [pts[0]] + inner + [pts[-1]]
            elif knots == "compact":
                first = pts[0] + 0.35 * (pts[1] - pts[0])
                last = pts[-2] + 0.6 * (pts[-1] - pts[-2])
                ic = [first, last]
            for ends_kind in BCTYPE:
                c = Case()
                c.name = "%s, %s knots, bctype %d" % (name, knots, BCTYPE[ends_kind])
                c.nx, c.uniform, c.knots, c.ends_kind = n, uniform, knots, ends_kind
                c.points = pts
                c.ends = part[3] if uniform else None
                c.y = y
                c.ic = ic
                c.bc = [0.75, -1.25]
                out.append(c)
    return out


def compact_knots_ok(case, single):
    # The evenly spaced knots of the compact form must fall inside their
    # cells for the case to be a valid spline.
    _, pts, knots, _ = points_and_knots(case, single)
    return all(pts[k - 1] < knots[k] < pts[k] for k in range(1, case.nx))


def emit_quadratic1(lines):
    lines.append("struct Quadratic1Case {")
    lines.append("  const char* name;")
    lines.append("  bool single;   // inputs and knots placed as floats")
    lines.append("  int64_t nx;")
    lines.append("  bool uniform;  // x holds the two ends")
    lines.append("  int knots;     // 0 midpoints (ic null), 1 full list, 2 compact (ictype 12)")
    lines.append("  int64_t bctype;")
    lines.append("  const double* x;")
    lines.append("  const double* y;")
    lines.append("  const double* ic;")
    lines.append("  double bc[2];")
    lines.append("  const double* rows;  // 3 * nx: y_k, u_k, c_k")
    lines.append("};")
    table = []
    index = 0
    for single in (False, True):
        for case in quadratic1_cases():
            if case.knots == "compact" and not compact_knots_ok(case, single):
                continue
            stored, y, ic, bc, rows = quadratic1_rows(case, single)
            p = "q1_%d" % index
            lines.append("constexpr double %s_x[] = %s;" % (p, arr(stored)))
            lines.append("constexpr double %s_y[] = %s;" % (p, arr(y)))
            if ic is not None:
                lines.append("constexpr double %s_ic[] = %s;" % (p, arr(ic)))
            lines.append("constexpr double %s_rows[] = %s;" % (p, arr(rows)))
            table.append('    {"%s", %s, %d, %s, %d, %d, %s_x, %s_y, %s, {%s, %s}, %s_rows},' % (
                case.name, "true" if single else "false", case.nx,
                "true" if case.uniform else "false", {"mid": 0, "full": 1, "compact": 2}[case.knots],
                BCTYPE[case.ends_kind], p, p, (p + "_ic") if ic is not None else "nullptr",
                hexf(bc[0]), hexf(bc[1]), p))
            index += 1
    lines.append("constexpr Quadratic1Case kQuadratic1Cases[] = {")
    lines.extend(table)
    lines.append("};")


def emit_cubic(lines):
    lines.append("struct CubicCase {")
    lines.append("  const char* name;")
    lines.append("  int64_t nx;")
    lines.append("  const double* x;")
    lines.append("  const double* rows;  // 4 * (nx - 1), ascending powers about x[i]")
    lines.append("  int64_t nsite;")
    lines.append("  const double* sites;")
    lines.append("  const double* values;  // 4 * nsite: value and derivatives 1 to 3 per site")
    lines.append("};")
    rng = np.random.default_rng(77)
    cases = [
        ("natural, 8 listed points", np.array([0, 0.5, 1.25, 2, 3.5, 4, 5.5, 6.0]), "natural"),
        ("not-a-knot, 12 points", np.sort(rng.uniform(-4, 4, 12)), "not-a-knot"),
        ("clamped, uniform 10 points", np.linspace(-1, 2, 10), ((1, 0.5), (1, -2.0))),
    ]
    table = []
    for i, (name, x, bc) in enumerate(cases):
        y = np.cos(x) * 2 + x / 3
        cs = CubicSpline(x, y, bc_type=bc)
        rows = []
        for j in range(len(x) - 1):
            rows += [cs.c[3, j], cs.c[2, j], cs.c[1, j], cs.c[0, j]]
        span = x[-1] - x[0]
        sites = np.concatenate([np.linspace(x[0] - 0.2 * span, x[-1] + 0.2 * span, 37), x])
        values = []
        for s in sites:
            values += [cs(s), cs(s, 1), cs(s, 2), cs(s, 3)]
        p = "cs_%d" % i
        lines.append("constexpr double %s_x[] = %s;" % (p, arr(x)))
        lines.append("constexpr double %s_rows[] = %s;" % (p, arr(rows)))
        lines.append("constexpr double %s_sites[] = %s;" % (p, arr(sites)))
        lines.append("constexpr double %s_values[] = %s;" % (p, arr(values)))
        table.append('    {"%s", %d, %s_x, %s_rows, %d, %s_sites, %s_values},' % (
            name, len(x), p, p, len(sites), p, p))
    lines.append("constexpr CubicCase kCubicCases[] = {")
    lines.extend(table)
    lines.append("};")


def main():
    lines = [
        "// Generated by tools/gen/df_reference_tables.py (SciPy, offline); do not edit by hand.",
        "#pragma once",
        "",
        "#include <cstdint>",
        "",
        "namespace df_reference {",
        "",
    ]
    emit_quadratic1(lines)
    lines.append("")
    emit_cubic(lines)
    lines.append("")
    lines.append("}  // namespace df_reference")
    sys.stdout.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
