#!/usr/bin/env python3
"""Tables of the exponential and logarithm kernels.

Writes one header per family into vm/kernels/exp/ (dexp_tables.h, ...). Every
entry is computed with mpmath at high precision by the rule its comment in the
header states, rounded as that rule says and written as an exact hexadecimal
literal. Rows that the kernels' documentation lists for checking are asserted
here before anything is written, so a wrong rule stops the script.

Also writes the records and tables shared with other groups into vm/shared/exp/ and
vm/shared/log/.

Usage: python3 tools/gen/exp_tables.py [output directory [repository root]]
"""
import os
import struct
import sys

import mpmath
from mpmath import mp, mpf

from mp_rounding import round_bits
import table_header
from table_header import u32, u64

mp.prec = 300


# ---------------------------------------------------------------- rounding
def round_multiple(v, quantum, mode="n"):
    """v rounded to a multiple of quantum (n nearest-even, z toward zero, u up, d down)."""
    q = mpf(v) / quantum
    if mode == "n":
        r = mpmath.nint(q)
    elif mode == "z":
        r = mpmath.floor(q) if q > 0 else mpmath.ceil(q)
    elif mode == "u":
        r = mpmath.ceil(q)
    else:
        r = mpmath.floor(q)
    return r * quantum


def dbl(v):
    return round_bits(v, 53)


def flt(v):
    return round_bits(v, 24)


def as_double(x):
    """Python float (binary64) as an exact mpf."""
    return mpf(x)


def as_float(x):
    return mpf(struct.unpack("<f", struct.pack("<f", x))[0])


def double_bits(v):
    return struct.unpack("<Q", struct.pack("<d", float(v)))[0]


def float_bits(v):
    return struct.unpack("<I", struct.pack("<f", float(v)))[0]


def hex_literal(v, bits, suffix=""):
    v = mpf(v)
    if v == 0:
        return ("-" if mpmath.sign(v) < 0 else "") + "0x0p+0" + suffix
    sign = "-" if v < 0 else ""
    m, e = mpmath.frexp(abs(v))
    mant = int(mpmath.ldexp(m, bits))
    assert mpmath.ldexp(mant, e - bits) == abs(v), "value does not fit the format"
    width = (bits + 3) // 4
    return "%s0x%0*Xp%+d%s" % (sign, width, mant, e - bits, suffix)


def d_lit(v):
    assert round_bits(v, 53) == v
    return hex_literal(v, 53)


def f_lit(v):
    assert round_bits(v, 24) == v
    return hex_literal(v, 24, "f")


def check(name, got, want):
    """want is a decimal string naming one double (or float): compare exactly."""
    if isinstance(want, float):
        ok = float(got) == want
    else:
        ok = got == want
    if not ok:
        sys.exit("table %s: got %r, expected %r" % (name, float(got) if not isinstance(got, int) else got, want))


def fraction_field(v):
    """The 52-bit fraction field of a double in [1, 2)."""
    return double_bits(v) & ((1 << 52) - 1)


def fraction_field_f(v):
    return float_bits(v) & ((1 << 23) - 1)


# ---------------------------------------------------------------- output
def Header(name, what):
    return table_header.Header("tools/gen/exp_tables.py", "qor_vm::exp_tables", name, what,
                               blank_comment_lines="// ")


# ---------------------------------------------------------------- double Exp
def dexp_tables():
    h = Header("dexp_tables.h", "Tables of the double exponential kernels.")
    # High accuracy: hi = 2^(j/64) rounded, 8 lowest encoding bits cleared;
    # lo = 2^(j/64) - hi rounded.
    pairs = []
    rows = []
    for j in range(64):
        exact = mpmath.power(2, mpf(j) / 64)
        hi = mpf(struct.unpack("<d", struct.pack("<Q", double_bits(dbl(exact)) & ~0xFF))[0])
        lo = dbl(exact - hi)
        rows.append((hi, lo))
        pairs += [d_lit(hi), d_lit(lo)]
    check("dexp ha 1 hi", rows[1][0], 1.010889286051679)
    check("dexp ha 1 lo", rows[1][1], 2.152309189912467e-14)
    check("dexp ha 32 hi", rows[32][0], 1.4142135623730496)
    check("dexp ha 32 lo", rows[32][1], 4.542247107649689e-14)
    check("dexp ha 63 hi", rows[63][0], 1.978456026387903)
    check("dexp ha 63 lo", rows[63][1], 4.800202341691604e-14)
    h.array("2^(j/64) as (hi, lo): hi is the nearest double with its 8 lowest\n"
            "encoding bits cleared, lo the nearest double to 2^(j/64) - hi.",
            "double", "dexp_ha_pairs", pairs)
    # Low accuracy: T0 * 2^(j/1024).
    t0 = as_double(0.1666666673964371)
    la = [dbl(t0 * mpmath.power(2, mpf(j) / 1024)) for j in range(1024)]
    check("dexp la 1", la[1], 0.1667795225124423)
    check("dexp la 512", la[512], 0.2357022614275671)
    check("dexp la 1023", la[1023], 0.33310777729277014)
    h.array("T0 * 2^(j/1024), T0 = 0.1666666673964371 (the monic cubic is about\n"
            "6 e^r, so T0 folds the 1/6 into the table).",
            "double", "dexp_la_values", [d_lit(v) for v in la])
    # Enhanced performance: E0 * 2^(j/64).
    e0 = as_double(5.864894205916309e-05)
    ep = [dbl(e0 * mpmath.power(2, mpf(j) / 64)) for j in range(64)]
    check("dexp ep 32", ep[32], 8.294212927890227e-05)
    check("dexp ep 63", ep[63], 0.00011603435285822898)
    h.array("E0 * 2^(j/64), E0 = 5.864894205916309e-05 (the inverse of the monic\n"
            "quadratic's value at 0).", "double", "dexp_ep_values", [d_lit(v) for v in ep])
    # The scalar routine reads 2^(j/64) with a relative correction from
    # vm/shared/exp/exp2_tables.h (shared_exp2_tables).
    return h


