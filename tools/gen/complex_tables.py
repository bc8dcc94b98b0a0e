#!/usr/bin/env python3
"""Tables of the complex float and complex double kernels.

Writes three headers:
  vm/shared/complex/complex_tables.h  the tables the float and double kernels
      share: the reciprocal square roots of the modulus routines
      (ZamAbsRsqrtTable, an alias of the extended-precision square-root seed),
      2^(j/64) with a relative correction (ZamZExpHaExpTable, an alias of the
      table in vm/shared/exp/exp2_tables.h) and the sines and cosines of
      j pi/32 of the high-accuracy exponentials (ZamZExpHaSinCosTable);
  vm/kernels/complex_d/complex_tables.h  the double kernels' own: 2^(j/64)
      with an absolute correction (ZamZExpLaExpTable, an alias of the table in
      vm/shared/exp/exp2_tables.h) and the logarithm tables of the Ln kernels
      (ZamLnEpLogTable, ZamLnLogTable); it includes the shared header (the
      enhanced-performance CIS routine reads the angles of j pi/32 from
      ZamSinCosTable64 of vm/shared/sincos/sincos_tables.h);
  vm/kernels/complex_f/complex_f_tables.h  the float kernels' own: 2^(j/128)
      of the low-accuracy exponential (cExpLaExp2Table, an alias of the table
      in vm/shared/exp/exp2_tables.h) and the logarithm table
      of the Ln kernels (cLnLogTable).

Every entry is computed with mpmath from the rule its comment states; at
multiples of pi/2 the sines and cosines are exact. The rows the kernels'
documentation prints are asserted before anything is written. The split of
-ln rc into a head and a tail in ZamLnLogTable is free as long as the head has
no bits below 2^-42; the rule here is the nearest multiple of 2^-42, and the
printed rows keep their printed heads (their tails are then recomputed and
checked against the printed ones).

The arc tangent polynomials of the complex float argument
(vm/shared/atan2/float_arctan.h, digits as given) are read back from
that header, checked against the digits below, and their error bounds
against atan computed with mpmath (tools/gen/vm_records.py); --fits prints
the bounds that the header's comments and the Arg and Ln declarations carry.

Usage: python3 tools/gen/complex_tables.py [root directory]
       python3 tools/gen/complex_tables.py --fits
"""
import math
import os
import re
import struct
import sys

import mpmath
from mpmath import mpf

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from exp_tables import dbl, flt, round_bits, round_multiple  # noqa: E402
from trig_tables import Value, hex_literal, nearest_power_of_two, sin_cos_pi_fraction  # noqa: E402
from vm_records import Polynomial, error_bound, hex_double  # noqa: E402

mpmath.mp.prec = 700


def fail(what, got, want):
    sys.exit("complex_tables: %s: got %r, expected %r" % (what, got, want))


def check(what, value, decimal, as_float=False):
    """value (Value or mpf) against the double (or float) a decimal string names, zeros by sign."""
    v = value.v if isinstance(value, Value) else mpf(value)
    negative_zero = isinstance(value, Value) and value.negative_zero
    want = float(decimal)
    if as_float:
        want = struct.unpack("<f", struct.pack("<f", want))[0]
    if float(v) != want or (v == 0 and negative_zero != (math.copysign(1.0, want) < 0)):
        fail(what, float(v), want)


def double_of_bits(b):
    return mpf(struct.unpack("<d", struct.pack("<Q", b))[0])


# ---------------------------------------------------------------- modulus
def abs_rsqrt():
    """Entry 256 p + j: 1/sqrt((1 + j/256) 2^p) to the nearest multiple of 2^-11."""
    rows = []
    for p in range(2):
        for j in range(256):
            rows.append(round_multiple(1 / mpmath.sqrt((1 + mpf(j) / 256) * 2 ** p), mpf(2) ** -11))
    for k, want in {0: "1.0", 1: "0.998046875", 128: "0.81640625", 255: "0.7080078125", 256: "0.70703125",
                    383: "0.578125", 511: "0.50048828125"}.items():
        check("ZamAbsRsqrtTable %d" % k, rows[k], want)
    return rows


def read_sqrt_seed():
    """The entries of sqrt_seed in vm/xprec/xprec_tables.h, as doubles."""
    here = os.path.dirname(os.path.abspath(__file__))
    text = open(os.path.join(here, "..", "..", "vm", "xprec", "xprec_tables.h")).read()
    body = text[text.index("sqrt_seed["):]
    body = body[body.index("{") + 1:body.index("};")]
    return [float.fromhex(t.strip()) for t in body.split(",") if t.strip()]


