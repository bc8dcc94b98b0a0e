#!/usr/bin/env python3
"""Tables of the power and root kernels, double and float.

Writes vm/kernels/pow/pow_tables.h. Every value is computed with mpmath at
high precision, rounded as its table's rule says, and written as an exact
hexadecimal double literal. Rows that are known digit by digit are checked
before anything is written; a mismatch stops the script.

Usage: python3 tools/gen/pow_tables.py [output path]
"""
import os
import struct
import sys

import mpmath
from mpmath import mp, mpf

from mp_rounding import round_bits

mp.prec = 300


# ---------------------------------------------------------------- rounding
def dbl(v):
    """v rounded to the nearest double (all values here are normal or zero)."""
    return float(round_bits(v, 53))


def dbl_trunc(v):
    return float(round_bits(v, 53, "zero"))


def trunc_multiple(v, exponent):
    """v truncated toward zero to a multiple of 2^exponent."""
    s = mpmath.ldexp(mpf(v), -exponent)
    s = mpmath.floor(s) if s > 0 else mpmath.ceil(s)
    return mpmath.ldexp(s, exponent)


def nint(v):
    return int(mpmath.nint(mpf(v)))


def pair(v, hi):
    """(hi, remainder rounded to nearest double)."""
    return (float(hi), dbl(mpf(v) - mpf(hi)))


def flt(v, mode="nearest"):
    """v rounded to a float (24 significant bits; every value here is normal or zero)."""
    return float(round_bits(v, 24, mode))


def lit(x):
    x = float(x)
    if x == 0.0:
        return "-0x0p+0" if struct.pack(">d", x)[0] & 0x80 else "0x0p+0"
    return x.hex()


def lit_f(x):
    x = float(x)
    assert struct.unpack("f", struct.pack("f", x))[0] == x, x
    text = lit(x)
    if "." in text:
        head, exponent = text.split("p")
        text = head.rstrip("0").rstrip(".") + "p" + exponent
    return text + "f"


LAMBDA = mpf(6051101) / 2**22  # log2(e) truncated to 23 significant bits
assert float(LAMBDA) == 1.442694902420044


# ------------------------------------------------------------- power kernels
def pow_kernel_tables():
    a = [round_bits(LAMBDA / (1 + mpf(i) / 1024), 23) for i in range(1025)]
    b = []
    for i in range(1025):
        value = -mpmath.log(a[i] / LAMBDA, 2) - (1 if i >= 512 else 0)
        b.append(pair(value, round_bits(value, 21, "zero")))
    return [float(v) for v in a], b


def exp2_pairs(count):
    out = []
    for j in range(count):
        v = mpf(2) ** (mpf(j) / count)
        out.append(pair(v, dbl(v)))
    return out


def pow_ep_tables():
    tl = []
    for r in range(512, 1025):
        if r == 512:
            tl.append(-0.0)
        elif r > 724:
            tl.append(dbl(-mpmath.log(mpf(r) / 1024)))
        else:
            tl.append(dbl(-mpmath.log(mpf(r) / 512)))
    e0 = 0.9999999928394805
    te = [e0 * dbl(mpf(2) ** (mpf(j) / 2048)) for j in range(2049)]
    return tl, te


def pow_callout_tables():
    r1 = [mpf(nint(mpf(2**15) * 32 / (32 + i))) / 2**15 for i in range(33)]
    g1 = []
    for i in range(33):
        value = -mpmath.log(r1[i], 2) - (1 if i >= 16 else 0)
        g1.append(pair(value, trunc_multiple(value, -42)))
    r2 = []
    for i in range(33):
        if i <= 14:
            r2.append(mpf(nint(mpf(2**15) * 512 / (512 + i))) / 2**15)
        else:
            r2.append(mpf(nint(mpf(2**14) * 1024 / (992 + i))) / 2**14)
    g2 = []
    for i in range(33):
        value = -mpmath.log(r2[i], 2)
        g2.append(pair(value, trunc_multiple(value, -42)))
    r3 = []
    for i in range(129):
        if i <= 60:
            r3.append(mpf(nint(mpf(2**22) * LAMBDA / (1 + mpf(i) / 2**15))) / 2**22)
        else:
            r3.append(mpf(nint(mpf(2**22) * LAMBDA / (1 - mpf(128 - i) / 2**16))) / 2**22)
    g3 = []
    for i in range(129):
        value = -mpmath.log(r3[i] / LAMBDA, 2)
        g3.append(pair(value, trunc_multiple(value, -42)))
    return ([float(v) for v in r1], g1, [float(v) for v in r2], g2,
            [float(v) for v in r3], g3)