# ---------------------------------------------------------------- double Ln
def ln_scalar_rows():
    """65 rows (rc, Lhi, Llo): rc = 1/(1 + j/64) with 11 significant bits;
    Lhi = -ln(rc) to a multiple of 2^-37 (the last row: ln 2 to 2^-42), Llo the
    rounded remainder."""
    rows = []
    for j in range(65):
        rc = round_bits(1 / (1 + mpf(j) / 64), 11)
        exact = -mpmath.log(rc)
        quantum = mpmath.ldexp(1, -42 if j == 64 else -37)
        hi = round_multiple(exact, quantum)
        rows.append((rc, hi, dbl(exact - hi)))
    check("ln scalar 1 rc", rows[1][0], 0.984375)
    check("ln scalar 1 hi", rows[1][1], 0.01574835697101662)
    check("ln scalar 1 lo", rows[1][2], -2.877450746936954e-12)
    check("ln scalar 2 rc", rows[2][0], 0.9697265625)
    check("ln scalar 2 hi", rows[2][1], 0.030741141556063667)
    check("ln scalar 2 lo", rows[2][2], -1.7831649472762745e-12)
    check("ln scalar 64 hi", rows[64][1], 0.6931471805598903)
    check("ln scalar 64 lo", rows[64][2], 5.497923018708371e-14)
    return rows


LN_SCALAR_COMMENT = ("Scalar rows (rc, Lhi, Llo): rc = 1/(1 + j/64) with 11 significant bits,\n"
                     "Lhi + Llo = -ln(rc), Lhi a multiple of 2^-37 (ln 2 to 2^-42 in the last\n"
                     "row), Llo the remainder rounded.")


def ln_la_vector():
    """T_R = -ln(R/512) for R <= 724, -ln(R/1024) above, R = 512..1024."""
    values = []
    for R in range(512, 1025):
        v = dbl(-mpmath.log(mpf(R) / (512 if R <= 724 else 1024)))
        values.append(v)
    return values


def dln_tables():
    h = Header("dln_tables.h", "Tables of the double natural logarithm kernels.")
    ep, ha = [], []
    ep_rows, ha_rows = [], []
    for j in range(513):
        rc = round_bits(1 / (1 + mpf(j) / 512), 23)
        exact = -mpmath.log(rc) if j < 256 else -mpmath.log(2 * rc)
        L = dbl(exact)
        hi = round_bits(exact, 25, "z")
        lo = dbl(exact - hi)
        ep_rows.append((rc, L))
        ha_rows.append((rc, hi, lo))
        ep += [d_lit(rc), d_lit(L)]
        ha += [d_lit(rc), d_lit(rc), d_lit(hi), d_lit(lo)]
    check("dln ep 1", ep_rows[1][0], 0.9980506896972656)
    check("dln ep 1 L", ep_rows[1][1], 0.0019512126806811802)
    check("dln ep 256", ep_rows[256][0], 0.6666666269302368)
    check("dln ep 256 L", ep_rows[256][1], -0.28768201284713435)
    check("dln ep 512", ep_rows[512][0], 0.5)
    check("dln ep 512 L", ep_rows[512][1], 0.0)
    check("dln ha 1 hi", ha_rows[1][1], 0.001951212645508349)
    check("dln ha 1 lo", ha_rows[1][2], 3.5172831329618426e-11)
    check("dln ha 256 hi", ha_rows[256][1], -0.28768201172351837)
    check("dln ha 256 lo", ha_rows[256][2], -1.1236160041096528e-09)
    h.array("Enhanced-performance pairs (rc, L), j = 0..512: rc = 1/(1 + j/512) with\n"
            "23 significant bits, L = -ln(rc) (j < 256) or -ln(2 rc) (j >= 256).",
            "double", "dln_ep_pairs", ep)
    h.array("High-accuracy rows (rc, rc, Lhi, Llo): rc as in the pairs, Lhi the exact\n"
            "L truncated to 25 significant bits, Llo = L - Lhi rounded.",
            "double", "dln_ha_rows", ha)
    # The low-accuracy values are vm/shared/log/ln_tables.h (shared_ln_tables).
    rows = ln_scalar_rows()
    h.array(LN_SCALAR_COMMENT, "double", "dln_scalar_rows",
            [d_lit(v) for row in rows for v in row], per_line=3)
    return h