def read_shared_array(path, name):
    """The entries of the one-dimensional array `name` in the header at `path` (from the top
    folder), as doubles."""
    here = os.path.dirname(os.path.abspath(__file__))
    text = open(os.path.join(here, "..", "..", path)).read()
    body = text[text.index(" %s[" % name):]
    body = body[body.index("{") + 1:body.index("};")]
    return [float.fromhex(t.strip().rstrip("f")) for t in re.sub(r"//[^\n]*", "", body).split(",") if t.strip()]


# ---------------------------------------------------------------- exponentials
def exp2_64():
    """(T, relative R, absolute A): T = 2^(j/64) rounded, R = (2^(j/64) - T)/T, A = 2^(j/64) - T."""
    rows = []
    for j in range(64):
        exact = mpf(2) ** (mpf(j) / 64)
        t = dbl(exact)
        rows.append((t, dbl((exact - t) / t), dbl(exact - t)))
    check("HaExp 0", rows[0][0], "1.0")
    check("HaExp 0 R", rows[0][1], "0.0")
    check("HaExp 1", rows[1][0], "1.0108892860517005")
    check("HaExp 1 R", rows[1][1], "-1.507066976926039e-17")
    check("HaExp 32", rows[32][0], "1.4142135623730951")
    check("HaExp 32 R", rows[32][1], "-6.835808657661922e-17")
    check("LaExp 1 A", rows[1][2], "-1.5234778603368577e-17")
    check("LaExp 32 A", rows[32][2], "-9.667293313452913e-17")
    return rows


def exp_sincos():
    """Row j of j pi/32: (cos - lead, sin, sin - sin rounded to 24 bits, lead); lead the power of two
    nearest to cos (0 where cos is 0). The zeros of the rows at multiples of pi/2 carry the signs that
    give e^(x - 0i) its -0."""
    rows = []
    for j in range(64):
        s, c = sin_cos_pi_fraction(j, 32)
        lead = nearest_power_of_two(c)
        # The lead's rule by ratio: 0.75 <= |cos|/|lead| < 1.5.
        assert c == 0 or mpf("0.75") <= abs(c) / abs(lead) < mpf("1.5")
        sh = dbl(s)
        rows.append([Value(dbl(c - lead)), Value(sh), Value(round_bits(s - sh, 24)), Value(lead)])
    for j in (0, 32):
        rows[j][1] = Value(0, negative_zero=True)
    for j in (0, 16, 32, 48):
        rows[j][2] = Value(0, negative_zero=True)
    for j in (16, 48):
        rows[j][3] = Value(0, negative_zero=True)
    printed = {0: ("0.0", "-0.0", "-0.0", "1.0"), 16: ("0.0", "1.0", "-0.0", "-0.0"),
               32: ("0.0", "-0.0", "-0.0", "-1.0"), 48: ("0.0", "-1.0", "-0.0", "-0.0")}
    for j, want in printed.items():
        for f in range(4):
            check("exp sincos %d.%d" % (j, f), rows[j][f], want[f])
    for f, want in enumerate(("0.20710678118654752", "0.7071067811865476", "-4.833646783938113e-17", "0.5")):
        check("exp sincos 8.%d" % f, rows[8][f], want)
    leads = [1.0] * 8 + [0.5] * 5 + [0.25] * 2 + [0.125]
    for j, want in enumerate(leads):
        check("exp sincos lead %d" % j, rows[j][3], repr(want))
        check("exp sincos lead %d" % (64 - j if j else 0), rows[(64 - j) % 64][3], repr(want))
        check("exp sincos lead %d" % (32 - j), rows[32 - j][3] if j else rows[32][3], repr(-want))
    return rows


def exp2_128_float():
    """(T, R): T = 2^(j/128) toward zero to float, R = (2^(j/128) - T)/T to the nearest float."""
    rows = []
    for j in range(128):
        exact = mpf(2) ** (mpf(j) / 128)
        t = round_bits(exact, 24, "z")
        rows.append((t, flt((exact - t) / t)))
    check("cExpLaExp2 0", rows[0][0], "1.0")
    check("cExpLaExp2 0 R", rows[0][1], "0.0")
    return rows


