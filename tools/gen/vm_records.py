#!/usr/bin/env python3
"""Constants records of the vector-math kernels, for the table scripts.

A group's script (tools/gen/<group>_tables.py) describes a record as a list
of scalars and polynomials; write_record() writes it as a header: the first
line names the script, every value is an exact hexadecimal literal, every
polynomial carries a comment with its interval and its error bound, and the
polynomials are listed once more as qor_vm::accuracy::Fit rows for the
family's accuracy declaration. Everything is computed with mpmath at high
precision and is deterministic: running a script twice writes the same
bytes.

Error bounds: error_bound() evaluates the polynomial with its coefficients
as stored (exactly, in mpmath) against the target function, on a dense grid
of the interval (uniform points and Chebyshev points), and refines every
local maximum of the grid by golden-section search. The bound is rounded up
to two significant digits, so that a comment and a declaration made from it
are never below the measured error.

Usage as a module:

    from vm_records import Polynomial, Scalar, write_record
    write_record("vm/kernels/exp/dexp_constants.h", "tools/gen/exp_tables.py",
                 namespace="qor_vm::exp", record="ExpConstants",
                 doc="The exponential with 64 steps per octave.",
                 scalars=[Scalar("shifter", 1.5 * 2**52, "1.5 2^52")],
                 polynomials=[Polynomial("ha", "e^r - 1 on r", coefficients, -a, a,
                                         lambda r: mpmath.expm1(r), "relative", lowest_power=1)])

    python3 tools/gen/vm_records.py --check   # the helper's own checks
"""
import math
import struct
import sys

import mpmath
from mpmath import mp, mpf

mp.prec = 200


# ---------------------------------------------------------------- literals
def hex_double(x):
    """The exact C++ literal of a double, shortest hexadecimal form."""
    x = float(x)
    if x == 0:
        return "-0.0" if math.copysign(1.0, x) < 0 else "0.0"
    if math.isinf(x) or math.isnan(x):
        raise ValueError("no literal for %r" % x)
    text = x.hex()  # [-]0x1.hhhhp+e
    mantissa, exponent = text.split("p")
    if "." in mantissa:
        mantissa = mantissa.rstrip("0").rstrip(".")
    return "%sp%s" % (mantissa, exponent.replace("+", ""))


def to_float32(x):
    """x rounded to the nearest float (ties to even)."""
    return struct.unpack("<f", struct.pack("<f", float(x)))[0]


def hex_float(x):
    """The exact C++ literal of a float."""
    f = to_float32(x)
    if f != float(x):
        raise ValueError("%r is not a float" % x)
    return hex_double(f) + "f"


# ---------------------------------------------------------------- records
class Scalar:
    def __init__(self, name, value, comment, kind="double"):
        self.name = name
        self.value = value
        self.comment = comment
        self.kind = kind  # "double" or "float"


class Polynomial:
    """p(x) = sum c_k x^(lowest_power + k * power_step) on [lo, hi] against target."""

    def __init__(self, name, what, coefficients, lo, hi, target, kind, lowest_power=0, power_step=1,
                 ctype="double", made_by=None):
        assert kind in ("absolute", "relative")
        self.name = name
        self.what = what
        self.coefficients = [float(c) for c in coefficients]
        if ctype == "float":
            self.coefficients = [to_float32(c) for c in self.coefficients]
        self.lo = mpf(lo)
        self.hi = mpf(hi)
        self.target = target
        self.kind = kind
        self.lowest_power = lowest_power
        self.power_step = power_step
        self.ctype = ctype
        self.made_by = made_by

    def value(self, x):
        x = mpf(x)
        total = mpf(0)
        for k, c in enumerate(self.coefficients):
            total += mpf(c) * x ** (self.lowest_power + k * self.power_step)
        return total

    def error(self, x):
        exact = self.target(mpf(x))
        difference = abs(self.value(x) - exact)
        if self.kind == "relative":
            if exact == 0:
                return mpf(0)
            return difference / abs(exact)
        return difference


def round_up_two_digits(e):
    """e rounded up to two significant decimal digits."""
    e = mpf(e)
    if e == 0:
        return 0.0
    exponent = int(mpmath.floor(mpmath.log10(e))) - 1
    scale = mpf(10) ** exponent
    return float(mpmath.ceil(e / scale) * scale)


def error_bound(p, points=4000):
    """The largest error of p on its interval (see the top), rounded up."""
    lo, hi = p.lo, p.hi
    grid = [lo + (hi - lo) * k / points for k in range(points + 1)]
    grid += [(lo + hi) / 2 + (hi - lo) / 2 * mpmath.cos(mpmath.pi * (2 * k + 1) / (2 * points))
             for k in range(points)]
    grid = sorted(set(grid))
    errors = [p.error(x) for x in grid]
    worst = max(errors)
    golden = (mpmath.sqrt(5) - 1) / 2
    for k in range(1, len(grid) - 1):
        if errors[k] >= errors[k - 1] and errors[k] >= errors[k + 1]:
            a, b = grid[k - 1], grid[k + 1]
            for _ in range(60):
                c = b - golden * (b - a)
                d = a + golden * (b - a)
                if p.error(c) > p.error(d):
                    b = d
                else:
                    a = c
            worst = max(worst, p.error((a + b) / 2))
    worst = max(worst, p.error(lo), p.error(hi))
    return round_up_two_digits(worst)