# ---------------------------------------------------------------- float Exp
def exp2_128_float_rows():
    """(hi, lo), j = 0..127: hi = 2^(j/128) rounded toward zero to float, lo the
    relative remainder (2^(j/128) - hi)/hi rounded to the nearest float."""
    rows = []
    for j in range(128):
        exact = mpmath.power(2, mpf(j) / 128)
        hi = round_bits(exact, 24, "z")
        rows.append((hi, flt((exact - hi) / hi)))
    return rows


# ---------------------------------------------------------------- double Expm1
def dexpm1_tables():
    h = Header("dexpm1_tables.h", "Tables of the double exp(x)-1 kernels.")
    ep, hi_words, lo_values = [], [], []
    ha_rows = []
    for j in range(128):
        exact = mpmath.power(2, mpf(j) / 128)
        ep.append(fraction_field(dbl(exact)))
        one_hi = 1 + round_multiple(exact - 1, mpmath.ldexp(1, -25))
        lo = dbl(exact - one_hi)
        ha_rows.append((one_hi, lo))
        hi_words.append(fraction_field(one_hi))
        lo_values.append(lo)
    check("dexpm1 ep 1", ep[1], fraction_field(1.0054299011128027))
    check("dexpm1 ep 127", ep[127], fraction_field(1.9891988469672663))
    check("dexpm1 ha 1 hi", float(ha_rows[1][0]), 1.005429893732071)
    check("dexpm1 ha 1 lo", float(ha_rows[1][1]), 7.380731898499822e-09)
    check("dexpm1 ha 64 hi", float(ha_rows[64][0]), 1.4142135679721832)
    check("dexpm1 ha 64 lo", float(ha_rows[64][1]), -5.599088178737374e-09)
    check("dexpm1 ha 127 hi", float(ha_rows[127][0]), 1.9891988337039948)
    check("dexpm1 ha 127 lo", float(ha_rows[127][1]), 1.3263271600328392e-08)
    h.array("Fraction fields of the doubles nearest 2^(j/128) (sign and exponent zero).",
            "uint64_t", "dexpm1_ep_fractions", [u64(v) for v in ep])
    h.array("Fraction fields of 2^(j/128) rounded to 25 fraction bits: 1.hi has at\n"
            "most 26 significant bits, so products with 26-bit factors are exact.",
            "uint64_t", "dexpm1_ha_hi_fractions", [u64(v) for v in hi_words])
    h.array("The doubles nearest 2^(j/128) - 1.hi.", "double", "dexpm1_ha_lo",
            [d_lit(v) for v in lo_values])
    return h


# ---------------------------------------------------------------- double Log10
def log10_scalar_rows(a0, quantum, mode, rnd):
    """65 rows (rc, hi, lo): rc = a0 q_j, q_j = 1/(1 + j/64) to the nearest
    multiple of 1/128; hi + lo = log10(a0/rc) = -log10(q_j), hi a multiple of
    `quantum` (rounded up or down as `mode` says), lo the rest rounded by `rnd`."""
    rows = []
    for j in range(65):
        q = round_multiple(1 / (1 + mpf(j) / 64), mpf(1) / 128)
        exact = -mpmath.log10(q)
        hi = round_multiple(exact, quantum, mode)
        rows.append((a0 * q, hi, rnd(exact - hi)))
    return rows