# ---------------------------------------------------------------- logarithms
def ln_ep():
    """Row j: (ln c_j, 1/c_j), c_j = 1 + j/256, each the nearest double."""
    rows = [(dbl(mpmath.log(1 + mpf(j) / 256)), dbl(1 / (1 + mpf(j) / 256))) for j in range(257)]
    for j, l, r in [(0, "0.0", "1.0"), (1, "0.003898640415657323", "0.9961089494163424"),
                    (128, "0.4054651081081644", "0.6666666666666666"), (255, "0.691192145724142", "0.5009784735812133"),
                    (256, "0.6931471805599453", "0.5")]:
        check("ZamLnEpLogTable %d ln" % j, rows[j][0], l)
        check("ZamLnEpLogTable %d rcp" % j, rows[j][1], r)
    return rows


def ln_la_ha():
    """Row j: (rc, hi, lo), rc = round(2048/(1 + j/64))/2048, hi + lo = -ln rc, hi without bits below
    2^-42."""
    printed = {1: (0x3F90205658A00000, "-2.877450746936954e-12"), 32: (0x3FD9F7240CC0E000, "1.9458238115225784e-13"),
               63: (0x3FE5EE82AA241800, "3.19898201408802e-14"), 64: (0x3FE62E42FEFA3800, "5.497923018708371e-14")}
    rows = []
    for j in range(65):
        rc = mpf(int(mpmath.nint(mpf(2048) / (1 + mpf(j) / 64)))) / 2048
        exact = -mpmath.log(rc)
        hi = double_of_bits(printed[j][0]) if j in printed else round_multiple(exact, mpf(2) ** -42)
        assert hi == round_multiple(hi, mpf(2) ** -42) and dbl(hi) == hi
        lo = dbl(exact - hi)
        assert abs(hi + lo - exact) < mpf(2) ** -90
        rows.append((rc, hi, lo))
        if j in printed:
            check("ZamLnLogTable %d lo" % j, lo, printed[j][1])
    for j, want in {0: "1.0", 1: "0.984375", 32: "0.66650390625", 63: "0.50390625", 64: "0.5"}.items():
        check("ZamLnLogTable %d rc" % j, rows[j][0], want)
    check("ZamLnLogTable 0 hi", rows[0][1], "0.0")
    return rows


def cln_float():
    """Row j: (lnhi, lnlo, rcp): rcp the multiple of 2^-8 nearest to 1/(1 + j/64), lnhi = -ln rcp toward
    zero to a multiple of 2^-14, lnlo = -ln rcp - lnhi to the nearest float."""
    rows = []
    for j in range(65):
        rcp = round_multiple(1 / (1 + mpf(j) / 64), mpf(2) ** -8)
        exact = -mpmath.log(rcp)
        hi = round_multiple(exact, mpf(2) ** -14, "z")
        rows.append((hi, flt(exact - hi), rcp))
    for j, want in {0: "1.0", 1: "0.984375", 2: "0.96875", 3: "0.95703125", 64: "0.5"}.items():
        check("cLnLogTable %d rcp" % j, rows[j][2], want)
    check("cLnLogTable 0 hi", rows[0][0], "0.0")
    check("cLnLogTable 0 lo", rows[0][1], "0.0")
    check("cLnLogTable 64 hi", rows[64][0], "0.693115234375")
    check("cLnLogTable 64 lo", rows[64][1], "3.194618329871446e-05", as_float=True)
    return rows


# ---------------------------------------------------------------- output
def lit(v, bits=53, suffix=""):
    if isinstance(v, Value):
        assert round_bits(v.v, bits) == v.v
        return hex_literal(v.v, bits, suffix, v.negative_zero)
    assert round_bits(v, bits) == v
    return hex_literal(v, bits, suffix)


def d(v):
    return lit(v)


def f(v):
    return lit(v, 24, "f")


