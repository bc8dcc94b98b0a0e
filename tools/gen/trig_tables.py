#!/usr/bin/env python3
"""Tables of the trigonometric kernels and their scalar routines.

Writes four headers, tan_table.h into vm/kernels/trig/ and the others into
vm/shared/sincos/ (the tables the complex kernels read too):
  trig_reduce_tables.h  the 25-bit digits of 2/pi (ZamTrigTwoOverPiChunks) and
                        the per-exponent 192-bit windows of 1/pi
                        (ZamTrigInvTwoPiBits);
  sincos_tables.h       sine and cosine of j pi/32, j pi/64 and j pi/256
                        (ZamSinCosTable64, ZamSinCosTable128, ZamSinCosTable512);
  tan_table.h           Taylor expansions of tan and of tan x + 1/(x - pi/2)
                        about j pi/32 (ZamTanTable32);
  strig_tables.h        the float reduction's 96-bit windows of 2/pi
                        (TwoOverPiBits) and the float sine table (sTrigSinTable).

Every entry is computed with mpmath from the rule its comment in the header
states. At multiples of pi/2 the sines, cosines and tangents are taken exact
(0 or +-1), never from mpmath, whose values there carry tiny residues that
would round into the tails. The rows the kernels' documentation prints are
asserted before anything is written, so a wrong rule stops the script.

Usage: python3 tools/gen/trig_tables.py [output directory]
       python3 tools/gen/trig_tables.py --fits   (the error bounds of the double
                                                 sine and cosine polynomials, printed)
(with a directory given, all four headers are written there)
"""
import math
import os
import struct
import sys
from fractions import Fraction

import mpmath
from mpmath import mp, mpf

# The rounding helpers of the exponential tables: round_bits(v, bits, mode)
# (n nearest-even, z toward zero), dbl and flt.
from exp_tables import dbl, flt, round_bits

import table_header
from table_header import u32, u64

mp.prec = 700


def as_float(x):
    """A Python float or decimal string rounded to binary32, as an exact mpf."""
    return mpf(struct.unpack("<f", struct.pack("<f", float(x)))[0])


def hex_literal(v, bits, suffix="", negative_zero=False):
    v = mpf(v)
    if v == 0:
        return ("-" if negative_zero else "") + "0x0p+0" + suffix
    sign = "-" if v < 0 else ""
    m, e = mpmath.frexp(abs(v))
    mant = int(mpmath.ldexp(m, bits))
    assert mpmath.ldexp(mant, e - bits) == abs(v), "value does not fit the format"
    width = (bits + 3) // 4
    return "%s0x%0*Xp%+d%s" % (sign, width, mant, e - bits, suffix)


class Value:
    """A table value with an explicit sign for zeros."""

    def __init__(self, v, negative_zero=False):
        self.v = mpf(v)
        self.negative_zero = negative_zero and self.v == 0

    def d(self):
        assert dbl(self.v) == self.v
        return hex_literal(self.v, 53, "", self.negative_zero)

    def f(self):
        assert flt(self.v) == self.v
        return hex_literal(self.v, 24, "f", self.negative_zero)


def fail(what, got, want):
    sys.exit("trig_tables: %s: got %r, expected %r" % (what, got, want))


def check(what, got, want):
    if got != want:
        fail(what, got, want)


def check_double(what, value, decimal):
    """value (Value or mpf) against the double named by a decimal string."""
    v = value.v if isinstance(value, Value) else value
    neg0 = isinstance(value, Value) and value.negative_zero
    want = float(decimal)
    if float(v) != want or (v == 0 and neg0 != (math.copysign(1.0, want) < 0)):
        fail(what, float(v), want)


def check_float(what, value, decimal):
    v = value.v if isinstance(value, Value) else value
    want = as_float(decimal)
    if v != want:
        fail(what, float(v), float(want))


# ---------------------------------------------------------------- pi bits
# floor(2^BITS / pi): every table below is a window of this one integer.
BITS = 1400


def inv_pi_integer():
    saved = mp.prec
    mp.prec = BITS + 200
    scaled = mpmath.ldexp(1, BITS) / mpmath.pi
    whole = int(mpmath.floor(scaled))
    frac = scaled - whole
    # The window is exact only if the fraction is well clear of 0 and 1.
    assert mpmath.ldexp(1, -100) < frac < 1 - mpmath.ldexp(1, -100)
    mp.prec = saved
    return whole


INV_PI = inv_pi_integer()