def dlog10_tables():
    h = Header("dlog10_tables.h", "Tables of the double base-10 logarithm kernels.")
    a0 = mpf(111) / 256
    log10_2 = mpmath.log10(2)
    ep, ha = [], []
    ep_rows, ha_rows = [], []
    for j in range(513):
        c = 1 + mpf(j) / 512
        rc = round_bits(1 / c, 23)
        # The natural-log pair's rounded L times the rounded log10(e), rounded:
        # within an ulp of log10(1/rc) (less log10 2), and the documented rows.
        L = dbl(dbl(-mpmath.log(rc if j < 256 else 2 * rc)) * dbl(1 / mpmath.log(10)))
        ep_rows.append((rc, L))
        ep += [d_lit(rc), d_lit(L)]
        # A multiple of 2^-21 not above a0/c: a0 times 1/c cut to 13 fraction bits.
        rc_ha = a0 * round_multiple(1 / c, mpmath.ldexp(1, -13), "d")
        assert rc_ha <= a0 / c and (a0 / c - rc_ha) / (a0 / c) < mpf("2.3e-4")
        exact = mpmath.log10(a0 / rc_ha)
        hi = round_multiple(exact, mpmath.ldexp(1, -44), "d")
        lo = dbl(exact - hi)
        ha_rows.append((rc_ha, hi, lo))
        ha += [d_lit(rc_ha), d_lit(rc_ha), d_lit(hi), d_lit(lo)]
    check("dlog10 ep 1", ep_rows[1][0], 0.9980506896972656)
    check("dlog10 ep 1 L", ep_rows[1][1], 0.0008474009002394883)
    check("dlog10 ep 256", ep_rows[256][0], 0.6666666269302368)
    check("dlog10 ep 256 L", ep_rows[256][1], -0.12493871072233084)
    check("dlog10 ep 512", ep_rows[512][0], 0.5)
    check("dlog10 ep 512 L", ep_rows[512][1], 0.0)
    check("dlog10 ha 0", ha_rows[0][0], 0.43359375)
    check("dlog10 ha 0 hi", ha_rows[0][1], 0.0)
    check("dlog10 ha 1", ha_rows[1][0], 0.43274688720703125)
    check("dlog10 ha 1 hi", ha_rows[1][1], 0.00084906084106251)
    check("dlog10 ha 1 lo", ha_rows[1][2], 5.551512928733728e-14)
    check("dlog10 ha 512", ha_rows[512][0], 0.216796875)
    check("dlog10 ha 512 hi", ha_rows[512][1], 0.30102999566395283)
    check("dlog10 ha 512 lo", ha_rows[512][2], 2.8363394551044964e-14)
    h.array("Enhanced-performance pairs (rc, L), j = 0..512: rc = 1/(1 + j/512) with\n"
            "23 significant bits, L = log10(1/rc), less log10(2) for j >= 256, as the\n"
            "rounded natural logarithm times the rounded log10(e).",
            "double", "dlog10_ep_pairs", ep)
    h.array("High-accuracy rows (rc, rc, hi, lo): rc = a0 q, a0 = 111/256, q = 1/(1 + j/512)\n"
            "rounded down to a multiple of 2^-13 (so rc is a multiple of 2^-21 not above\n"
            "a0/(1 + j/512)); hi + lo = log10(a0/rc), hi rounded down to a multiple of\n"
            "2^-44, lo the rest rounded.", "double", "dlog10_ha_rows", ha)
    la = []
    for R in range(512, 1025):
        la.append(dbl(mpmath.log10(mpf(512 if R <= 724 else 1024) / R)))
    check("dlog10 la 512", la[0], 0.0)
    check("dlog10 la 724", la[212], -0.15046860522131614)
    check("dlog10 la 725", la[213], 0.14996195006881827)
    lits = [d_lit(v) for v in la]
    lits[512] = "-0.0"
    h.array("Low-accuracy values T_R, R = 512..1024 (index R - 512): log10(512/R) for\n"
            "R <= 724, log10(1024/R) above; T_1024 is -0.0.", "double", "dlog10_la_values", lits)
    rows = log10_scalar_rows(a0, mpmath.ldexp(1, -39), "u", dbl)
    check("dlog10 scalar 1 rc", rows[1][0], 0.42681884765625)
    check("dlog10 scalar 1 hi", rows[1][1], 0.006839424531790428)
    check("dlog10 scalar 1 lo", rows[1][2], -1.4849618834365666e-12)
    check("dlog10 scalar 64 rc", rows[64][0], 0.216796875)
    check("dlog10 scalar 64 hi", rows[64][1], 0.3010299956640665)
    check("dlog10 scalar 64 lo", rows[64][2], -8.532344317057107e-14)
    h.array("Scalar rows (rc, hi, lo): rc = a0 q, q = 1/(1 + j/64) to the nearest multiple\n"
            "of 1/128; hi + lo = log10(a0/rc), hi rounded up to a multiple of 2^-39, lo\n"
            "the rest rounded.", "double", "dlog10_scalar_rows",
            [d_lit(v) for row in rows for v in row], per_line=3)
    return h


# ---------------------------------------------------------------- double Log1p
def dlog1p_tables():
    h = Header("dlog1p_tables.h", "Tables of the double log(1+x) kernels.")
    l2h = as_double(0.6931471805582987)
    l2l = as_double(1.6465949582866463e-12)
    pairs, rows = [], {}
    for R in range(512, 1025):
        K, rho = (1022, mpf(R) / 512) if R <= 724 else (1023, mpf(R) / 1024)
        exact = -mpmath.log(rho)
        lead = round_multiple(exact, mpmath.ldexp(1, -40))
        thi = lead - K * l2h
        assert dbl(thi) == thi
        tlo = dbl(-K * (l2h + l2l) + exact - thi)
        rows[R] = (thi, tlo)
        pairs += [d_lit(thi), d_lit(tlo)]
    # Rows 513 and 724 of the documentation carry other admissible leading
    # parts (within 3 * 2^-40); the nearest ones are used here.
    check("dlog1p ha 512", rows[512][0], -708.3964185305813)
    check("dlog1p ha 512 lo", rows[512][1], -1.6828200473689525e-09)
    check("dlog1p ha 725", rows[725][0], -708.7442655603945)
    check("dlog1p ha 725 lo", rows[725][1], -1.6847491432752188e-09)
    check("dlog1p ha 1024", rows[1024][0], -709.0895657111396)
    check("dlog1p ha 1024 lo", rows[1024][1], -1.6844666423272392e-09)
    h.array("High-accuracy pairs (Thi, Tlo), R = 512..1024 (row R - 512):\n"
            "Thi + Tlo = -K (ln2hi + ln2lo) - ln(rho), K = 1022 and rho = R/512 for\n"
            "R <= 724, K = 1023 and rho = R/1024 above; Thi + K ln2hi is -ln(rho)\n"
            "rounded to a multiple of 2^-40, Tlo the rest rounded.",
            "double", "dlog1p_ha_pairs", pairs)
    return h