class Header:
    def __init__(self, name, what, namespace):
        self.name = name
        self.namespace = namespace
        self.lines = ["// Generated by tools/gen/complex_tables.py; do not edit by hand.",
                      "// " + what, "#pragma once", "", "namespace %s {" % namespace, ""]

    def table(self, comment, ctype, name, rows, fmt, align=64):
        self.lines += ["// " + c if c else "//" for c in comment.split("\n")]
        width = len(rows[0]) if isinstance(rows[0], (list, tuple)) else 1
        dims = "[%d]" % len(rows) + ("[%d]" % width if width > 1 else "")
        self.lines.append("alignas(%d) inline constexpr %s %s%s = {" % (align, ctype, name, dims))
        if width == 1:
            for i in range(0, len(rows), 4):
                self.lines.append("    " + ", ".join(fmt(v) for v in rows[i:i + 4]) + ",")
        else:
            for row in rows:
                self.lines.append("    {" + ", ".join(fmt(v) for v in row) + "},")
        self.lines += ["};", ""]

    def alias_rsqrt(self, rows):
        """ZamAbsRsqrtTable is the first 512 entries of the extended-precision square-root seed:
        the same rule, so one table serves both. The rows are checked against that header."""
        seed = read_sqrt_seed()
        if len(seed) < len(rows):
            fail("sqrt_seed length", len(seed), len(rows))
        for k, v in enumerate(rows):
            if seed[k] != float(v):
                fail("sqrt_seed %d" % k, seed[k], float(v))
        self.include("vm/xprec/xprec_tables.h")
        self.lines += [
            "// ZamAbsRsqrtTable: entry 256 p + j (p = 0, 1; j = 0 .. 255) is 1/sqrt((1 + j/256) 2^p)",
            "// rounded to the nearest multiple of 2^-11: the square-root seed of the extended-precision",
            "// routines, whose first 512 entries follow that rule.",
            "inline constexpr const double (&ZamAbsRsqrtTable)[%d] = xprec_detail::sqrt_seed;" % len(seed),
            ""]

    def alias(self, comment, name, path, namespace, shared, rows, ctype="double"):
        """`name` is the array `shared` of the header at `path`, which holds the rows one
        after the other and whose first rows follow the same rule: one table serves both.
        The rows are checked against that header."""
        held = read_shared_array(path, shared)
        flat = [float(v) for row in rows for v in row]
        if len(held) < len(flat):
            fail("%s length" % shared, len(held), len(flat))
        for k, v in enumerate(flat):
            if held[k] != v:
                fail("%s %d" % (shared, k), held[k], v)
        self.include(path)
        self.lines += ["// " + c if c else "//" for c in comment.split("\n")]
        self.lines += ["inline constexpr const %s (&%s)[%d] = %s::%s;" % (ctype, name, len(held), namespace, shared),
                       ""]

    def include(self, path):
        """The include line of `path`, in order among those already there."""
        line = '#include "%s"' % path
        first = not self.lines[4].startswith("#include")
        at = 4
        while self.lines[at].startswith("#include") and self.lines[at] < line:
            at += 1
        self.lines[at:at] = [line, ""] if first else [line]

    def write(self, directory):
        self.lines += ["}  // namespace %s" % self.namespace, ""]
        os.makedirs(directory, exist_ok=True)
        with open(os.path.join(directory, self.name), "w") as out:
            out.write("\n".join(self.lines))


# ---------------------------------------------------------------- arc tangent fits
ATAN_DIGITS = {
    "ep": ["0.999775230884552", "-0.3255053460597992", "0.15457193553447723", "-0.0435258150100708"],
    "la": ["1.0", "-0.3333304226398468", "0.1999192088842392", "-0.1419752836227417", "0.1061486303806305",
           "-0.07444412261247635", "0.041934505105018616", "-0.015573070384562016", "0.0027187317609786987"],
    "ha": ["-0.33333146572113037", "0.1998681277036667", "-0.13994714617729187", "0.08499748259782791"],
}
# The reduced quotient of the high-accuracy kernels: |t| <= 0.375 on every
# interval (the widest is the first, t = |y|/|x| below 0.375).
HA_REDUCED = 0.375


def read_atan_constants(root):
    """The float literals of the ep, la and c1 .. c4 fields of float_arctan.h, in order."""
    import re
    text = open(os.path.join(root, "vm", "shared", "atan2", "float_arctan.h")).read()
    def floats(name):
        m = re.search(r"\.%s = \{([^}]*)\}" % name, text)
        return [v.strip().rstrip("f") for v in m.group(1).split(",")]
    ha = [re.search(r"\.c%d = ([^,]*)f," % k, text).group(1) for k in range(1, 5)]
    return {"ep": floats("ep"), "la": floats("la"), "ha": ha}


def atan_fits(root):
    """The three polynomials with their intervals and bounds; checks the header's digits."""
    found = read_atan_constants(root)
    for name, digits in ATAN_DIGITS.items():
        for k, (got, want) in enumerate(zip(found[name], digits)):
            check("atan %s[%d]" % (name, k), mpf(got), want, as_float=True)
        if len(found[name]) != len(digits):
            fail("atan %s length" % name, len(found[name]), len(digits))
    ep = Polynomial("ep", "atan t", [flt(mpf(v)) for v in ATAN_DIGITS["ep"]], -1, 1, mpmath.atan, "relative",
                    lowest_power=1, power_step=2, ctype="float")
    la = Polynomial("la", "atan t", [flt(mpf(v)) for v in ATAN_DIGITS["la"]], -1, 1, mpmath.atan, "relative",
                    lowest_power=1, power_step=2, ctype="float")
    ha = Polynomial("ha", "atan t", [1.0] + [flt(mpf(v)) for v in ATAN_DIGITS["ha"]], -HA_REDUCED, HA_REDUCED,
                    mpmath.atan, "relative", lowest_power=1, power_step=2, ctype="float")
    return [(p, error_bound(p)) for p in (ep, la, ha)]