# -------------------------------------------------------- cube-root reduction
def midpoint(j):
    return mpf(65 + 2 * j) / 64


def cbrt_tables():
    t1 = [dbl(-mpf(64) / (65 + 2 * j)) for j in range(32)]
    single, pairs, inv_pairs = [], [], []
    for rem in range(3):
        for j in range(32):
            base = midpoint(j) * 2**rem
            v = mpmath.cbrt(base)
            single.append(dbl_trunc(v))
            pairs.append(pair(v, dbl_trunc(v)))
            w = 1 / v
            inv_pairs.append(pair(w, dbl_trunc(w)))
    return t1, single, pairs, inv_pairs


GIVEN_CUBIC_ROWS = {
    0: (-0.16417064259886308, 0.7145670032493239, -1.269954374350369, 1.7195580126910432),
    1: (-0.14839466947911598, 0.6657753996924926, -1.219651897251361, 1.7022706394107208),
    31: (-0.01760310547739945, 0.14970415679473603, -0.51986283857341, 1.3754344197162367),
}


def cubic_error(row, lo, hi):
    a3, a2, a1, a0 = [mpf(c) for c in row]
    worst = mpf(0)
    for s in range(401):
        f = lo + (hi - lo) * s / 400
        exact = f ** (-mpf(1) / 3)
        approx = ((a3 * f + a2) * f + a1) * f + a0
        worst = max(worst, abs(approx / exact - 1))
    return worst


def invcbrt_cubic_rows():
    rows = []
    for j in range(32):
        lo, hi = 1 + mpf(j) / 32, 1 + mpf(j + 1) / 32
        if j in GIVEN_CUBIC_ROWS:
            row = GIVEN_CUBIC_ROWS[j]
        else:
            coeffs = mpmath.chebyfit(lambda f: f ** (-mpf(1) / 3), [lo, hi], 4)
            row = tuple(dbl(c) for c in coeffs)  # highest degree first
        err = cubic_error(row, lo, hi)
        assert err <= 1.01e-9, (j, err)
        rows.append(row)
    factors = [dbl(-mpf(2) ** (mpf(rho) / 3) / 3) for rho in range(3)]
    return rows, factors


def pow2o3_tables():
    single, pairs = [], []
    for rem in range(3):
        for j in range(32):
            v = (midpoint(j) * 2**rem) ** (mpf(2) / 3)
            single.append(dbl(v))
            pairs.append(pair(v, dbl(v)))
    recip = [dbl(mpf(64) / (65 + 2 * j)) for j in range(32)]
    return single, pairs, recip


def pow3o2_tables():
    neg = [dbl(-mpf(64) / (65 + 2 * j)) for j in range(32)]
    pos = [dbl(mpf(64) / (65 + 2 * j)) for j in range(32)]
    single, pairs = [], []
    for p in range(2):
        for j in range(32):
            v = (midpoint(j) * 2**p) ** (mpf(3) / 2)
            single.append(dbl(v))
            pairs.append(pair(v, dbl(v)))
    return neg, pos, single, pairs


def read_array(path, name):
    """The entries of the one-dimensional array `name` in the header at `path` (from the top
    folder), as doubles."""
    text = open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", path)).read()
    body = text[text.index(" %s[" % name):]
    body = body[body.index("{") + 1:body.index("};")]
    return [float.fromhex(v.strip()) if "0x" in v else float(v) for v in body.split(",") if v.strip()]


def check_shared(name, ours, path, shared):
    """A table of ours that another header holds: the same entries, bit for bit, at its start."""
    held = read_array(path, shared)
    if len(held) < len(ours):
        FAILURES.append("%s: %s holds %d entries, %d wanted" % (name, shared, len(held), len(ours)))
        return
    for k, v in enumerate(ours):
        if struct.pack("<d", held[k]) != struct.pack("<d", float(v)):
            FAILURES.append("%s[%d]: %s holds %r, %r wanted" % (name, k, shared, held[k], float(v)))
            return