# ---------------------------------------------------------------- float Expm1
def sexpm1_tables():
    h = Header("sexpm1_tables.h", "Tables of the float exp(x)-1 kernels.")
    ep = [fraction_field_f(flt(mpmath.power(2, mpf(j) / 32))) for j in range(32)]
    check("sexpm1 ep 0", ep[0], 0)
    check("sexpm1 ep 1", ep[1], fraction_field_f(1.0218971967697144))
    check("sexpm1 ep 16", ep[16], fraction_field_f(1.4142135381698608))
    check("sexpm1 ep 31", ep[31], fraction_field_f(1.9571441411972046))
    words, rows = [], []
    for j in range(64):
        exact = mpmath.power(2, mpf(j) / 64)
        one_hi = 1 + round_multiple(exact - 1, mpmath.ldexp(1, -11))
        lo = flt(exact - one_hi)
        rows.append((one_hi, lo))
        words += [u32(fraction_field_f(one_hi)), u32(float_bits(lo))]
    check("sexpm1 ha 0 lo", float(rows[0][1]), 0.0)
    check("sexpm1 ha 1 hi", float(rows[1][0]), 1.0107421875)
    check("sexpm1 ha 1 lo", float(rows[1][1]), 0.00014709855895489454)
    check("sexpm1 ha 32 hi", float(rows[32][0]), 1.4140625)
    check("sexpm1 ha 32 lo", float(rows[32][1]), 0.00015106236969586462)
    check("sexpm1 ha 63 hi", float(rows[63][0]), 1.978515625)
    check("sexpm1 ha 63 lo", float(rows[63][1]), -5.959861300652847e-05)
    h.array("Fraction fields of the floats nearest 2^(j/32) (sign and exponent zero).",
            "uint32_t", "sexpm1_ep_fractions", [u32(v) for v in ep])
    h.array("Pairs (hi, lo) as 32-bit words: hi the fraction field of 2^(j/64) rounded\n"
            "to 11 fraction bits (1.hi has at most 12 significant bits), lo the\n"
            "encoding of the float nearest 2^(j/64) - 1.hi.",
            "uint32_t", "sexpm1_ha_pairs", words)
    return h


# ---------------------------------------------------------------- float Log1p
def slog1p_tables():
    h = Header("slog1p_tables.h", "Tables of the float log(1+x) kernels.")
    l2h = as_float(0.69314575)
    l2l = mpf(struct.unpack("<f", struct.pack("<I", 0x35BFBE00))[0])
    pairs, rows = [], {}
    for R in range(128, 257):
        exact = -mpmath.log(mpf(R) / 256)
        lead = round_multiple(exact, mpmath.ldexp(1, -15), "d")
        thi = lead - 127 * l2h
        assert flt(thi) == thi
        tlo = flt(-127 * (l2h + l2l) + exact - thi)
        if R == 128:
            # Row 128 serves 1 + x just below 1 (biased exponent 126), where
            # -ln(128/256) = ln 2 must cancel the exponent term exactly: with
            # Tlo = -126 ln2lo' the pair is the negative of 126 (ln2hi, ln2lo'),
            # and ln(1 + x) keeps its relative accuracy for small negative x.
            # The correctly rounded remainder would leave ln 2 - ln2hi - ln2lo'
            # (1.6e-11) there.
            tlo = -126 * l2l
            assert thi == -126 * l2h and flt(tlo) == tlo
        rows[R] = (thi, tlo)
        pairs += [f_lit(thi), f_lit(tlo)]
    for R, want in [(128, (-87.336365, -0.00018000242)), (129, (-87.34415, -0.00018016042)),
                    (192, (-87.74185, -0.00015804997)), (256, (-88.02951, -0.00018143101))]:
        check("slog1p ha %d" % R, rows[R][0], as_float(want[0]))
        check("slog1p ha %d lo" % R, rows[R][1], as_float(want[1]))
    h.array("High-accuracy pairs (Thi, Tlo), R = 128..256 (row R - 128):\n"
            "Thi + Tlo = -127 (ln2hi + ln2lo) - ln(R/256); Thi + 127 ln2hi is -ln(R/256)\n"
            "rounded down to a multiple of 2^-15, Tlo the rest rounded; row 128 is\n"
            "-126 (ln2hi, ln2lo) exactly, so that it cancels the exponent term below 1.",
            "float", "slog1p_ha_pairs", pairs)
    srows = []
    for j in range(65):
        rc = round_bits(1 / (1 + mpf(j) / 64), 7)
        exact = -mpmath.log(rc)
        hi = round_multiple(exact, mpmath.ldexp(1, -16), "d")
        srows.append((rc, hi, flt(exact - hi)))
    for j, want in [(0, (1, 0, 0)), (1, (0.984375, 0.01574707, 1.2866557e-06)),
                    (2, (0.96875, 0.03173828, 1.0417065e-05)),
                    (64, (0.5, 0.69314575, 1.4286068e-06))]:
        for f in range(3):
            check("slog1p scalar %d.%d" % (j, f), srows[j][f], as_float(want[f]))
    h.array("Scalar rows (rc, Lhi, Llo): rc = 1/(1 + j/64) with 7 significant bits,\n"
            "Lhi = -ln(rc) rounded down to a multiple of 2^-16, Llo the rest rounded.",
            "float", "slog1p_scalar_rows", [f_lit(v) for row in srows for v in row], per_line=3)
    return h