def literal(value, ctype):
    return hex_float(value) if ctype == "float" else hex_double(value)


def write_record(path, script, namespace, record, doc, scalars, polynomials):
    """Writes the record header; returns the bounds of the polynomials by name."""
    bounds = {}
    lines = ["// Generated by %s; do not edit by hand." % script]
    lines += ["// " + line for line in doc.splitlines()]
    lines += ["#pragma once", "", '#include "vm/core/accuracy.h"', "", "namespace %s {" % namespace, ""]
    lines.append("struct %s {" % record)
    for s in scalars:
        lines.append("  %s %s = %s;  // %s" % (s.kind, s.name, literal(s.value, s.kind), s.comment))
    for p in polynomials:
        bound = error_bound(p)
        bounds[p.name] = bound
        powers = "x^%d" % p.lowest_power if p.power_step == 1 else "x^(%d + %dk)" % (p.lowest_power, p.power_step)
        lines.append("  // %s: %s on [%s, %s], coefficients of %s upward; %s error at most %s." % (
            p.name, p.what, mpmath.nstr(p.lo, 17), mpmath.nstr(p.hi, 17), powers, p.kind, repr(bound)))
        values = ", ".join(literal(c, p.ctype) for c in p.coefficients)
        lines.append("  %s %s[%d] = {%s};" % (p.ctype, p.name, len(p.coefficients), values))
    lines.append("};")
    lines.append("")
    lines.append("inline constexpr qor_vm::accuracy::Fit k%sFits[] = {" % record)
    for p in polynomials:
        made_by = '"%s"' % (p.made_by or script)
        lines.append('    {"%s: %s", {%s, %s}, %s, qor_vm::accuracy::Fit::k%s, %s},' % (
            p.name, p.what, hex_double(float(p.lo)), hex_double(float(p.hi)), hex_double(bounds[p.name]),
            "Relative" if p.kind == "relative" else "Absolute", made_by))
    lines.append("};")
    lines.append("")
    lines.append("}  // namespace %s" % namespace)
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    return bounds


# ---------------------------------------------------------------- checks
def check():
    """The helper against values known in closed form."""
    failures = []

    def expect(what, got, want):
        if got != want:
            failures.append("%s: %r, expected %r" % (what, got, want))

    expect("literal of 1.5", hex_double(1.5), "0x1.8p0")
    expect("literal of -0.1", hex_double(-0.1), "-0x1.999999999999ap-4")
    expect("literal of 2^-1074", hex_double(5e-324), "0x0.0000000000001p-1022")
    expect("literal of -0", hex_double(-0.0), "-0.0")
    expect("float literal of 0.75", hex_float(0.75), "0x1.8p-1f")
    for x in (1.5, -0.1, 5e-324, 1e300, 3.0e-310):
        expect("round trip of %r" % x, float.fromhex(hex_double(x)), x)
    # Taylor polynomial of e^x - 1 to degree 3 on [0, 2^-8]: the error is
    # e^x - 1 - x - x^2/2 - x^3/6, largest at the upper end (every term of the
    # remainder is positive), about h^4/24 with h = 2^-8.
    h = mpf(2) ** -8
    taylor = Polynomial("t", "e^x - 1", [1.0, 0.5, 1.0 / 6.0], 0, h, mpmath.expm1, "absolute", lowest_power=1)
    exact_at_end = abs(taylor.value(h) - mpmath.expm1(h))
    expect("Taylor bound", error_bound(taylor, points=200), round_up_two_digits(exact_at_end))
    # A polynomial equal to its target has no error.
    square = Polynomial("s", "x^2", [1.0], -1, 1, lambda x: x * x, "relative", lowest_power=2)
    expect("exact polynomial", error_bound(square, points=50), 0.0)
    expect("two digits up", round_up_two_digits(mpf("1.2301e-17")), 1.3e-17)
    expect("two digits, up from below", round_up_two_digits(mpf("4.49e-3")), 4.5e-3)
    # A record as written.
    import tempfile, os
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "record.h")
        bounds = write_record(path, "tools/gen/example.py", "qor_vm::example", "Example", "An example.",
                              [Scalar("shifter", 1.5 * 2**52, "1.5 2^52")], [taylor])
        with open(path) as f:
            text = f.read().splitlines()
        expect("first line", text[0], "// Generated by tools/gen/example.py; do not edit by hand.")
        expect("scalar line", "  double shifter = 0x1.8p52;  // 1.5 2^52" in text, True)
        expect("coefficients line", "  double t[3] = {0x1p0, 0x1p-1, 0x1.5555555555555p-3};" in text, True)
        expect("bound returned", bounds["t"], round_up_two_digits(exact_at_end))
        fit = [line for line in text if line.startswith('    {"t: e^x - 1"')]
        expect("fit rows", len(fit), 1)
    for line in failures:
        print(line)
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) == 2 and sys.argv[1] == "--check":
        sys.exit(check())
    print(__doc__)
    sys.exit(2)