def floor_pow2_over_pi(k):
    """floor(2^k / pi) for k <= BITS (0 for k < 1)."""
    assert k <= BITS
    if k < 0:
        return 0
    return INV_PI >> (BITS - k)


# ---------------------------------------------------------------- exact angles
def sin_cos_pi_fraction(num, den):
    """(sin, cos) of pi*num/den, exact at multiples of pi/2."""
    q = Fraction(2 * num, den)
    if q.denominator == 1:
        quarter = q.numerator % 4
        return [(mpf(0), mpf(1)), (mpf(1), mpf(0)), (mpf(0), mpf(-1)), (mpf(-1), mpf(0))][quarter]
    a = mpmath.pi * num / den
    return mpmath.sin(a), mpmath.cos(a)


def nearest_power_of_two(v):
    """The power of two nearest to |v| by absolute distance, with the sign of v."""
    if v == 0:
        return mpf(0)
    e = int(mpmath.floor(mpmath.log(abs(v), 2)))
    lo, hi = mpmath.ldexp(1, e), mpmath.ldexp(1, e + 1)
    p = lo if abs(v) - lo < hi - abs(v) else hi
    return p if v > 0 else -p


# ---------------------------------------------------------------- output
def Header(name, what):
    return table_header.Header("tools/gen/trig_tables.py", "qor_vm::trig_tables", name, what,
                               blank_comment_lines="//")


# ---------------------------------------------------------------- reduction tables
def two_over_pi_chunks():
    # d_i = floor(2^(25 i) 2/pi) mod 2^25; entry i = d_i 2^(201 - 25 i).
    digits = [floor_pow2_over_pi(25 * i + 1) % (1 << 25) for i in range(1, 50)]
    check("2/pi digit 1", digits[0], 0x145F306)
    check("2/pi digit 2", digits[1], 0x1B93910)
    check("2/pi digit 3", digits[2], 0xA94FE1)
    entries = [mpf(0)] + [mpmath.ldexp(d, 201 - 25 * i) for i, d in enumerate(digits, 1)]
    entries += [mpf(0), mpf(0)]
    total = sum(entries)
    exact = 2 / mpmath.pi * mpmath.ldexp(1, 201)
    # The entries add up to 2/pi 2^201 cut after 1225 bits.
    assert 0 <= exact - total < mpmath.ldexp(1, 201 - 1225)
    for i, v in enumerate(entries):
        if 1 <= i <= 49:
            assert v < mpmath.ldexp(1, 226 - 25 * i)
    return entries


def inv_two_pi_bits():
    # W_e = floor(2^(e - 884) / pi) mod 2^192, as three words, high first.
    rows = []
    for e in range(2048):
        w = floor_pow2_over_pi(e - 884) % (1 << 192)
        rows.append((w >> 128, (w >> 64) & ((1 << 64) - 1), w & ((1 << 64) - 1)))
    for e in range(886):
        check("ZamTrigInvTwoPiBits %d is zero" % e, rows[e], (0, 0, 0))
    for e in range(886, 2048):
        if rows[e] == (0, 0, 0):
            fail("ZamTrigInvTwoPiBits %d is non-zero" % e, rows[e], "non-zero")
    return rows


def float_two_over_pi_bits():
    # W(e) = floor((2/pi) 2^(e - 56)) mod 2^96 = floor(2^(e - 55) / pi) mod 2^96.
    rows = []
    for e in range(256):
        w = floor_pow2_over_pi(e - 55) % (1 << 96) if e >= 55 else 0
        rows.append((w >> 64, (w >> 32) & 0xFFFFFFFF, w & 0xFFFFFFFF))
    for e in range(57):
        check("TwoOverPiBits %d" % e, rows[e], (0, 0, 0))
    check("TwoOverPiBits 57", rows[57], (0, 0, 1))
    check("TwoOverPiBits 120", rows[120], (0x00000000, 0xA2F9836E, 0x4E441529))
    check("TwoOverPiBits 121", rows[121], (0x00000001, 0x45F306DC, 0x9C882A53))
    check("TwoOverPiBits 152", rows[152], (0xA2F9836E, 0x4E441529, 0xFC2757D1))
    check("TwoOverPiBits 254", rows[254], (0x4D377036, 0xD8A5664F, 0x10E4107F))
    check("TwoOverPiBits 255", rows[255], (0x9A6EE06D, 0xB14ACC9E, 0x21C820FF))
    return rows