# ---------------------------------------------------------------- float Log10
def slog10_tables():
    h = Header("slog10_tables.h", "Tables of the float base-10 logarithm kernels.")
    a0 = mpf(111) / 256
    l2h = as_float(0.30103302001953125)
    l2l = as_float(-3.0243536457419395e-06)
    pairs, rows = [], {}
    for R in range(111, 223):
        exact = mpmath.log10(a0 / R)
        lead = round_multiple(exact, mpmath.ldexp(1, -17))
        hi = lead - 118 * l2h
        assert flt(hi) == hi
        lo = flt(exact - 118 * (l2h + l2l) - hi)
        if R in (111, 222):
            # Rows 111 and 222 serve x just below and from 1 (biased exponents
            # 126 and 127), where log10(a0/R) is -8 or -9 log10 2 and the table
            # part must cancel Eb L2hi and the float product Eb L2lo exactly:
            # then log10(1) is +0 and log10 near 1 keeps its relative accuracy.
            # The nearest leading part would leave about 3e-11 there.
            eb = 126 if R == 111 else 127
            hi = -eb * l2h
            lo = -flt(eb * l2l)
            assert flt(hi) == hi
        assert abs(hi + lo - (exact - 118 * (l2h + l2l))) < mpf("3.2e-11")
        rows[R] = (hi, lo)
        pairs += [f_lit(hi), f_lit(lo)]
    # Rows 111 and 222 are the documented ones bit for bit; the documented
    # row 128 carries another admissible leading part (a few 2^-17 from the
    # nearest), and its sum agrees within the rule.
    for R, want in [(111, (-37.93016052246094, 0.0003810685593634844)),
                    (222, (-38.23119354248047, 0.0003840929130092263))]:
        for f in range(2):
            check("slog10 ha %d.%d" % (R, f), rows[R][f], as_float(want[f]))
    for R, want in [(128, (-37.99205780029297, 0.00039135554106906056))]:
        total = as_float(want[0]) + as_float(want[1])
        if abs(total - rows[R][0] - rows[R][1]) > mpf("6.4e-11"):
            sys.exit("table slog10 ha %d: sum differs from the documented row" % R)
    h.array("High-accuracy pairs (hi, lo), R = 111..222 (row R - 111): hi + lo =\n"
            "log10(a0/R) - 118 (L2hi + L2lo), a0 = 111/256; hi + 118 L2hi is log10(a0/R)\n"
            "rounded to a multiple of 2^-17, lo the rest rounded; rows 111 and 222 are\n"
            "-Eb L2hi and -float(Eb L2lo) for Eb = 126 and 127, cancelling the exponent\n"
            "term next to 1.",
            "float", "slog10_ha_pairs", pairs)
    a0s = mpf(14231) / 128
    srows = log10_scalar_rows(a0s, mpmath.ldexp(1, -18), "d", flt)
    for j, want in [(0, (111.1796875, 0, 0)), (1, (109.4425048828125, 0.0068359375, 3.4870301988121355e-06)),
                    (64, (55.58984375, 0.3010292053222656, 7.903416872068192e-07))]:
        for f in range(3):
            check("slog10 scalar %d.%d" % (j, f), srows[j][f], as_float(want[f]))
    h.array("Scalar rows (rc, hi, lo): rc = a0s q, a0s = 14231/128, q = 1/(1 + j/64) to the\n"
            "nearest multiple of 1/128; hi + lo = log10(a0s/rc), hi rounded down to a\n"
            "multiple of 2^-18, lo the rest rounded.", "float", "slog10_scalar_rows",
            [f_lit(v) for row in srows for v in row], per_line=3)
    return h