def hypot_seed_table():
    q = []
    for p in range(2):
        for j in range(256):
            q.append(float(round_bits(1 / mpmath.sqrt((1 + mpf(j) / 256) * 2**p), 11)))
    return q


# ------------------------------------------------------------- float kernels
def ln_hi_lo_rcp65():
    """{hi, lo, rc}: rc = nint(16384/(64 + j))/256, hi = -ln(rc) cut toward zero
    to a multiple of 2^-14, lo the rest to the nearest float."""
    rows = []
    for j in range(65):
        rc = mpf(nint(mpf(16384) / (64 + j))) / 256
        v = -mpmath.log(rc)
        hi = trunc_multiple(v, -14)
        rows.append((float(hi), flt(v - hi), float(rc)))
    return rows


def spow2o3_tables():
    neg = [flt(-mpf(64) / (65 + 2 * j)) for j in range(32)]
    rcp = [flt(mpf(64) / (65 + 2 * j), "zero") for j in range(32)]
    pairs = []
    for r in range(3):
        for j in range(32):
            v = midpoint(j) ** (mpf(2) / 3) * mpf(2) ** (mpf(2 * r) / 3)
            hi = flt(v)
            pairs.append((hi, flt(v - hi)))
    return neg, rcp, pairs


SPOW_L = mpf(369) / 256  # log2(e) cut to 9 significant bits, 1.44140625


def spow_scalar_tables():
    def log_pair(v):
        hi = trunc_multiple(v, -17)
        return (float(hi), flt(v - hi))

    r1 = [mpf(nint(mpf(128) / (1 + mpf(i) / 8))) / 128 for i in range(9)]
    g1 = [log_pair(-mpmath.log(r1[i], 2) - (1 if i >= 4 else 0)) for i in range(9)]
    r2 = []
    for i in range(9):
        c = 1 + mpf(i) / 32 if i <= 2 else 1 - mpf(8 - i) / 64
        r2.append(mpf(nint(64 / c)) / 64)
    g2 = [log_pair(-mpmath.log(r2[i], 2)) for i in range(9)]
    r3 = []
    for i in range(17):
        c = 1 + mpf(i) / 256 if i <= 4 else 1 - mpf(16 - i) / 512
        r3.append(mpf(nint(512 * SPOW_L / c)) / 512)
    g3 = [log_pair(-mpmath.log(r3[i] / SPOW_L, 2)) for i in range(17)]
    x = []
    for j in range(128):
        v = mpf(2) ** (mpf(j) / 128)
        hi = mpmath.nint(mpmath.ldexp(v, 22)) / 2**22
        x.append((float(hi), flt(v - hi)))
    return ([float(v) for v in r1], g1, [float(v) for v in r2], g2,
            [float(v) for v in r3], g3, x)


# ------------------------------------------------------------------ checks
FAILURES = []


def fbits(u):
    return struct.unpack("<f", struct.pack("<I", u))[0]


def check(name, got, want):
    if got != want:
        FAILURES.append("%s: computed %r, expected %r" % (name, got, want))


def adopt(name, table, index, given, exact, bound):
    """A pair known digit by digit is kept as given when it meets the table's
    bound: hi must be the rule's value, hi + lo within `bound` relative."""
    check(name + " hi", table[index][0], given[0])
    err = abs((mpf(given[0]) + mpf(given[1]) - exact) / exact)
    if err > bound:
        FAILURES.append("%s: given pair misses its bound (%s)" % (name, mpmath.nstr(err, 5)))
    table[index] = given