# ---------------------------------------------------------------- sine-cosine tables
def sincos64():
    """Entry j of j pi/32: (E0 cos trailing, E1 sin high, E2 sin low, E3 cos lead)."""
    lead = {}
    for m in range(32):
        if m <= 7 or m >= 25:
            lead[m] = mpf(1)
        elif m <= 12 or m >= 20:
            lead[m] = mpf(0.5)
        elif m in (13, 14, 18, 19):
            lead[m] = mpf(0.25)
        elif m in (15, 17):
            lead[m] = mpf(0.125)
        else:
            lead[m] = mpf(0)
    rows = []
    for j in range(64):
        s, c = sin_cos_pi_fraction(j, 32)
        if j <= 15 or j >= 49:
            e3 = lead[j % 32]
        else:
            e3 = -lead[j % 32]
        e1 = dbl(s)
        e2 = round_bits(s - e1, 24)
        e0 = dbl(c - e3)
        row = [Value(e0), Value(e1), Value(e2), Value(e3)]
        if j in (16, 48):
            row[3] = Value(0, negative_zero=True)
        if j == 48:
            row[0] = Value(0, negative_zero=True)
        # E3 is the power of two nearest to cos by absolute distance.
        assert e3 == nearest_power_of_two(c)
        rows.append(row)
    exact = {0: (0, 0, 0, 1), 16: (0, 1, 0, "-0"), 32: (0, 0, 0, -1), 48: ("-0", -1, 0, "-0")}
    for j, want in exact.items():
        for f in range(4):
            check_double("ZamSinCosTable64 %d.%d" % (j, f), rows[j][f], str(want[f]))
    return rows


def sincos128():
    """Entry j of j pi/64: (cos trailing, sin high, sin low, cos lead)."""
    rows = []
    for j in range(128):
        s, c = sin_cos_pi_fraction(j, 64)
        cl = nearest_power_of_two(c)
        sh = dbl(s)
        rows.append([Value(dbl(c - cl)), Value(sh), Value(round_bits(s - sh, 24)), Value(cl)])
    for j, want in {0: (0, 0, 0, 1), 32: (0, 1, 0, 0), 64: (0, 0, 0, -1), 96: (0, -1, 0, 0)}.items():
        for f in range(4):
            check_double("ZamSinCosTable128 %d.%d" % (j, f), rows[j][f], str(want[f]))
    return rows


def sincos512():
    """Entry j of j pi/256: (CT, CL, SH, SL)."""
    rows = []
    for j in range(512):
        s, c = sin_cos_pi_fraction(j, 256)
        cl = nearest_power_of_two(c)
        sh = dbl(s)
        rows.append([Value(dbl(c - cl)), Value(cl), Value(sh), Value(round_bits(s - sh, 24, "z"))])
    for j, want in {0: (0, 1, 0, 0), 128: (0, 0, 1, 0), 256: (0, -1, 0, 0), 384: (0, 0, -1, 0)}.items():
        for f in range(4):
            check_double("ZamSinCosTable512 %d.%d" % (j, f), rows[j][f], str(want[f]))
    return rows


def strig_sin_table():
    """Entry j of 2 pi j/256: (f0, f1, f2, f3) in float."""
    rows = []
    for j in range(256):
        s, c = sin_cos_pi_fraction(2 * j, 256)
        if c == 0:
            k = mpf(0)
        else:
            lg = mpmath.log(abs(c), 2)
            # |cos| = sqrt(1/2) sits halfway between two exponents: n = 0 there.
            n = 0 if j % 64 == 32 else int(mpmath.nint(lg))
            k = mpmath.ldexp(1 if c > 0 else -1, n)
        f1 = flt(s)
        rows.append([Value(flt(c - k)), Value(f1), Value(flt(s - f1)), Value(k)])
    printed = {
        0: ("0", "0", "0", "1"),
        1: ("-0.00030118131", "0.024541229", "-4.86716001e-10", "1"),
        32: ("-0.292893231", "0.707106769", "1.21016175e-08", "1"),
        63: ("-0.00670877146", "0.999698818", "9.66254299e-10", "0.03125"),
        64: ("0", "1", "0", "0"),
        128: ("0", "0", "0", "-1"),
    }
    for j, want in printed.items():
        for f in range(4):
            check_float("sTrigSinTable %d.%d" % (j, f), rows[j][f], want[f])
    return rows