# ---------------------------------------------------------------- shared records
def shared_exp2_tables(root):
    """2^(j/64) as the nearest double hi and a correction, in the two forms
    the kernels read: lo = (2^(j/64) - hi)/hi, a relative correction (the
    double exponential's scalar routine, the double path of the float
    exp(x)-1, the high-accuracy complex exponentials), and lo = 2^(j/64) - hi,
    an absolute one, up to j = 64 (the hyperbolic cosine and sine scalar
    routines, the low-accuracy complex double exponential); and 2^(j/128) as
    float pairs (exp2_128_float_rows: the float exponential, the low-accuracy
    complex float exponential). complex_tables.py checks its tables of these
    rules against this header and names them there."""
    h = table_header.Header("tools/gen/exp_tables.py", "qor_vm::shared_exp", "exp2_tables.h",
                            "2^(j/64) and 2^(j/128) with a correction, for the exponential, hyperbolic "
                            "and complex kernels.", includes=(), blank_comment_lines="// ")
    relative, absolute = [], []
    for j in range(65):
        exact = mpmath.power(2, mpf(j) / 64)
        hi = dbl(exact)
        if j < 64:
            relative.append((hi, dbl((exact - hi) / hi)))
        absolute.append((hi, dbl(exact - hi)))
    check("exp2 relative 1 hi", relative[1][0], 1.0108892860517005)
    check("exp2 relative 1 lo", relative[1][1], -1.507066976926039e-17)
    check("exp2 relative 32 lo", relative[32][1], -6.835808657661922e-17)
    check("exp2 relative 63 hi", relative[63][0], 1.978456026387951)
    check("exp2 relative 63 lo", relative[63][1], 2.0414278897578303e-17)
    check("exp2 absolute 1 lo", absolute[1][1], -1.5234778603368577e-17)
    check("exp2 absolute 32 lo", absolute[32][1], -9.667293313452913e-17)
    check("exp2 absolute 64", absolute[64][0] + absolute[64][1], 2.0)
    h.array("exp2_64_relative_pairs: pair j = (hi, lo) at 2j, j = 0..63: hi = 2^(j/64) rounded to\n"
            "nearest, lo = (2^(j/64) - hi)/hi rounded to nearest (a relative correction).",
            "double", "exp2_64_relative_pairs", [d_lit(v) for row in relative for v in row], per_line=2,
            align=64)
    h.array("exp2_64_absolute_pairs: pair j = (hi, lo) at 2j, j = 0..64: hi = 2^(j/64) rounded to\n"
            "nearest, lo = 2^(j/64) - hi rounded to nearest (an absolute correction).",
            "double", "exp2_64_absolute_pairs", [d_lit(v) for row in absolute for v in row], per_line=2,
            align=64)
    rows = exp2_128_float_rows()
    check("sexp 1 hi", float(rows[1][0]), 1.0054298639297485)
    check("sexp 1 lo", float(rows[1][1]), 3.698224659842708e-08)
    check("sexp 64 hi", float(rows[64][0]), 1.4142135381698608)
    check("sexp 64 lo", float(rows[64][1]), 1.7114270889351246e-08)
    check("sexp 127 hi", float(rows[127][0]), 1.9891988039016724)
    check("sexp 127 lo", float(rows[127][1]), 2.1649718462413148e-08)
    h.array("exp2_128_float_pairs: pair j = (hi, lo) at 2j, j = 0..127: hi = 2^(j/128) rounded toward\n"
            "zero to float, lo = (2^(j/128) - hi)/hi rounded to the nearest float (the float exponential\n"
            "and the low-accuracy complex float exponential).",
            "float", "exp2_128_float_pairs", [f_lit(v) for row in rows for v in row],
            per_line=2, align=64)
    h.write(os.path.join(root, "vm", "shared", "exp"))


def shared_ln_tables(root):
    """-ln(R/512) for R <= 724 and -ln(R/1024) above, R = 512..1024: the
    logarithms of the table points of the low-accuracy double logarithm (and
    the double logarithm one plus x) and of the enhanced-performance power
    kernels, which pow_tables.py checks against this header."""
    h = table_header.Header("tools/gen/exp_tables.py", "qor_vm::shared_log", "ln_tables.h",
                            "Logarithms of table points, for the logarithm and power kernels.", includes=(),
                            blank_comment_lines="// ")
    la = ln_la_vector()
    la[0] = mpf(0)  # stored as -0.0 below
    check("dln la 513", la[1], -0.0019512201312617493)
    check("dln la 724", la[212], -0.34646676734620857)
    check("dln la 725", la[213], 0.3453001507447783)
    check("dln la 1024", la[512], 0.0)
    lits = [d_lit(v) for v in la]
    lits[0] = "-0.0"
    h.array("neg_ln_512_to_1024: entry R - 512, R = 512..1024, is -ln(R/512) for R <= 724 and\n"
            "-ln(R/1024) above (the logarithm of whichever of R/512, R/1024 lies nearer to 1),\n"
            "rounded to nearest; entry 0 is -0.0.", "double", "neg_ln_512_to_1024", lits)
    h.write(os.path.join(root, "vm", "shared", "log"))