def run_checks(t):
    a, b = t["pow_a"], t["pow_b"]
    check("A[1]", a[1], 1.4412872791290283)
    check("A[511]", a[511], 0.9624232053756714)
    check("A[512]", a[512], 0.9617966413497925)
    check("A[1024]", a[1024], 0.721347451210022)
    check("B[1]", b[1], (0.0014083096757531166, 8.995622848800516e-10))
    check("B[511]", b[511], (0.5840225219726562, 3.7905291879828794e-07))
    check("B[512]", b[512], (-0.4150373935699463, -1.6531354679441252e-07))
    check("B[1023]", b[1023], (-0.0007045930251479149, -2.772500466376389e-10))
    check("B[0]", b[0], (0.0, 0.0))
    check("B[1024]", b[1024], (0.0, 0.0))
    x = t["exp2_pairs"]
    check("X[1]", x[1], (1.0054299011128027, 9.499186535455032e-17))
    adopt("X[64]", x, 64, (1.4142135623730951, -9.667293313452912e-17), mpf(2) ** 0.5, 2**-106)
    check("X[127]", x[127], (1.9891988469672663, 8.2051326383692e-18))
    tl, te = t["pow_tl"], t["pow_te"]
    check("TL[513]", tl[1], -0.0019512201312617493)
    check("TL[724]", tl[212], -0.34646676734620857)
    check("TL[725]", tl[213], 0.3453001507447783)
    check("TL[1023]", tl[511], 0.0009770396478266127)
    check("TE[1]", te[1], 1.000338500889739)
    check("TE[1024]", te[1024], 1.4142135522465913)
    check("TE[2047]", te[2047], 1.9993231986762945)
    check("TE[2048]", te[2048], 1.999999985678961)
    r1, g1, r2, g2, r3, g3 = t["callout"]
    check("R1[1]", r1[1], 0.969696044921875)
    check("R1[16]", r1[16], 0.666656494140625)
    check("R1[31]", r1[31], 0.5079345703125)
    check("G1[1]", g1[1], (0.0443954952202148, 1.0160440490303414e-13))
    check("G1[16]", g1[16], (-0.4150154853314234, -1.564570207123908e-13))
    check("R2[14]", r2[14], 0.973388671875)
    check("R2[15]", r2[15], 1.01690673828125)
    check("R2[31]", r2[31], 1.0009765625)
    check("G2[1]", g2[1], (0.0028205190621974907, 1.8117198231706868e-13))
    check("G2[15]", g2[15], (-0.02418737399489146, -1.824381976916085e-13))
    check("R3[1]", r3[1], 1.4426507949829102)
    check("R3[60]", r3[60], 1.4400579929351807)
    check("R3[61]", r3[61], 1.44417142868042)
    check("R3[127]", r3[127], 1.4427168369293213)
    check("G3[1]", g3[1], (4.4108115616836585e-05, 1.1367896310043682e-14))
    check("G3[61]", g3[61], (-0.0014757713415747276, -9.48859722059715e-14))
    t1, single, pairs, inv_pairs = t["cbrt"]
    check("T1[0]", t1[0], -0.9846153846153847)
    check("T1[1]", t1[1], -0.9552238805970149)
    check("T1[31]", t1[31], -0.5039370078740157)
    check("cbrt[0]", single[0], 1.0051814396472645)
    check("cbrt[31]", single[31], 1.2566314238283698)
    check("cbrt[32]", single[32], 1.2664492547752215)
    check("cbrt[95]", single[95], 1.9947780441214504)
    adopt("cbrt pair[0]", pairs, 0, (1.0051814396472645, 1.9889060768381057e-17),
          mpmath.cbrt(midpoint(0)), 2**-64)
    adopt("cbrt pair[32]", pairs, 32, (1.2664492547752215, 4.501702069071904e-17),
          mpmath.cbrt(midpoint(0) * 2), 2**-64)
    adopt("cbrt pair[95]", pairs, 95, (1.9947780441214504, 1.0793502795508595e-16),
          mpmath.cbrt(midpoint(31) * 4), 2**-64)
    check("invcbrt pair[0]", inv_pairs[0], (0.994845269278865, 4.163484819169657e-18))
    check("invcbrt pair[32]", inv_pairs[32], (0.7896092134994284, 1.0020059374665409e-16))
    check("invcbrt pair[95]", inv_pairs[95], (0.501308906495622, 2.0700886261589685e-17))
    _, factors = t["invcbrt_cubic"]
    check("g", factors, [-0.3333333333333333, -0.41997368329829105, -0.5291336839893999])
    s23, p23, rc = t["pow2o3"]
    check("p2o3[0]", s23[0], 1.0103897266113473)
    check("p2o3[31]", s23[31], 1.579122535352916)
    check("p2o3[32]", s23[32], 1.603893714920714)
    check("p2o3[64]", s23[64], 2.546022570310325)
    check("p2o3[95]", s23[95], 3.979139445309)
    check("p2o3 pair[0]", p23[0], (1.0103897266113473, -6.169095281764949e-17))
    check("p2o3 pair[32]", p23[32], (1.603893714920714, 9.251015358537546e-17))
    check("p2o3 pair[95]", p23[95], (3.979139445309, -1.9650919830180775e-16))
    check("p2o3 recip[31]", rc[31], 0.5039370078740157)
    neg, pos, s32, p32 = t["pow3o2"]
    check("p3o2 neg[16]", neg[16], -0.6597938144329897)
    check("p3o2 pos[0]", pos[0], 0.9846153846153847)
    check("p3o2[0]", s32[0], 1.0235288157019644)
    check("p3o2[1]", s32[1], 1.0711301478817463)
    check("p3o2[31]", s32[31], 2.795346316479004)
    check("p3o2[32]", s32[32], 2.89497666529078)
    check("p3o2[63]", s32[63], 7.906433344588562)
    check("p3o2 pair[0]", p32[0], (1.0235288157019644, -1.004084241532299e-16))
    check("p3o2 pair[32]", p32[32], (2.89497666529078, 9.412187486896274e-18))
    check("p3o2 pair[63]", p32[63], (7.906433344588562, 6.278737392827194e-17))
    ln65 = t["ln65"]
    check("LnHiLoRcp65[0]", ln65[0], (0.0, 0.0, 1.0))
    check("LnHiLoRcp65[64]", ln65[64], (0.693115234375, fbits(0x3805FDF4), 0.5))
    neg, rcp, pairs = t["spow2o3"]
    check("NegRcp[0]", neg[0], fbits(0xBF7C0FC1))
    check("NegRcp[31]", neg[31], fbits(0xBF010204))
    check("Rcp[0]", rcp[0], fbits(0x3F7C0FC0))
    check("Rcp below nearest", sum(1 for j in range(32) if rcp[j] != -neg[j]), 15)
    check("HiLo[0]", pairs[0], (fbits(0x3F815473), fbits(0x33300297)))
    check("HiLo[32]", pairs[32], (fbits(0x3FCD4C64), fbits(0xB33427D4)))
    check("HiLo[95]", pairs[95], (fbits(0x407EAA38), fbits(0x33FBE9B2)))
    r1, g1, r2, g2, r3, g3, x = t["spow"]
    check("SR1", r1, [1, 0.890625, 0.796875, 0.7265625, 0.6640625, 0.6171875, 0.5703125, 0.53125, 0.5])
    check("SR2", r2, [1, 0.96875, 0.9375, 1.078125, 1.0625, 1.046875, 1.03125, 1.015625, 1])
    check("SR3", r3, [1.44140625, 1.435546875, 1.4296875, 1.423828125, 1.419921875, 1.47265625,
                      1.470703125, 1.466796875, 1.46484375, 1.4609375, 1.458984375, 1.455078125,
                      1.453125, 1.44921875, 1.447265625, 1.443359375, 1.44140625])
    for name, g, i in (("SG1", g1, 0), ("SG1", g1, 8), ("SG2", g2, 0), ("SG2", g2, 8),
                       ("SG3", g3, 0), ("SG3", g3, 16)):
        check("%s[%d]" % (name, i), g[i], (0.0, 0.0))
    check("SX[0]", x[0], (1.0, 0.0))
    q = t["hypot_q"]
    check("Q[0]", q[0], 1.0)
    check("Q[1]", q[1], 0.998046875)
    check("Q[255]", q[255], 0.7080078125)
    check("Q[256]", q[256], 0.70703125)
    check("Q[511]", q[511], 0.50048828125)