# ---------------------------------------------------------------- tangent table
def tan_derivative_polynomials(count):
    """Integer coefficient lists of P_k with tan^(k)(x) = P_k(tan x)."""
    polys = [[0, 1]]  # P_0(t) = t
    for _ in range(count):
        p = polys[-1]
        dp = [i * p[i] for i in range(1, len(p))]  # P'
        nxt = [0] * (len(dp) + 2)
        for i, c in enumerate(dp):  # P' (1 + t^2)
            nxt[i] += c
            nxt[i + 2] += c
        polys.append(nxt)
    return polys


def bernoulli_pole_series(k):
    """Coefficient of w^k in -cot(w) + 1/w."""
    if k % 2 == 0:
        return mpf(0)
    n = (k + 1) // 2
    return mpmath.ldexp(1, 2 * n) * abs(mpmath.bernoulli(2 * n)) / mpmath.factorial(2 * n)


TAN_DEGREES = [8, 9, 10, 2, 11, 3, 12, 4, 13, 5, 14, 6, 15, 7]


def tan_table():
    polys = tan_derivative_polynomials(16)
    exact_tan = {0: mpf(0), 8: mpf(1), 24: mpf(-1)}
    entries = []
    for i in range(32):
        pole = 9 <= i <= 23
        a = mpmath.pi * i / 32
        if i == 16:
            coef = [bernoulli_pole_series(k) for k in range(16)]
        else:
            t = exact_tan[i] if i in exact_tan else mpmath.tan(a)
            coef = [sum(c * t ** p for p, c in enumerate(polys[k])) / mpmath.factorial(k)
                    for k in range(16)]
            if pole:
                d = a - mpmath.pi / 2
                coef = [coef[k] + (-1) ** k / d ** (k + 1) for k in range(16)]
        fields = [Value(dbl(coef[k])) for k in TAN_DEGREES]
        value_hi = dbl(coef[0])
        fields += [Value(value_hi), Value(dbl(coef[0] - value_hi))]
        if pole:
            fields += [Value(0), Value(dbl(coef[1])), Value(1)]
            mask = 0xFFFFFFF800000000
        else:
            lead = nearest_power_of_two(coef[1])
            fields += [Value(lead), Value(dbl(coef[1] - lead)), Value(0)]
            mask = 0
        entries.append((fields, mask))
    # Leads of the slope in the regular entries.
    for i in list(range(0, 9)) + list(range(24, 32)):
        want = 2 if i in (7, 8, 24, 25) else 1
        check("ZamTanTable32 %d field 16" % i, entries[i][0][16].v, mpf(want))
    # Entry 16 (pi/2): value, its tail and the slope lead 0, slope 1/3.
    for f in (14, 15, 16):
        check("ZamTanTable32 16 field %d" % f, entries[16][0][f].v, mpf(0))
    check_double("ZamTanTable32 16 field 17", entries[16][0][17], repr(1.0 / 3.0))
    # Mirror rule: entries i and 32 - i share odd coefficients and negate even
    # ones, the values included.
    for i in range(1, 16):
        mine, theirs = entries[i][0], entries[32 - i][0]
        for f, degree in enumerate(TAN_DEGREES):
            sign = 1 if degree % 2 else -1
            check("ZamTanTable32 mirror %d.%d" % (i, f), theirs[f].v, sign * mine[f].v)
        for f, sign in ((14, -1), (15, -1), (16, 1), (17, 1), (18, 1)):
            check("ZamTanTable32 mirror %d.%d" % (i, f), theirs[f].v, sign * mine[f].v)
        check("ZamTanTable32 mirror %d mask" % i, entries[32 - i][1], entries[i][1])
    return entries


# ---------------------------------------------------------------- headers
def reduce_header(chunks, bits):
    h = Header("trig_reduce_tables.h", "Bits of 2/pi and 1/pi for the reductions of large arguments.")
    h.rows("ZamTrigTwoOverPiChunks: entry i (1 .. 49) is d_i 2^(201 - 25 i), d_i the i-th 25-bit\n"
           "digit of 2/pi, floor(2^(25 i) 2/pi) mod 2^25; entries 0, 50 and 51 are 0. The\n"
           "entries add up to 2/pi 2^201 cut after 1225 bits.",
           "double", "ZamTrigTwoOverPiChunks", [[Value(v).d()] for v in chunks])
    h.rows("ZamTrigInvTwoPiBits: row e (the biased exponent of a double) holds the 192-bit\n"
           "integer W_e = floor(2^(e - 884)/pi) mod 2^192 as three words, most significant\n"
           "first. Rows up to e = 885 are zero.",
           "uint64_t", "ZamTrigInvTwoPiBits", [[u64(w) for w in row] for row in bits], align=64)
    return h