def print_fits(root):
    for p, bound in atan_fits(root):
        print("%s: %s on [%s, %s], relative error at most %r (%s)" % (
            p.name, p.what, mpmath.nstr(p.lo, 17), mpmath.nstr(p.hi, 17), bound, hex_double(bound)))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    if sys.argv[1:] == ["--fits"]:
        print_fits(os.path.join(here, "..", ".."))
        return
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..")
    exp64 = exp2_64()

    s = Header("complex_tables.h", "Tables the complex-double and complex-float kernels share.",
               "qor_vm::complex_tables")
    s.alias_rsqrt(abs_rsqrt())
    s.alias("ZamZExpHaExpTable: row j = (T, R), T = 2^(j/64) rounded, R = (2^(j/64) - T)/T rounded\n"
            "(a relative correction), row j at entries 2j and 2j + 1: the exponential kernels' table of\n"
            "that rule.",
            "ZamZExpHaExpTable", "vm/shared/exp/exp2_tables.h", "shared_exp", "exp2_64_relative_pairs",
            [(t, r) for t, r, _ in exp64])
    s.table("ZamZExpHaSinCosTable: row j of t = j pi/32 = (cos t - Cb, sin t rounded, sin t - Sh\n"
            "rounded to 24 bits, Cb), Cb the signed power of two with 0.75 <= |cos t|/|Cb| < 1.5 (the\n"
            "power of two nearest to |cos t|; 0 where cos t = 0). The zeros of rows 0, 16, 32 and 48 carry\n"
            "their signs: they give e^(x - 0i) its -0. The float exponential reads it too.",
            "double", "ZamZExpHaSinCosTable", exp_sincos(), d)
    s.write(os.path.join(root, "vm", "shared", "complex"))

    h = Header("complex_tables.h", "Tables of the complex-double kernels; the shared ones come from vm/shared/complex.",
               "qor_vm::complex_tables")
    h.include("vm/shared/complex/complex_tables.h")
    h.alias("ZamZExpLaExpTable: row j = (T, A), T = 2^(j/64) rounded, A = 2^(j/64) - T rounded\n"
            "(an absolute correction), row j at entries 2j and 2j + 1: the exponential kernels' table of\n"
            "that rule, whose row 64 only the hyperbolic routines read.",
            "ZamZExpLaExpTable", "vm/shared/exp/exp2_tables.h", "shared_exp", "exp2_64_absolute_pairs",
            [(t, a) for t, _, a in exp64])
    h.table("ZamLnEpLogTable: row j = (ln c, 1/c) for c = 1 + j/256, each rounded.", "double",
            "ZamLnEpLogTable", ln_ep(), d)
    h.table("ZamLnLogTable: row j = (rc, hi, lo), rc = round(2048/(1 + j/64))/2048, hi + lo = -ln rc\n"
            "with hi a multiple of 2^-42 (so that e ln2_hi + hi is exact for every exponent e).",
            "double", "ZamLnLogTable", ln_la_ha(), d)
    h.write(os.path.join(root, "vm", "kernels", "complex_d"))

    g = Header("complex_f_tables.h", "Tables of the complex-float kernels.", "qor_vm::complex_f_tables")
    g.alias("cExpLaExp2Table: row j = (T, R), T = 2^(j/128) rounded toward zero to float,\n"
            "R = (2^(j/128) - T)/T rounded to float, row j at entries 2j and 2j + 1: the float\n"
            "exponential's table of that rule.",
            "cExpLaExp2Table", "vm/shared/exp/exp2_tables.h", "shared_exp", "exp2_128_float_pairs",
            exp2_128_float(), ctype="float")
    g.table("cLnLogTable: row j = (lnhi, lnlo, rcp), rcp the multiple of 2^-8 nearest to\n"
            "1/(1 + j/64), lnhi = -ln rcp rounded toward zero to a multiple of 2^-14,\n"
            "lnlo = -ln rcp - lnhi rounded to float.", "float", "cLnLogTable", cln_float(), f)
    g.write(os.path.join(root, "vm", "kernels", "complex_f"))


if __name__ == "__main__":
    main()