def shared_exp64_record(root):
    """The exponential with 64 steps per octave, shared by the double
    exponential, the hyperbolic cosine and sine, and the double path of the
    float exp(x)-1: x = (n/64) ln2 + r with n nearest x 64/ln2, r on
    [-ln2/128, ln2/128]. The digits of every value are those the kernels
    were given; this only writes them once, with the error of each
    polynomial against e^r - 1."""
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    from vm_records import Polynomial, Scalar, write_record
    half_step = mpmath.log(2) / 128
    expm1 = lambda r: mpmath.expm1(r)
    path = os.path.join(root, "vm", "shared", "exp", "exp64_constants.h")
    write_record(
        path, "tools/gen/exp_tables.py", namespace="qor_vm::shared_exp", record="Exp64",
        doc="The exponential with 64 steps per octave: x = (n/64) ln2 + r, n the integer nearest to\n"
            "x 64/ln2 (added to and taken from the shifter), r = (x - n hi) - n lo, e^r - 1 by a\n"
            "polynomial; the vector set for the vector formulas, the scalar set (one degree more)\n"
            "for the one-element routines.",
        scalars=[Scalar("inv_ln2_64", 92.33248261689366, "64/ln2"),
                 Scalar("shifter", 6755399441055744.0, "1.5 2^52"),
                 Scalar("vector_ln2_64_hi", 0.010830424695086549, "ln2/64, high part of the vector set"),
                 Scalar("vector_ln2_64_lo", 1.162596423439437e-12, "ln2/64, low part of the vector set"),
                 Scalar("scalar_ln2_64_hi", 0.010830424696223417, "ln2/64, high part of the scalar set"),
                 Scalar("scalar_ln2_64_lo", 2.572804622327669e-14, "ln2/64, low part of the scalar set")],
        polynomials=[
            Polynomial("vector", "e^r - 1", [1.0, 0.49999999999945266, 0.16666666666653376,
                                              0.04166672515731616, 0.008333343728805863],
                       -half_step, half_step, expm1, "relative", lowest_power=1),
            Polynomial("scalar", "e^r - 1", [1.0, 0.5, 0.1666666666665788, 0.04166666666677052,
                                              0.008333341995140497, 0.0013888870459233254],
                       -half_step, half_step, expm1, "relative", lowest_power=1)])
    with open(path) as f:
        text = f.read()
    closing = "}  // namespace qor_vm::shared_exp\n"
    text = text.replace(closing, "inline constexpr Exp64 kExp64{};\n\n" + closing)
    with open(path, "w") as f:
        f.write(text)


def shared_exp128_record(root):
    """The exponential with 128 steps per octave: x = (n/128) ln2 + r with n
    nearest x 128/ln2. Only the factor 128/ln2 is shared, for the kernels
    that round by it; its digits are those the kernels were given."""
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    from vm_records import Scalar, write_record
    path = os.path.join(root, "vm", "shared", "exp", "exp128_constants.h")
    write_record(
        path, "tools/gen/exp_tables.py", namespace="qor_vm::shared_exp", record="Exp128",
        doc="The exponential with 128 steps per octave: x = (n/128) ln2 + r, n the integer nearest to\n"
            "x 128/ln2 (added to and taken from the shifter 1.5 2^52 of the 64-step record).",
        scalars=[Scalar("inv_ln2_128", 184.6649652337873, "128/ln2")],
        polynomials=[])
    with open(path) as f:
        text = f.read()
    # No polynomial: no list of fits (an empty array) and no need of its header.
    text = text.replace("inline constexpr qor_vm::accuracy::Fit kExp128Fits[] = {\n};\n\n", "")
    text = text.replace('#include "vm/core/accuracy.h"\n\n', "")
    closing = "}  // namespace qor_vm::shared_exp\n"
    text = text.replace(closing, "inline constexpr Exp128 kExp128{};\n\n" + closing)
    with open(path, "w") as f:
        f.write(text)


def shared_log_record(root):
    """The logarithm constants shared by the double natural logarithm, its
    accurate scalar routine (also run by the float logarithm), log(1+x) and
    the double inverse hyperbolic sine: ln 2 in two parts and the two
    polynomials of ln(1 + r). The digits are those the kernels were given."""
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    from vm_records import Polynomial, Scalar, write_record
    log1p = lambda r: mpmath.log1p(r)
    path = os.path.join(root, "vm", "shared", "log", "log_constants.h")
    write_record(
        path, "tools/gen/exp_tables.py", namespace="qor_vm::shared_log", record="LogConstants",
        doc="Logarithm constants: ln 2 in two parts (the high part with trailing zero bits, so that\n"
            "e hi is exact) and ln(1 + r) = r + c2 r^2 + ... for the low-accuracy vector formula and the\n"
            "accurate scalar routine.",
        scalars=[Scalar("ln2_hi", 0.6931471805598903, "ln 2, high part"),
                 Scalar("ln2_lo", 5.497923018708371e-14, "ln 2, low part")],
        polynomials=[
            Polynomial("vector", "ln(1 + r)", [1.0, -0.49999999999988803, 0.33333333333308374,
                                                -0.2500003054940248, 0.2000003665949424],
                       -mpf(2) ** -9, mpf(2) ** -9, log1p, "relative", lowest_power=1),
            Polynomial("scalar", "ln(1 + d)", [1.0, -0.5, 0.33333333333334386, -0.25000000000003386,
                                                0.19999999911565072, -0.1666666651884978, 0.1428756883852146,
                                                -0.1250214602960357],
                       -mpf(5) / 512, mpf(5) / 512, log1p, "relative", lowest_power=1)])
    with open(path) as f:
        text = f.read()
    closing = "}  // namespace qor_vm::shared_log\n"
    text = text.replace(closing, "inline constexpr LogConstants kLog{};\n\n" + closing)
    with open(path, "w") as f:
        f.write(text)


FAMILIES = [dexp_tables, dln_tables, dexpm1_tables, dlog10_tables,
            dlog1p_tables, sexpm1_tables, slog1p_tables, slog10_tables]

if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "vm", "kernels", "exp")
    for make in FAMILIES:
        make().write(out)
    root = sys.argv[2] if len(sys.argv) > 2 else os.path.join(here, "..", "..")
    shared_exp2_tables(root)
    shared_ln_tables(root)
    shared_exp64_record(root)
    shared_exp128_record(root)
    shared_log_record(root)