def sincos_header(t64, t128, t512):
    h = Header("sincos_tables.h", "Sines and cosines of the angles of a full turn, split for exact products.")
    h.rows("ZamSinCosTable64: row j of a_j = j pi/32 (j = 0 .. 63):\n"
           "  E0 = cos a_j - E3 rounded, E1 = sin a_j rounded, E2 = sin a_j - E1 rounded to\n"
           "  24 bits, E3 = the power of two nearest to cos a_j with its sign (0 at j = 16, 48).",
           "double", "ZamSinCosTable64", [[v.d() for v in row] for row in t64], align=64)
    h.rows("ZamSinCosTable128: row j of a_j = j pi/64 (j = 0 .. 127), in the layout of\n"
           "ZamSinCosTable64: cos trailing, sin high, sin low (24 bits, nearest), cos lead\n"
           "(the power of two nearest to cos a_j, 0 where cos a_j = 0).",
           "double", "ZamSinCosTable128", [[v.d() for v in row] for row in t128], align=64)
    h.rows("ZamSinCosTable512: row j of a_j = j pi/256 (j = 0 .. 511):\n"
           "  CT = cos a_j - CL rounded, CL = the power of two nearest to cos a_j with its\n"
           "  sign (0 where cos a_j = 0), SH = sin a_j rounded, SL = sin a_j - SH cut toward\n"
           "  zero to 24 bits. Row (j + 128) mod 512 holds the cosine of a_j in SH + SL.",
           "double", "ZamSinCosTable512", [[v.d() for v in row] for row in t512], align=64)
    return h


def tan_header(entries):
    h = Header("tan_table.h", "Taylor expansions of the tangent about j pi/32.")
    h.raw("// One expansion: the coefficients of degrees 8, 9, 10, 2, 11, 3, 12, 4, 13, 5, 14,\n"
          "// 6, 15, 7 (in this order), the value at the centre as head and tail, the slope\n"
          "// as a power-of-two lead and a tail, 1 in pole rows (0 otherwise), and the mask\n"
          "// that cuts the reciprocal of the distance to the pole (0 in regular rows).\n"
          "struct ZamTanExpansion {\n"
          "  double coefficient[14];\n"
          "  double value, value_tail;\n"
          "  double slope_lead, slope_tail;\n"
          "  double pole;\n"
          "  uint64_t pole_mask;\n"
          "};\n")
    h.comment("ZamTanTable32: row i of a_i = i pi/32. Rows 0 .. 8 and 24 .. 31 expand tan;\n"
              "rows 9 .. 23 expand g(x) = tan x + 1/(x - pi/2), which has no pole at pi/2\n"
              "(their slope lead is 0, the slope tail holds g'(a_i) rounded). Each value is\n"
              "rounded to the nearest double.")
    h.lines.append("alignas(64) inline constexpr ZamTanExpansion ZamTanTable32[32] = {")
    for fields, mask in entries:
        vals = [v.d() for v in fields]
        h.lines.append("    {{" + ", ".join(vals[:14]) + "},")
        h.lines.append("     " + ", ".join(vals[14:]) + ", " + u64(mask) + "},")
    h.lines += ["};", ""]
    return h


def strig_header(bits, table):
    h = Header("strig_tables.h", "Tables of the float large-argument reduction.")
    h.rows("TwoOverPiBits: row e (the biased exponent of a float) holds the 96-bit integer\n"
           "W(e) = floor((2/pi) 2^(e - 56)) mod 2^96 as three words, most significant first.",
           "uint32_t", "TwoOverPiBits", [[u32(w) for w in row] for row in bits], align=64)
    h.rows("sTrigSinTable: row j of a_j = 2 pi j/256: f0 = cos a_j - k_j rounded,\n"
           "f1 = sin a_j rounded, f2 = sin a_j - f1 rounded, f3 = k_j, the signed power of\n"
           "two 2^n with n the integer nearest to log2|cos a_j| (n = 0 where |cos a_j| =\n"
           "sqrt(1/2), k_j = 0 where cos a_j = 0).",
           "float", "sTrigSinTable", [[v.f() for v in row] for row in table], align=64)
    return h