# ------------------------------------------------------------------ output
def emit_list(out, ctype, name, values, per_line=4, literal=lit):
    out.append("inline constexpr %s %s[%d] = {" % (ctype, name, len(values)))
    for i in range(0, len(values), per_line):
        out.append("    " + ", ".join(literal(v) for v in values[i:i + per_line]) + ",")
    out.append("};")


def emit_pairs(out, name, values, per_line=2, struct="HiLo", literal=lit):
    out.append("inline constexpr %s %s[%d] = {" % (struct, name, len(values)))
    for i in range(0, len(values), per_line):
        out.append("    " + ", ".join("{%s, %s}" % (literal(h), literal(l)) for h, l in values[i:i + per_line]) + ",")
    out.append("};")


def emit_list_f(out, name, values):
    emit_list(out, "float", name, values, literal=lit_f)


def emit_pairs_f(out, name, values):
    emit_pairs(out, name, values, struct="FloatHiLo", literal=lit_f)


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(__file__), "..", "..", "vm", "kernels", "pow", "pow_tables.h")
    t = {}
    t["pow_a"], t["pow_b"] = pow_kernel_tables()
    t["exp2_pairs"] = exp2_pairs(128)
    t["pow_tl"], t["pow_te"] = pow_ep_tables()
    t["callout"] = pow_callout_tables()
    t["cbrt"] = cbrt_tables()
    t["invcbrt_cubic"] = invcbrt_cubic_rows()
    t["pow2o3"] = pow2o3_tables()
    t["pow3o2"] = pow3o2_tables()
    t["hypot_q"] = hypot_seed_table()
    t["ln65"] = ln_hi_lo_rcp65()
    t["spow2o3"] = spow2o3_tables()
    t["spow"] = spow_scalar_tables()
    run_checks(t)
    # Tables that other generators write, which the kernels here read.
    check_shared("TL", t["pow_tl"], "vm/shared/log/ln_tables.h", "neg_ln_512_to_1024")
    check_shared("Q", t["hypot_q"], "vm/xprec/xprec_tables.h", "sqrt_seed")
    neg, pos = t["pow3o2"][:2]
    if t["cbrt"][0] != neg or t["pow2o3"][2] != pos:
        FAILURES.append("the cube-root and power tables of -1/c_j and 1/c_j differ")
    if FAILURES:
        sys.exit("\n".join(FAILURES))

    out = [
        "// Generated by tools/gen/pow_tables.py; do not edit by hand.",
        "// Tables of the power and root kernels, double and float.",
        "#pragma once",
        "",
        "namespace qor_vm::pow_tables {",
        "",
        "struct HiLo {",
        "  double hi;",
        "  double lo;",
        "};",
        "",
        "// Power kernels: A[i] = L/(1 + i/1024) to 23 bits, L = log2(e) to 23 bits;",
        "// B[i] = -log2(A[i]/L) - (i >= 512), high part truncated to 21 bits.",
    ]
    emit_list(out, "double", "kPowRecip", t["pow_a"])
    emit_pairs(out, "kPowLog2", t["pow_b"])
    out.append("// 2^(j/128) as the nearest double and the rounded remainder.")
    emit_pairs(out, "kExp2Pairs", t["exp2_pairs"])
    out.append("// Enhanced-performance power: E0*2^(j/2048), E0 = 0.9999999928394805 (the logarithms")
    out.append("// -ln(R/1024) for R > 724, -ln(R/512) otherwise, R = 512..1024, are")
    out.append("// shared_log::neg_ln_512_to_1024).")
    emit_list(out, "double", "kPowExp2048", t["pow_te"])
    r1, g1, r2, g2, r3, g3 = t["callout"]
    out.append("// Scalar power routine: three cascaded reciprocals and their base-2")
    out.append("// logarithms (high parts truncated to multiples of 2^-42).")
    emit_list(out, "double", "kPowR1", r1)
    emit_pairs(out, "kPowG1", g1)
    emit_list(out, "double", "kPowR2", r2)
    emit_pairs(out, "kPowG2", g2)
    emit_list(out, "double", "kPowR3", r3)
    emit_pairs(out, "kPowG3", g3)
    t1, single, pairs, inv_pairs = t["cbrt"]
    out.append("// -1/c_j and 1/c_j to nearest, c_j = (65 + 2j)/64 the midpoint of [1 + j/32, 1 + (j+1)/32)")
    out.append("// (the cube root, two-thirds and three-halves powers).")
    emit_list(out, "double", "kNegRecipMidpoint", t1)
    emit_list(out, "double", "kRecipMidpoint", t["pow2o3"][2])
    out.append("// Cube roots: (c_j*2^rem)^(1/3) and its inverse, index 32*rem + j, high parts")
    out.append("// rounded toward zero.")
    emit_list(out, "double", "kCbrtSingle", single)
    emit_pairs(out, "kCbrtPairs", pairs)
    emit_pairs(out, "kInvCbrtPairs", inv_pairs)
    rows, factors = t["invcbrt_cubic"]
    out.append("// Per interval [1 + j/32, 1 + (j+1)/32): cubic (a3, a2, a1, a0) for f^(-1/3),")
    out.append("// relative error below 1.01e-9; and -2^(rho/3)/3.")
    out.append("struct Cubic {")
    out.append("  double a3, a2, a1, a0;")
    out.append("};")
    out.append("inline constexpr Cubic kInvCbrtCubic[32] = {")
    for row in rows:
        out.append("    {" + ", ".join(lit(c) for c in row) + "},")
    out.append("};")
    emit_list(out, "double", "kInvCbrtFactor", factors)
    s23, p23, rc = t["pow2o3"]
    out.append("// Two-thirds power: (c_j*2^rem)^(2/3) to nearest, and pairs.")
    emit_list(out, "double", "kPow2o3Single", s23)
    emit_pairs(out, "kPow2o3Pairs", p23)
    s32, p32 = t["pow3o2"][2:]
    out.append("// Three-halves power: (c_j*2^p)^(3/2), index j + 32p.")
    emit_list(out, "double", "kPow3o2Single", s32)
    emit_pairs(out, "kPow3o2Pairs", p32)
    out.append("// (The square-root seeds 1/sqrt((1 + j/256)*2^p) to 11 bits, index 256p + j, are the")
    out.append("// first 512 entries of xprec_detail::sqrt_seed.)")
    out.append("")
    out.append("// ---- Float kernels")
    out.append("struct FloatHiLo {")
    out.append("  float hi;")
    out.append("  float lo;")
    out.append("};")
    out.append("struct alignas(16) LnRow {")
    out.append("  float hi, lo, rc, unused;  // one 16-byte load per row")
    out.append("};")
    out.append("// Logarithms of 9-bit reciprocals: rc = nint(16384/(64 + j))/256,")
    out.append("// -ln(rc) as a head cut to a multiple of 2^-14 and a float tail.")
    out.append("inline constexpr LnRow kLnHiLoRcp65[65] = {")
    for hi, lo, rc in t["ln65"]:
        out.append("    {%s, %s, %s, 0}," % (lit_f(hi), lit_f(lo), lit_f(rc)))
    out.append("};")
    neg, rcp, pairs = t["spow2o3"]
    out.append("// Float two-thirds power: -1/c_j to nearest, +1/c_j toward zero, c_j = (65 + 2j)/64;")
    out.append("// c_j^(2/3)*2^(2r/3) as the nearest float and the rounded rest, index j + 32r.")
    emit_list_f(out, "kPow2o3NegRcpF", neg)
    emit_list_f(out, "kPow2o3RcpF", rcp)
    emit_pairs_f(out, "kPow2o3HiLoF", pairs)
    r1, g1, r2, g2, r3, g3, x = t["spow"]
    out.append("// Float power routine: three cascaded reciprocals and their base-2 logarithms")
    out.append("// (heads cut to multiples of 2^-17), and 2^(j/128) with a 22-bit fraction head.")
    emit_list_f(out, "kSPowR1", r1)
    emit_pairs_f(out, "kSPowG1", g1)
    emit_list_f(out, "kSPowR2", r2)
    emit_pairs_f(out, "kSPowG2", g2)
    emit_list_f(out, "kSPowR3", r3)
    emit_pairs_f(out, "kSPowG3", g3)
    emit_pairs_f(out, "kSPowExp2", x)
    out.append("")
    out.append("}  // namespace qor_vm::pow_tables")
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
