"""Rounding of mpmath values to binary formats and their exact hexadecimal
literals, shared by the table scripts."""
import mpmath
from mpmath import mpf


def round_bits(v, bits, mode="n"):
    """v rounded to `bits` significant bits: "n" (or "nearest") to nearest
    with ties to even, "z" (or "zero") toward zero, "d" down."""
    v = mpf(v)
    if v == 0:
        return mpf(0)
    m, e = mpmath.frexp(v)  # v = m * 2^e, 0.5 <= |m| < 1
    scaled = mpmath.ldexp(m, bits)
    if mode in ("n", "nearest"):
        r = mpmath.nint(scaled)
    elif mode in ("z", "zero"):
        r = mpmath.floor(scaled) if scaled > 0 else mpmath.ceil(scaled)
    elif mode == "d":
        r = mpmath.floor(scaled)
    else:
        raise ValueError(mode)
    return mpmath.ldexp(r, e - bits)


def hex_literal(v, bits, suffix=""):
    """The exact C literal of v, which must fit `bits` significant bits."""
    v = mpf(v)
    if v == 0:
        return "0x0p+0" + suffix
    sign = "-" if v < 0 else ""
    m, e = mpmath.frexp(abs(v))
    mant = int(mpmath.ldexp(m, bits))
    assert mpmath.ldexp(mant, e - bits) == abs(v), "value does not fit the format"
    return "%s0x%0*Xp%+d%s" % (sign, (bits + 3) // 4, mant, e - bits, suffix)