# ---------------------------------------------------------------- fits
# The polynomials of the double sine, cosine and sine-cosine kernels and of
# the scalar sine and cosine routines, as the records of
# vm/shared/sincos/dtrig_constants.h, dsin.cpp, dsincos.cpp and
# vm/shared/sincos/trig_cores.h give them digit by digit, with the error bound each comment and Fit row carries
# (error_bound() of vm_records.py: the coefficients as stored, against the
# function).
def double_sine_fits():
    from vm_records import Polynomial, error_bound
    half_pi = mp.pi / 2
    sine = lambda p: mpmath.sin(p)
    ep = ["-0.16666659550427829", "0.0083330662460856901", "-0.00019809602902257352",
          "2.605780638722852e-06"]
    la = ["-0.16666666666666183", "0.0083333333332851894", "-0.00019841269824944237",
          "2.755731658449074e-06", "-2.5051879126742989e-08", "1.6048055576979365e-10",
          "-7.3728090972650701e-13"]
    la_sine = ["-0.16666666666666186", "0.0083333333332855416", "-0.00019841269825056256",
               "2.7557316600552628e-06", "-2.5051880273862881e-08", "1.6048095404959637e-10",
               "-7.3733445331106646e-13"]
    odd = lambda digits: [1.0] + [float(d) for d in digits]
    # The high-accuracy sine-cosine's Taylor terms on the remainder of its
    # reduction by pi/64.
    ha_s = ["-0.16666666666666666", "0.0083333333333333332", "-0.00019841269841269841"]
    ha_c = ["-0.5", "0.041666666666666664", "-0.0013888888888888889"]
    r = mp.pi / 128
    # The scalar routines' Taylor terms on the remainder of the reduction by
    # pi/32 (vm/shared/sincos/trig_cores.h kSinCos).
    core_s = ["-0.16666666666666666", "0.0083333333333333332", "-0.00019841269841269841",
              "2.7557319223985893e-06"]
    core_c = ["-0.5", "0.041666666666666664", "-0.0013888888888888889", "2.4801587301587302e-05"]
    r32 = mp.pi / 64
    return [
        ("trig_cores.h kSinCos s1 .. s4: sin r on [-pi/64, pi/64], relative",
         Polynomial("routine", "sin r", odd(core_s), -r32, r32, sine, "relative", 1, 2)),
        ("trig_cores.h kSinCos c1 .. c4: cos r on [-pi/64, pi/64], relative",
         Polynomial("routine", "cos r", [1.0] + [float(d) for d in core_c], -r32, r32,
                    lambda x: mpmath.cos(x), "relative", 0, 2)),
        ("dsincos.cpp ha_s1 .. ha_s3: sin r on [-pi/128, pi/128], relative",
         Polynomial("ha", "sin r", odd(ha_s), -r, r, sine, "relative", 1, 2)),
        ("dsincos.cpp ha_c1 .. ha_c3: cos r on [-pi/128, pi/128], relative",
         Polynomial("ha", "cos r", [1.0] + [float(d) for d in ha_c], -r, r, lambda x: mpmath.cos(x),
                    "relative", 0, 2)),
        ("dtrig_constants.h kEpSine: sin p on [-pi/2, pi/2], absolute",
         Polynomial("ep", "sin p", odd(ep), -half_pi, half_pi, sine, "absolute", 1, 2)),
        ("dtrig_constants.h kLaSine: sin p on [-pi/2, pi/2], relative",
         Polynomial("la", "sin p", odd(la), -half_pi, half_pi, sine, "relative", 1, 2)),
        ("dsin.cpp la_d1 .. la_d7: sin p on [-pi/2, pi/2], relative",
         Polynomial("la", "sin p", odd(la_sine), -half_pi, half_pi, sine, "relative", 1, 2)),
    ]


def print_fits():
    from vm_records import error_bound
    mp.prec = 200
    for what, poly in double_sine_fits():
        print("%s: %.2g" % (what, error_bound(poly)))

if __name__ == "__main__":
    if sys.argv[1:] == ["--fits"]:
        print_fits()
        sys.exit(0)
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.join(here, "..", "..")
    trig = os.path.join(root, "vm", "kernels", "trig")
    shared = os.path.join(root, "vm", "shared", "sincos")
    if len(sys.argv) > 1:
        trig = shared = sys.argv[1]
    headers = [
        (shared, reduce_header(two_over_pi_chunks(), inv_two_pi_bits())),
        (shared, sincos_header(sincos64(), sincos128(), sincos512())),
        (trig, tan_header(tan_table())),
        (shared, strig_header(float_two_over_pi_bits(), strig_sin_table())),
    ]
    for out, h in headers:
        h.write(out)
