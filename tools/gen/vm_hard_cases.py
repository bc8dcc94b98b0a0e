#!/usr/bin/env python3
"""Hard-case tables of the vector-math families, for tests/vm/hard_cases/.

For every function family and type letter (s, d, c, z) the script lists the
arguments where kernels tend to go wrong: the points nearest 1 and 0 of the
logarithms, zeros and extrema, poles and the integers near them, overflow
and underflow thresholds, the switch points of the kernels (their
vector-path bounds, table and series limits, reduction ranges), large
arguments of the trigonometric functions, subnormals, signed zeros,
infinities and quiet and signalling NaNs, each with a few neighbours. For
each argument it computes with mpmath the correctly rounded result, the
exact remainder beyond it in units of the result's last place, the class of
special results (IEEE 754 and C99 Annex G where nothing else is fixed) and
the status every slot reports.

Deterministic: the same mpmath gives the same files. Run from the
repository root:

    python3 tools/gen/vm_hard_cases.py

It writes tests/vm/hard_cases/cases_s.h, cases_d.h, cases_c.h, cases_z.h and
linear_fraction_parameters.h (about twenty minutes: the complex functions
are evaluated with a few thousand extra bits, see complex_finite). With
family keys as arguments (dExp cLn ...) it computes only those again and
takes the others from the cache of the last run ($VMHARD_CACHE, by default
/tmp/vm_hard_cases.cache); the tests check every row against MPFR and MPC.
"""
import math
import os
import pickle
import random
import struct
import sys

import mpmath as mp
from mpmath import mpf

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

# ---------------------------------------------------------------------------
# Formats and bit views
# ---------------------------------------------------------------------------


class Fmt:
    def __init__(self, name, p, emin, emax, width):
        self.name, self.p, self.emin, self.emax, self.width = name, p, emin, emax, width
        self.sign = 1 << (width - 1)
        self.quiet = 1 << (p - 2)
        self.expmask = ((1 << (width - p)) - 1) << (p - 1)
        self.fracmask = (1 << (p - 1)) - 1

    def from_bits(self, b):
        if self.width == 64:
            return struct.unpack('<d', struct.pack('<Q', b))[0]
        return struct.unpack('<f', struct.pack('<I', b))[0]

    def bits(self, x):
        """Bits of a Python float that must be representable in the format."""
        if self.width == 64:
            return struct.unpack('<Q', struct.pack('<d', x))[0]
        b = struct.unpack('<I', struct.pack('<f', x))[0]
        assert math.isnan(x) or struct.unpack('<f', struct.pack('<I', b))[0] == x, x
        return b

    def round_float(self, x):
        """A Python float rounded to the format (doubles stay)."""
        if self.width == 64 or math.isnan(x) or math.isinf(x):
            return x
        try:
            return struct.unpack('<f', struct.pack('<f', x))[0]
        except OverflowError:
            return math.copysign(math.inf, x)

    def next_up(self, b):
        """Bits of the next value above the value with bits b (no NaN)."""
        if b == self.sign:  # -0
            return 1
        if b & self.sign:
            return b - 1
        if b == self.expmask:  # +inf
            return b
        return b + 1

    def next_down(self, b):
        if b == 0:
            return self.sign | 1
        if b & self.sign:
            if (b & ~self.sign) == self.expmask:
                return b
            return b + 1
        return b - 1

    def max_finite(self):
        return (2 - mpf(2) ** (1 - self.p)) * mpf(2) ** self.emax

    def ulp_exp(self, hi):
        """Exponent of the unit in the last place of the finite value hi, as the
        tests compute it: the spacing of hi's binade, floored at the subnormal
        spacing. For an infinite hi, the spacing of the largest binade."""
        if math.isinf(hi):
            return self.emax - self.p + 1
        if hi == 0:
            return self.emin - self.p + 1
        e = math.frexp(abs(hi))[1] - 1
        return max(e, self.emin) - self.p + 1


FLOAT = Fmt('float', 24, -126, 127, 32)
DOUBLE = Fmt('double', 53, -1022, 1023, 64)


# ---------------------------------------------------------------------------
# Values: arguments as the kernels see them
# ---------------------------------------------------------------------------


class V:
    """An argument of a format: kind 'zero', 'num', 'inf' or 'nan', its sign,
    its exact value m (finite kinds) and whether a NaN is signalling."""

    def __init__(self, fmt, b):
        self.fmt, self.b = fmt, b
        self.neg = bool(b & fmt.sign)
        x = fmt.from_bits(b)
        self.snan = False
        if math.isnan(x):
            self.kind = 'nan'
            self.snan = not (b & fmt.quiet)
            self.m = None
        elif math.isinf(x):
            self.kind = 'inf'
            self.m = None
        elif x == 0:
            self.kind = 'zero'
            self.m = mpf(0)
        else:
            self.kind = 'num'
            self.m = mpf(x)
        self.x = x

    @property
    def nan(self):
        return self.kind == 'nan'

    @property
    def inf(self):
        return self.kind == 'inf'

    @property
    def zero(self):
        return self.kind == 'zero'

    @property
    def finite(self):
        return self.kind in ('zero', 'num')

    def value(self):
        """The exact value of a finite argument, or +-inf as an mpf."""
        if self.kind == 'inf':
            return mp.inf if not self.neg else -mp.inf
        return self.m

    def is_int(self):
        return self.finite and self.m == mp.floor(self.m)

    def is_odd_int(self):
        return self.is_int() and int(self.m) % 2 == 1


# ---------------------------------------------------------------------------
# Results
# ---------------------------------------------------------------------------
# A reference function returns, per result part, one of
#   ('v', mpf)            a finite value, computed at the current precision
#   ('z', neg)            an exact zero of that sign
#   ('i', neg, cls)       an exact infinity; cls 'pole' when the arguments
#                         are finite (division by zero), '' otherwise
#   ('n', cls)            NaN; cls 'invalid' when the arguments hold no NaN
#   ('Z',), ('I',)        a zero or an infinity whose sign is unspecified
#   ('S', mpf)            a finite value whose sign is unspecified
#   ('A',)                anything (left open by the rules)
# Classes of the whole result decide the statuses: 'invalid', 'pole',
# 'overflow', 'underflow' (a tiny inexact result, rounded to a subnormal)
# and 'underflow_zero' (rounded to zero).


def VAL(x):
    return ('v', x)


def ZERO(neg=False):
    return ('z', bool(neg))


def INF(neg=False, cls=''):
    return ('i', bool(neg), cls)


def NAN(cls=''):
    return ('n', cls)


ANY = ('A',)
ZERO_ANY = ('Z',)
INF_ANY = ('I',)


def SIGNLESS(x):
    return ('S', x)


def signed_zero_or_value(x, neg):
    return ZERO(neg) if x == 0 else VAL(x)


# Kinds written to the tables (tests/vm/hard_cases/hard_case.h reads them).
KIND = {'v': 'kValue', 'z': 'kValue', 'i': 'kValue', 'n': 'kNan', 'q': 'kQuietNan', 'Z': 'kZeroAnySign',
        'I': 'kInfAnySign', 'S': 'kValueAnySign', 'A': 'kAny', 'B': 'kBits'}


def round_to(fmt, x):
    """x (finite, nonzero mpf) rounded to nearest even in fmt: (hi as a Python
    float, frac, cls). frac is (x - hi) in units of fmt.ulp_exp(hi); for an
    overflow hi is inf and frac counts from 2^(emax+1)."""
    neg = x < 0
    a = -x if neg else x
    m, e = mp.frexp(a)  # a = m * 2^e, 0.5 <= m < 1
    lead = int(e) - 1
    q = max(lead, fmt.emin) - fmt.p + 1
    n = mp.ldexp(a, -q)
    fl = mp.floor(n)
    d = n - fl
    if d > 0.5 or (d == 0.5 and int(fl) % 2 == 1):
        fl += 1
    hi_mp = mp.ldexp(fl, q)
    cls = ''
    if hi_mp > fmt.max_finite():
        hi = math.inf
        base = mp.ldexp(1, fmt.emax + 1)
        frac = (a - base) / mp.ldexp(1, fmt.emax - fmt.p + 1)
        frac = min(frac, mpf(2) ** 60)
        # A remainder of 0 would read as an exact infinity: an exact value of
        # 2^(emax+1) keeps a remainder far below any error that matters.
        if frac == 0:
            frac = mpf(2) ** -60
        cls = 'overflow'
    else:
        hi = float(hi_mp)
        frac = (a - hi_mp) / mp.ldexp(1, fmt.ulp_exp(hi))
        if a < mp.ldexp(1, fmt.emin) and a != hi_mp:
            cls = 'underflow' if hi != 0 else 'underflow_zero'
    if neg:
        hi, frac = -hi, -frac
    return hi, float(frac), cls


# ---------------------------------------------------------------------------
# Evaluation at rising precision
# ---------------------------------------------------------------------------


class Part:
    """One evaluated result part: kind letter, hi (Python float), frac, cls."""

    def __init__(self, kind, hi=0.0, frac=0.0, cls=''):
        self.kind, self.hi, self.frac, self.cls = kind, hi, frac, cls


def settle(fmt, r):
    """A result part of a reference function turned into a Part."""
    t = r[0]
    if t == 'v' or t == 'S':
        x = r[1]
        if x == 0:
            return Part('v' if t == 'v' else 'Z', 0.0, 0.0, '')
        hi, frac, cls = round_to(fmt, x)
        return Part('v' if t == 'v' else 'S', hi, frac, cls)
    if t == 'z':
        return Part('v', -0.0 if r[1] else 0.0, 0.0, '')
    if t == 'i':
        return Part('v', -math.inf if r[1] else math.inf, 0.0, r[2])
    if t == 'n':
        return Part('n', math.nan, 0.0, r[1])
    if t == 'B':
        return Part('B', r[1], 0.0, '')
    return Part(t, 0.0, 0.0, '')


def evaluate(fmts, f, args):
    """The parts of f(args), with the precision raised until every part's
    rounding is settled."""
    prec = 192
    last = None
    while True:
        with mp.workprec(prec):
            res = f(*args)
            if not isinstance(res, list):
                res = [res]
            # Rounded at more than the value's precision, so that the
            # remainder is exact.
            with mp.workprec(prec + COMPLEX_EXTRA + 128):
                parts = [settle(fm, r) for fm, r in zip(fmts, res)]
        key = [(p.kind, p.hi if not math.isnan(p.hi) else 'nan', round(p.frac, 9)) for p in parts]
        if last is not None and key == last:
            return parts
        last = key
        prec *= 2
        if prec > 1 << 16:
            raise RuntimeError('no settled rounding for %r' % ([a.b for a in args],))


# ---------------------------------------------------------------------------
# Real functions: IEEE 754 / C99 Annex F values at the special arguments
# ---------------------------------------------------------------------------


def nan_in(*args):
    return any(a.nan for a in args)


def r_exp(x):
    if x.nan:
        return NAN()
    if x.inf:
        return ZERO() if x.neg else INF()
    return VAL(mp.exp(x.m))


def r_expm1(x):
    if x.nan:
        return NAN()
    if x.inf:
        return VAL(mpf(-1)) if x.neg else INF()
    if x.zero:
        return ZERO(x.neg)
    return VAL(mp.expm1(x.m))


def log_common(x, f, one_is_zero=True):
    if x.nan:
        return NAN()
    if x.neg and not x.zero:
        return NAN('invalid')
    if x.zero:
        return INF(True, 'pole')
    if x.inf:
        return INF()
    if x.m == 1:
        return ZERO()
    return VAL(f(x.m))


def r_ln(x):
    return log_common(x, mp.log)


def r_log10(x):
    return log_common(x, mp.log10)


def r_log1p(x):
    if x.nan:
        return NAN()
    if x.inf:
        return NAN('invalid') if x.neg else INF()
    if x.zero:
        return ZERO(x.neg)
    if x.m < -1:
        return NAN('invalid')
    if x.m == -1:
        return INF(True, 'pole')
    return VAL(mp.log1p(x.m))


def r_sqrt(x):
    if x.nan:
        return NAN()
    if x.zero:
        return ZERO(x.neg)
    if x.neg:
        return NAN('invalid')
    if x.inf:
        return INF()
    return VAL(mp.sqrt(x.m))


def r_inv(x):
    if x.nan:
        return NAN()
    if x.zero:
        return INF(x.neg, 'pole')
    if x.inf:
        return ZERO(x.neg)
    return VAL(1 / x.m)


def r_invsqrt(x):
    if x.nan:
        return NAN()
    if x.zero:
        return INF(x.neg, 'pole')
    if x.neg:
        return NAN('invalid')
    if x.inf:
        return ZERO()
    return VAL(1 / mp.sqrt(x.m))


def r_cbrt(x):
    if x.nan:
        return NAN()
    if x.zero:
        return ZERO(x.neg)
    if x.inf:
        return INF(x.neg)
    v = mp.cbrt(abs(x.m))
    return VAL(-v if x.neg else v)


def r_invcbrt(x):
    if x.nan:
        return NAN()
    if x.zero:
        return INF(x.neg, 'pole')
    if x.inf:
        return ZERO(x.neg)
    v = 1 / mp.cbrt(abs(x.m))
    return VAL(-v if x.neg else v)


def r_pow2o3(x):
    # The real cube root squared: defined, and positive, for negative x.
    if x.nan:
        return NAN()
    if x.zero:
        return ZERO()
    if x.inf:
        return INF()
    return VAL(mp.cbrt(abs(x.m)) ** 2)


def r_pow3o2(x):
    if x.nan:
        return NAN()
    if x.zero:
        return ZERO()
    if x.neg:
        return NAN('invalid')
    if x.inf:
        return INF()
    return VAL(x.m * mp.sqrt(x.m))


def odd_or_zero(x, f):
    if x.zero:
        return ZERO(x.neg)
    return VAL(f(x.m))


def r_sin(x):
    if x.nan:
        return NAN()
    if x.inf:
        return NAN('invalid')
    return odd_or_zero(x, mp.sin)


def r_cos(x):
    if x.nan:
        return NAN()
    if x.inf:
        return NAN('invalid')
    if x.zero:
        return VAL(mpf(1))
    return VAL(mp.cos(x.m))


def r_tan(x):
    if x.nan:
        return NAN()
    if x.inf:
        return NAN('invalid')
    return odd_or_zero(x, mp.tan)


def r_sincos(x):
    return [r_sin(x), r_cos(x)]


def r_asin(x):
    if x.nan:
        return NAN()
    if x.inf or abs(x.m) > 1:
        return NAN('invalid')
    return odd_or_zero(x, mp.asin)


def r_acos(x):
    if x.nan:
        return NAN()
    if x.inf or abs(x.m) > 1:
        return NAN('invalid')
    if x.m == 1:
        return ZERO()
    return VAL(mp.acos(x.m))


def r_atan(x):
    if x.nan:
        return NAN()
    if x.inf:
        return VAL(-mp.pi / 2 if x.neg else mp.pi / 2)
    return odd_or_zero(x, mp.atan)


def r_sinh(x):
    if x.nan:
        return NAN()
    if x.inf:
        return INF(x.neg)
    return odd_or_zero(x, mp.sinh)


def r_cosh(x):
    if x.nan:
        return NAN()
    if x.inf:
        return INF()
    if x.zero:
        return VAL(mpf(1))
    return VAL(mp.cosh(x.m))


def r_tanh(x):
    if x.nan:
        return NAN()
    if x.inf:
        return VAL(mpf(-1) if x.neg else mpf(1))
    return odd_or_zero(x, mp.tanh)


def r_asinh(x):
    if x.nan:
        return NAN()
    if x.inf:
        return INF(x.neg)
    return odd_or_zero(x, mp.asinh)


def r_acosh(x):
    if x.nan:
        return NAN()
    if x.inf:
        return NAN('invalid') if x.neg else INF()
    if x.m < 1:
        return NAN('invalid')
    if x.m == 1:
        return ZERO()
    return VAL(mp.acosh(x.m))


def r_atanh(x):
    if x.nan:
        return NAN()
    if x.inf or abs(x.m) > 1:
        return NAN('invalid')
    if abs(x.m) == 1:
        return INF(x.neg, 'pole')
    return odd_or_zero(x, mp.atanh)


# Far out in the tails the values are 1, 2 or far below every format; mpmath's
# series checks overflow there.
TAIL = mpf(1e6)
FAR_BELOW = mpf(2) ** -100000


def r_erf(x):
    if x.nan:
        return NAN()
    if x.inf or abs(x.m) > TAIL:
        return VAL(mpf(-1) if x.neg else mpf(1))
    return odd_or_zero(x, mp.erf)


def r_erfc(x):
    if x.nan:
        return NAN()
    if x.inf:
        return VAL(mpf(2)) if x.neg else ZERO()
    if abs(x.m) > TAIL:
        return VAL(mpf(2)) if x.neg else VAL(FAR_BELOW)
    return VAL(mp.erfc(x.m))


def erfcinv_mp(y):
    """erfc^-1(y) for 0 < y < 2, with the precision its tail needs."""
    if y > 1:
        return -erfcinv_mp(2 - y)
    extra = max(0, -int(mp.mag(y))) + 32
    with mp.workprec(mp.mp.prec + extra):
        v = mp.erfinv(1 - y)
        # One Newton step on erfc(v) = y in the tail, where 1 - y lost bits.
        v = v + (mp.erfc(v) - y) / (2 / mp.sqrt(mp.pi) * mp.exp(-v * v))
    return +v


def r_erfinv(x):
    if x.nan:
        return NAN()
    if x.inf or abs(x.m) > 1:
        return NAN('invalid')
    if abs(x.m) == 1:
        return INF(x.neg, 'pole')
    if x.zero:
        return ZERO(x.neg)
    if abs(x.m) > mpf(0.5):
        v = erfcinv_mp(1 - abs(x.m))
        return VAL(-v if x.neg else v)
    return VAL(mp.erfinv(x.m))


def r_erfcinv(x):
    if x.nan:
        return NAN()
    if x.zero:
        return INF(False, 'pole')
    if x.inf or x.m < 0 or x.m > 2:
        return NAN('invalid')
    if x.m == 2:
        return INF(True, 'pole')
    if x.m == 1:
        return ZERO()
    return VAL(erfcinv_mp(x.m))


def r_cdfnorm(x):
    if x.nan:
        return NAN()
    if x.inf:
        return ZERO() if x.neg else VAL(mpf(1))
    if abs(x.m) > TAIL:
        return VAL(FAR_BELOW) if x.neg else VAL(mpf(1))
    return VAL(mp.erfc(-x.m / mp.sqrt(2)) / 2)


def r_cdfnorminv(x):
    if x.nan:
        return NAN()
    if x.zero:
        return INF(True, 'pole')
    if x.inf or x.m < 0 or x.m > 1:
        return NAN('invalid')
    if x.m == 1:
        return INF(False, 'pole')
    if x.m == mpf(0.5):
        return ZERO()
    return VAL(-mp.sqrt(2) * erfcinv_mp(2 * x.m))


def r_lgamma(x):
    if x.nan:
        return NAN()
    if x.inf:
        return INF()
    if x.zero or (x.neg and x.is_int()):
        return INF(False, 'pole')
    if x.m == 1 or x.m == 2:
        return ZERO()
    with mp.workprec(mp.mp.prec + 64):
        v = mp.loggamma(x.m).real if x.m < 0 else mp.loggamma(x.m)
    return VAL(+v)


def r_tgamma(x):
    if x.nan:
        return NAN()
    if x.inf:
        return NAN('invalid') if x.neg else INF()
    if x.zero:
        return INF(x.neg, 'pole')
    if x.neg and x.is_int():
        return NAN('invalid')
    return VAL(mp.gamma(x.m))


# Functions whose NaN results keep the argument's bits as the operation
# defines them (quieted or not): a result of ('B', bits) is compared bit for bit.
def r_abs(x):
    if x.nan:
        return ('B', x.b & ~x.fmt.sign)
    if x.inf:
        return INF()
    if x.zero:
        return ZERO()
    return VAL(abs(x.m))


def r_sqr(x):
    if x.nan:
        return NAN()
    if x.inf:
        return INF()
    if x.zero:
        return ZERO()
    return VAL(x.m * x.m)


def rounding(f):
    def g(x):
        if x.nan:
            return ('B', x.b | x.fmt.quiet)
        if x.inf:
            return INF(x.neg)
        if x.zero:
            return ZERO(x.neg)
        v = f(x.m)
        return ZERO(x.neg) if v == 0 else VAL(v)
    return g


def round_half_away(m):
    a = mp.floor(abs(m) + mpf(0.5))
    return -a if m < 0 else a


r_ceil = rounding(mp.ceil)
r_floor = rounding(mp.floor)
r_trunc = rounding(lambda m: mp.floor(m) if m > 0 else mp.ceil(m))
r_round = rounding(round_half_away)
r_rint = rounding(mp.nint)
r_nearbyint = rounding(mp.nint)


def r_modf(x):
    """(integer part, fractional part), both with the sign of x."""
    if x.nan:
        q = ('B', x.b | x.fmt.quiet)
        return [q, q]
    if x.inf:
        return [INF(x.neg), ZERO(x.neg)]
    if x.zero:
        return [ZERO(x.neg), ZERO(x.neg)]
    i = mp.floor(x.m) if x.m > 0 else mp.ceil(x.m)
    f = x.m - i
    return [signed_zero_or_value(i, x.neg), signed_zero_or_value(f, x.neg)]


def ieee_sum_zero_sign(aneg, bneg):
    """Sign of an exact zero sum in round to nearest: -0 only for -0 + -0."""
    return aneg and bneg


def r_add(a, b):
    if nan_in(a, b):
        return NAN()
    if a.inf and b.inf:
        return INF(a.neg) if a.neg == b.neg else NAN('invalid')
    if a.inf:
        return INF(a.neg)
    if b.inf:
        return INF(b.neg)
    s = a.m + b.m
    if s == 0:
        return ZERO(ieee_sum_zero_sign(a.neg, b.neg) if a.zero and b.zero else False)
    return VAL(s)


def negate(v):
    return V(v.fmt, v.b ^ v.fmt.sign)


def r_sub(a, b):
    if nan_in(a, b):
        return NAN()
    return r_add(a, negate(b))


def r_mul(a, b):
    if nan_in(a, b):
        return NAN()
    neg = a.neg != b.neg
    if (a.inf and b.zero) or (a.zero and b.inf):
        return NAN('invalid')
    if a.inf or b.inf:
        return INF(neg)
    if a.zero or b.zero:
        return ZERO(neg)
    return VAL(a.m * b.m)


def r_div(a, b):
    if nan_in(a, b):
        return NAN()
    neg = a.neg != b.neg
    if (a.inf and b.inf) or (a.zero and b.zero):
        return NAN('invalid')
    if a.inf:
        return INF(neg)
    if b.inf:
        return ZERO(neg)
    if b.zero:
        return INF(neg, 'pole')
    if a.zero:
        return ZERO(neg)
    return VAL(a.m / b.m)


def r_hypot(a, b):
    # IEEE 754: an infinity wins over a quiet NaN, not over a signalling one.
    if a.snan or b.snan:
        return NAN()
    if a.inf or b.inf:
        return INF()
    if nan_in(a, b):
        return NAN()
    if a.zero and b.zero:
        return ZERO()
    return VAL(mp.hypot(a.m, b.m))


def r_atan2(y, x):
    if nan_in(y, x):
        return NAN()
    pi = mp.pi
    if y.zero:
        if x.neg:  # -0, negative finite, -inf
            return VAL(-pi if y.neg else pi)
        return ZERO(y.neg)
    if y.inf:
        if x.inf:
            v = 3 * pi / 4 if x.neg else pi / 4
        else:
            v = pi / 2
        return VAL(-v if y.neg else v)
    if x.zero:
        return VAL(-pi / 2 if y.neg else pi / 2)
    if x.inf:
        if x.neg:
            return VAL(-pi if y.neg else pi)
        return ZERO(y.neg)
    return VAL(mp.atan2(y.m, x.m))


def r_pow(x, y):
    """pow as C99 Annex F and IEEE 754 pow define it; a signalling NaN always
    gives a NaN."""
    if x.snan or y.snan:
        return NAN()
    if y.zero:
        return VAL(mpf(1))
    if x.finite and not x.zero and x.m == 1:
        return VAL(mpf(1))
    if nan_in(x, y):
        return NAN()
    y_odd = y.finite and y.is_odd_int()
    if x.zero:
        if y.neg:
            return INF(x.neg and y_odd, 'pole')
        return ZERO(x.neg and y_odd)
    if y.inf:
        ax = mp.inf if x.inf else abs(x.m)
        if ax == 1:
            return VAL(mpf(1))
        if (ax < 1) == y.neg:
            return INF()
        return ZERO()
    if x.inf:
        if x.neg:
            if y.neg:
                return ZERO(y_odd)
            return INF(y_odd)
        return ZERO() if y.neg else INF()
    if x.neg and not y.is_int():
        return NAN('invalid')
    v = abs(x.m) ** y.m
    if x.neg and y_odd:
        v = -v
    return VAL(v)


def r_powx(x, y):
    return r_pow(x, y)


def pow_magnitude_guard(x, y):
    """For |x|^y far outside every format: a stand-in of the right side."""
    with mp.workprec(64):
        t = y.m * mp.log(abs(x.m), 2)
    if t > 5000:
        return mpf(2) ** 5000
    if t < -5000:
        return mpf(2) ** -5000
    return None


def r_pow_guarded(x, y):
    if x.finite and y.finite and not x.zero and not y.zero and not (x.neg and not y.is_int()):
        g = pow_magnitude_guard(x, y)
        if g is not None:
            return VAL(-g if (x.neg and y.is_odd_int()) else g)
    return r_pow(x, y)


# LinearFrac: (a * scalea + shifta) / (b * scaleb + shiftb). The numerator and
# the denominator are the rounded products and sums of the element type; the
# reference is their exact quotient, rounded once (the kernels' error is the
# error of their reciprocal and product).
LINEAR_FRACTION_PARAMETERS = [
    (1.0, 0.0, 1.0, 0.0),     # a / b
    (2.0, 1.0, 3.0, -1.0),
    (0.5, -0.25, 0.0, 4.0),   # constant denominator
    (0.0, 3.0, 1.0, 1.0),     # constant numerator
    (-1.5, 0.0, 0.0, 0.0),    # denominator zero
    (1e30, 1e-30, 1e-30, 1e30),
]


def fmt_op(fmt, op, u, v):
    """One IEEE operation of the format on Python floats."""
    try:
        r = op(u, v)
    except ZeroDivisionError:
        if math.isnan(u) or u == 0:
            r = math.nan
        else:
            r = math.copysign(math.inf, u) * math.copysign(1.0, v)
    except OverflowError:
        r = math.inf
    return fmt.round_float(r)


def ieee_mul(u, v):
    if (math.isinf(u) and v == 0) or (math.isinf(v) and u == 0):
        return math.nan
    r = u * v
    return r


def linear_fraction_parts(fmt, a, b, k):
    sa, ha, sb, hb = (fmt.round_float(p) for p in LINEAR_FRACTION_PARAMETERS[k])
    # A zero scale makes its numerator or denominator the constant shift;
    # the argument is not read then.
    num = ha if sa == 0 else fmt_op(fmt, lambda u, v: u + v, fmt_op(fmt, ieee_mul, a.x, sa), ha)
    den = hb if sb == 0 else fmt_op(fmt, lambda u, v: u + v, fmt_op(fmt, ieee_mul, b.x, sb), hb)
    return num, den


def r_linearfrac_k(k):
    """The numerator times the reciprocal of the denominator. A denominator
    that is zero, subnormal, infinite or NaN (or, in double precision, of
    magnitude 2^1023 or more; in single precision one whose reciprocal is not
    a normal float) is left to the method; so is a quotient below the normal
    range, where the reciprocal's rounding shows."""
    def f(a, b):
        fmt = a.fmt
        num, den = linear_fraction_parts(fmt, a, b, k)
        if math.isnan(den) or math.isinf(den) or den == 0 or abs(den) < 2.0 ** fmt.emin:
            return ANY
        if abs(den) >= (2.0 ** fmt.emax if fmt is DOUBLE else 2.0 ** -fmt.emin):
            return ANY
        if math.isnan(num):
            return NAN()
        if math.isinf(num):
            return INF((num < 0) != (den < 0))
        if num == 0:
            return ZERO((math.copysign(1, num) < 0) != (den < 0))
        q = mpf(num) / mpf(den)
        if abs(q) < mpf(2) ** fmt.emin:
            return ANY
        return VAL(q)
    return f


# ---------------------------------------------------------------------------
# Complex functions
# ---------------------------------------------------------------------------
# A complex argument is a pair (re, im) of V. Finite arguments are evaluated
# with mpmath; a zero part becomes a signed tiny value, which selects the side
# of a branch cut as the sign of zero does, and result parts that vanish with
# it are exact zeros of the sign they take. Infinite and NaN parts and the
# poles follow C99 Annex G.

DELTA1 = mpf(2) ** -2000
DELTA2 = mpf(2) ** -2600
PROBE = mpf(2) ** -60
COMPLEX_EXTRA = 3000  # bits beyond the result's: tiny parts and the perturbation stay resolved


def part_neg(p):
    t = p[0]
    if t == 'v':
        return ('v', -p[1])
    if t == 'z':
        return ('z', not p[1])
    if t == 'i':
        return ('i', not p[1], p[2])
    return p


def conj_result(r):
    return None if r is None else [r[0], part_neg(r[1])]


def neg_result(r):
    return None if r is None else [part_neg(r[0]), part_neg(r[1])]


def times_minus_i(r):
    """-i * (u + iv) = v - iu."""
    return None if r is None else [r[1], part_neg(r[0])]


def times_i_arg(x, y):
    """i * (x + iy) = -y + ix."""
    return negate(y), x


def inf_cis(y, zero_scale=False):
    """inf * cis(y) (or +0 * cis(y)) for a finite y: the signs of cos y and sin y."""
    with mp.workprec(200):
        c = mp.cos(y.m) if not y.zero else mpf(1)
        s = mp.sin(y.m) if not y.zero else mpf(0)
    sneg = (s < 0) or (y.zero and y.neg)
    if zero_scale:
        return [ZERO(c < 0), ZERO(sneg)]
    return [INF(c < 0), ZERO(y.neg) if y.zero else INF(sneg)]


def g_casinh(x, y):
    if not x.nan and x.neg:
        return neg_result(g_casinh(negate(x), negate(y)))
    if not y.nan and y.neg:
        return conj_result(g_casinh(x, negate(y)))
    pi = mp.pi
    if x.finite and y.inf:
        return [INF(), VAL(pi / 2)]
    if x.finite and y.nan:
        return [NAN(), NAN()]
    if x.inf:
        if y.finite:
            return [INF(), ZERO()]
        if y.inf:
            return [INF(), VAL(pi / 4)]
        return [INF(), NAN()]
    if x.nan:
        if y.zero:
            return [NAN(), ZERO(y.neg)]
        if y.inf:
            return [INF_ANY, NAN()]
        return [NAN(), NAN()]
    return None


def g_cacosh(x, y):
    if not y.nan and y.neg:
        return conj_result(g_cacosh(x, negate(y)))
    pi = mp.pi
    if x.zero and y.zero:
        return [ZERO(), VAL(pi / 2)]
    if x.finite and y.inf:
        return [INF(), VAL(pi / 2)]
    if x.zero and y.nan:
        return [NAN(), SIGNLESS(pi / 2)]
    if x.finite and y.nan:
        return [NAN(), NAN()]
    if x.inf:
        if y.finite:
            return [INF(), VAL(pi) if x.neg else ZERO()]
        if y.inf:
            return [INF(), VAL(3 * pi / 4 if x.neg else pi / 4)]
        return [INF(), NAN()]
    if x.nan:
        if y.inf:
            return [INF(), NAN()]
        return [NAN(), NAN()]
    return None


def g_cacos(x, y):
    if not y.nan and y.neg:
        return conj_result(g_cacos(x, negate(y)))
    pi = mp.pi
    if x.zero and y.zero:
        return [VAL(pi / 2), ZERO(True)]
    if x.zero and y.nan:
        return [VAL(pi / 2), NAN()]
    if x.finite and y.inf:
        return [VAL(pi / 2), INF(True)]
    if x.finite and y.nan:
        return [NAN(), NAN()]
    if x.inf:
        if y.finite:
            return [VAL(pi) if x.neg else ZERO(), INF(True)]
        if y.inf:
            return [VAL(3 * pi / 4 if x.neg else pi / 4), INF(True)]
        return [NAN(), INF_ANY]
    if x.nan:
        if y.inf:
            return [NAN(), INF(True)]
        return [NAN(), NAN()]
    return None


def g_catanh(x, y):
    if not x.nan and x.neg:
        return neg_result(g_catanh(negate(x), negate(y)))
    if not y.nan and y.neg:
        return conj_result(g_catanh(x, negate(y)))
    pi = mp.pi
    if x.zero and y.nan:
        return [ZERO(), NAN()]
    if x.finite and not x.zero and x.m == 1 and y.zero:
        return [INF(False, 'pole'), ZERO()]
    if x.finite and y.inf:
        return [ZERO(), VAL(pi / 2)]
    if x.finite and y.nan:
        return [NAN(), NAN()]
    if x.inf:
        if y.nan:
            return [ZERO(), NAN()]
        return [ZERO(), VAL(pi / 2)]
    if x.nan:
        if y.inf:
            return [ZERO_ANY, VAL(pi / 2)]
        return [NAN(), NAN()]
    return None


def g_ccosh(x, y):
    if not x.nan and x.neg:
        return g_ccosh(negate(x), negate(y))
    if not y.nan and y.neg:
        return conj_result(g_ccosh(x, negate(y)))
    if x.zero and y.inf:
        return [NAN('invalid'), ZERO_ANY]
    if x.zero and y.nan:
        return [NAN(), ZERO_ANY]
    if x.finite and y.inf:
        return [NAN('invalid'), NAN('invalid')]
    if x.finite and y.nan:
        return [NAN(), NAN()]
    if x.inf:
        if y.zero:
            return [INF(), ZERO()]
        if y.finite:
            return inf_cis(y)
        if y.inf:
            return [INF_ANY, NAN('invalid')]
        return [INF(), NAN()]
    if x.nan:
        if y.zero:
            return [NAN(), ZERO_ANY]
        return [NAN(), NAN()]
    return None


def g_csinh(x, y):
    if not x.nan and x.neg:
        return neg_result(g_csinh(negate(x), negate(y)))
    if not y.nan and y.neg:
        return conj_result(g_csinh(x, negate(y)))
    if x.zero and y.inf:
        return [ZERO_ANY, NAN('invalid')]
    if x.zero and y.nan:
        return [ZERO_ANY, NAN()]
    if x.finite and y.inf:
        return [NAN('invalid'), NAN('invalid')]
    if x.finite and y.nan:
        return [NAN(), NAN()]
    if x.inf:
        if y.zero:
            return [INF(), ZERO()]
        if y.finite:
            return inf_cis(y)
        if y.inf:
            return [INF_ANY, NAN('invalid')]
        return [INF_ANY, NAN()]
    if x.nan:
        if y.zero:
            return [NAN(), ZERO(y.neg)]
        return [NAN(), NAN()]
    return None


def g_ctanh(x, y):
    if not x.nan and x.neg:
        return neg_result(g_ctanh(negate(x), negate(y)))
    if not y.nan and y.neg:
        return conj_result(g_ctanh(x, negate(y)))
    if x.zero and y.inf:
        return [ZERO(), NAN('invalid')]
    if x.zero and y.nan:
        return [ZERO(), NAN()]
    if x.finite and y.inf:
        return [NAN('invalid'), NAN('invalid')]
    if x.finite and y.nan:
        return [NAN(), NAN()]
    if x.inf:
        if y.finite:
            with mp.workprec(200):
                s = mp.sin(2 * y.m) if not y.zero else mpf(0)
            return [VAL(mpf(1)), ZERO(s < 0)]
        return [VAL(mpf(1)), ZERO_ANY]
    if x.nan:
        if y.zero:
            return [NAN(), ZERO(y.neg)]
        return [NAN(), NAN()]
    return None


def g_cexp(x, y):
    if not y.nan and y.neg:
        return conj_result(g_cexp(x, negate(y)))
    if x.finite and y.inf:
        return [NAN('invalid'), NAN('invalid')]
    if x.finite and y.nan:
        return [NAN(), NAN()]
    if x.inf:
        if x.neg:
            if y.finite:
                return inf_cis(y, zero_scale=True)
            return [ZERO_ANY, ZERO_ANY]
        if y.zero:
            return [INF(), ZERO()]
        if y.finite:
            return inf_cis(y)
        if y.inf:
            return [INF_ANY, NAN('invalid')]
        return [INF_ANY, NAN()]
    if x.nan:
        if y.zero:
            return [NAN(), ZERO(y.neg)]
        return [NAN(), NAN()]
    return None


def g_clog_scaled(scale):
    def g(x, y):
        if not y.nan and y.neg:
            return conj_result(g(x, negate(y)))
        pi = mp.pi
        if x.zero and y.zero:
            return [INF(True, 'pole'), VAL(pi * scale) if x.neg else ZERO()]
        if x.finite and y.inf:
            return [INF(), VAL(pi / 2 * scale)]
        if x.finite and y.nan:
            return [NAN(), NAN()]
        if x.inf:
            if y.finite:
                return [INF(), VAL(pi * scale) if x.neg else ZERO()]
            if y.inf:
                return [INF(), VAL((3 * pi / 4 if x.neg else pi / 4) * scale)]
            return [INF(), NAN()]
        if x.nan:
            if y.inf:
                return [INF(), NAN()]
            return [NAN(), NAN()]
        return None
    return g


def g_csqrt(x, y):
    if y.inf:
        return [INF(), INF(y.neg)]
    if not y.nan and y.neg:
        return conj_result(g_csqrt(x, negate(y)))
    if x.zero and y.zero:
        return [ZERO(), ZERO()]
    if x.finite and y.nan:
        return [NAN(), NAN()]
    if x.inf:
        if y.finite:
            return [ZERO(), INF()] if x.neg else [INF(), ZERO()]
        return [NAN(), INF_ANY] if x.neg else [INF(), NAN()]
    if x.nan:
        return [NAN(), NAN()]
    return None


def via_i(g):
    """f(z) = -i g(iz), for casin, catan, csin, ctan from their hyperbolic twins."""
    def f(x, y):
        u, v = times_i_arg(x, y)
        r = g(u, v)
        return None if r is None else times_minus_i(r)
    return f


def via_i_even(g):
    """f(z) = g(iz), for ccos from ccosh."""
    def f(x, y):
        u, v = times_i_arg(x, y)
        return g(u, v)
    return f


def cvalue(v, delta):
    if v.zero:
        return -delta if v.neg else delta
    return v.m


def complex_finite(f, zs, real_result=False):
    """f at finite complex arguments zs (pairs of V), zero parts perturbed.

    A result part that changes with the size of the perturbation as the
    perturbation does is an exact zero, of the sign it takes; the others are
    the values at the perturbed arguments."""
    def at(delta):
        with mp.workprec(mp.mp.prec + COMPLEX_EXTRA):
            args = [mp.mpc(cvalue(x, delta), cvalue(y, delta)) for x, y in zs]
            r = f(*args)
            if real_result:
                return [+mpf(r)]
            r = mp.mpc(r)
            return [+r.real, +r.imag]
    has_zero = any(x.zero or y.zero for x, y in zs)
    r1 = at(DELTA1)
    if not has_zero:
        return [VAL(p) for p in r1]
    r2 = at(DELTA2)
    out = []
    for k, p in enumerate(r1):
        q = r2[k]
        vanishing = (p == 0 and q == 0) or (q == 0) or (p != 0 and abs(p / q) > mpf(2) ** 100)
        if not vanishing:
            out.append(VAL(p))
            continue
        if p == 0:
            with mp.workprec(256):
                p = at(PROBE)[k]
            if p == 0:
                out.append(ZERO_ANY)
                continue
        out.append(ZERO(p < 0))
    return out


def complex_unary(g, f):
    def h(z):
        x, y = z
        r = g(x, y) if g is not None else None
        if r is not None:
            return r
        return complex_finite(f, [(x, y)])
    return h


def c_abs(z):
    x, y = z
    return r_hypot(x, y)


def c_arg(z):
    x, y = z
    return r_atan2(y, x)


def c_cis(x):
    if x.nan:
        return [NAN(), NAN()]
    if x.inf:
        return [NAN('invalid'), NAN('invalid')]
    if x.zero:
        return [VAL(mpf(1)), ZERO(x.neg)]
    return [VAL(mp.cos(x.m)), VAL(mp.sin(x.m))]


def c_conj(z):
    x, y = z
    re = ('B', x.b) if x.nan else (VAL(x.m) if x.kind == 'num' else (ZERO(x.neg) if x.zero else INF(x.neg)))
    yb = y.b ^ y.fmt.sign
    ny = V(y.fmt, yb)
    im = ('B', yb) if y.nan else (VAL(ny.m) if ny.kind == 'num' else (ZERO(ny.neg) if ny.zero else INF(ny.neg)))
    return [re, im]


def c_add(a, b):
    return [r_add(a[0], b[0]), r_add(a[1], b[1])]


def c_sub(a, b):
    return [r_sub(a[0], b[0]), r_sub(a[1], b[1])]


def c_is_inf(z):
    return z[0].inf or z[1].inf


def c_is_nan(z):
    return z[0].nan or z[1].nan


def c_is_zero(z):
    return z[0].zero and z[1].zero


def c_is_finite(z):
    return z[0].finite and z[1].finite


COMPLEX_INF = ('C',)  # the pair has an infinite part; its parts otherwise open


def exact_zero_signless(parts):
    return [ZERO_ANY if p[0] == 'z' else p for p in parts]


def c_mul(a, b):
    if c_is_finite(a) and c_is_finite(b):
        return exact_zero_signless(complex_finite(lambda u, v: u * v, [a, b]))
    if (c_is_inf(a) and not c_is_zero(b) and (c_is_finite(b) or c_is_inf(b))) or \
       (c_is_inf(b) and not c_is_zero(a) and (c_is_finite(a) or c_is_inf(a))):
        return [COMPLEX_INF, ANY]
    return [ANY, ANY]


def c_mulbyconj(a, b):
    bc = (b[0], negate(b[1]))
    return c_mul(a, bc)


def c_div(a, b):
    if c_is_finite(a) and c_is_finite(b) and not c_is_zero(b):
        return exact_zero_signless(complex_finite(lambda u, v: u / v, [a, b]))
    if c_is_inf(a) and c_is_finite(b):
        return [COMPLEX_INF, ANY]
    if c_is_finite(a) and c_is_inf(b):
        return [ZERO_ANY, ZERO_ANY]
    if c_is_zero(b) and not c_is_nan(a) and not c_is_zero(a):
        return [COMPLEX_INF, ANY]
    return [ANY, ANY]


def c_pow(a, b):
    """a^b = exp(b log a): the signs of its zero parts are left open, and so is
    everything where b log a leaves the format (its exponential is then taken
    of an infinite part)."""
    if c_is_finite(a) and c_is_finite(b) and not c_is_zero(a):
        fmt = a[0].fmt
        with mp.workprec(128):
            w = mp.mpc(cvalue(b[0], 0), cvalue(b[1], 0)) * mp.log(mp.mpc(cvalue(a[0], DELTA1),
                                                                         cvalue(a[1], DELTA1)))
        if abs(w.real) > fmt.max_finite() or abs(w.imag) > fmt.max_finite():
            return [ANY, ANY]
        # A large angle b log a carries the rounding of its own computation
        # into the phase: exp(b log a) has no meaningful last bits there.
        if abs(w.imag) > 2 ** 10:
            return [ANY, ANY]
        r = exact_zero_signless(complex_finite(lambda u, v: mp.exp(v * mp.log(u)), [a, b]))
        # A result beyond the format is a complex infinity: the other part,
        # formed as a huge magnitude times a cosine near zero, is open.
        if any(p[0] == 'v' and abs(p[1]) > fmt.max_finite() for p in r):
            return [COMPLEX_INF, ANY]
        return r
    return [ANY, ANY]


CLN10 = None


def complex_families_table():
    inv_ln10 = lambda: 1 / mp.log(10)
    return {
        'Acos': complex_unary(g_cacos, mp.acos),
        'Acosh': complex_unary(g_cacosh, mp.acosh),
        'Asin': complex_unary(via_i(g_casinh), mp.asin),
        'Asinh': complex_unary(g_casinh, mp.asinh),
        'Atan': complex_unary(via_i(g_catanh), mp.atan),
        'Atanh': complex_unary(g_catanh, mp.atanh),
        'Cos': complex_unary(via_i_even(g_ccosh), mp.cos),
        'Cosh': complex_unary(g_ccosh, mp.cosh),
        'Exp': complex_unary(g_cexp, mp.exp),
        'Ln': complex_unary(g_clog_scaled(1), mp.log),
        'Log10': None,  # built below: the scale needs the precision of the call
        'Sin': complex_unary(via_i(g_csinh), mp.sin),
        'Sinh': complex_unary(g_csinh, mp.sinh),
        'Sqrt': complex_unary(g_csqrt, mp.sqrt),
        'Tan': complex_unary(via_i(g_ctanh), mp.tan),
        'Tanh': complex_unary(g_ctanh, mp.tanh),
    }


def c_log10(z):
    g = g_clog_scaled(1 / mp.log(10))
    return complex_unary(g, lambda w: mp.log(w) / mp.log(10))(z)


# ---------------------------------------------------------------------------
# Families
# ---------------------------------------------------------------------------
# Statuses. By default a slot reports the class of the result as the
# family's map says (classes it does not name report nothing); a family may
# give its own rule instead, where its kernels decide by argument ranges.

SLOTS = ('LA', 'HA', 'EP')

# The arguments where scans of the kernels (tens of thousands of arguments
# around these tables' points and at random, and all floats) met their
# largest errors: kept, with their neighbours, as regression points.
MEASURED_WORST = {
    'dExp': ['-0x1.624605b7026dap+9'], 'dExpm1': ['0x1.0000000000042p-10'], 'dLn': ['0x0.012688b70e658p-1022'],
    'dLog10': ['0x1.0040000000029p+0'], 'dSqrt': ['0x1.f67bd6366c23bp-985'], 'dCbrt': ['0x1.5f519fe0d6d2bp+494'],
    'dSin': ['-0x1.6cd7f1b8835cp+17'], 'dCos': ['-0x1.60f3ef8c31d5ap+19'], 'dTan': ['-0x1.6eae112b9ed58p+16'],
    'dAsin': ['0x1.0f3a0f4e3561ap-1'], 'dAcos': ['0x1.f1ff81e154774p-2'], 'dAtan': ['0x1.7ffffffffffcbp-1'],
    'dSinh': ['0x1.14bf783bf7p-1'], 'dCosh': ['0x1.229b0a80a8788p-2'], 'dTanh': ['-0x1.b2e98453228p-6'],
    'dAsinh': ['0x1.a340338b2113ep-12'], 'dAcosh': ['0x1.2ec12c5341edp+21'], 'dAtanh': ['0x1.fb130274b7fp-8', '-0x1.31e43e44df7ffp-1'],
    'dErf': ['0x1.bffffffffffeep-6'], 'dErfc': ['0x1.a8b15b573eaa1p+4'], 'dCdfNorm': ['-0x1.2befacd89fb64p+5'],
    'dLGamma': ['-0x1.dfffffffffe32p+3'],
    'sExp': ['-0x1.9d1da2p+6', '-0x1.79109ap+2', '0x1.3d7624p+6'], 'sExpm1': ['0x1.3d937ap+6'],
    'sLn': ['0x1.5f464ap-1'], 'sSqrt': ['0x1.fd5118p-3'], 'sCbrt': ['0x1.a91d42p-34'], 'sSin': ['0x1.000006p+1'],
    'sCos': ['0x1.630064p+8'], 'sTan': ['0x1.d92a2ep+0'], 'sAsin': ['0x1.1082ep-1'], 'sAcos': ['-0x1.120b94p-1'],
    'sAtan': ['0x1.5ee252p+0'], 'sSinh': ['0x1.2cff34p+0'], 'sCosh': ['-0x1.38f27ap+4'], 'sTanh': ['0x1.02ce06p+2'],
    'sAsinh': ['0x1.102aecp+87'], 'sAcosh': ['0x1.445858p+78'], 'sAtanh': ['-0x1.e163f4p-1', '0x1.30f656p-1'],
    'sErf': ['0x1.c0003ep-7'], 'sErfc': ['0x1.03e09ap+3'], 'sCdfNorm': ['-0x1.331d2p+3'],
    'sLGamma': ['0x1.80001p+1'], 'sTGamma': ['0x1.2f7c3p-7'],
}


class Family:
    def __init__(self, name, letter, shape, ref, points=(), pairs=(), reports=None, status=None,
                 nan_kept=(), domain=None, extra=None, exponents=None):
        self.name, self.letter, self.shape, self.ref = name, letter, shape, ref
        self.points = list(points)
        self.pairs = list(pairs)
        self.reports = reports or {}
        self.status = status          # status(slot, args, cls) -> int, or None
        self.nan_kept = set(nan_kept)  # slots that may return a NaN argument unquieted
        self.override = None          # override(slot, args) -> result, where the kernels' own rules fix it
        self.domain = domain          # [(lo, hi)] ranges of ordinary arguments
        self.extra = extra            # function(fmt) -> extra argument tuples
        self.exponents = exponents    # Powx: the scalar exponents

    @property
    def key(self):
        return self.letter + self.name


def status_of(fam, slot, args, cls):
    if fam.status is not None:
        s = fam.status(slot, args, cls)
        if s is not None:
            return s
    rep = fam.reports
    if isinstance(rep, dict) and rep and isinstance(next(iter(rep.values())), dict):
        rep = rep.get(SLOTS[slot], {})
    return rep.get(cls, 0)


DOMAIN_POLE = {'invalid': 1, 'pole': 2}
UNDER = {'underflow': 4, 'underflow_zero': 4}


def real_families():
    fams = []

    def add(name, ref, letters='sd', **kw):
        for letter in letters:
            k = dict(kw)
            for field in ('points', 'pairs', 'nan_kept', 'domain', 'reports', 'exponents'):
                v = k.get(field)
                if isinstance(v, dict) and set(v) <= {'s', 'd'}:
                    k[field] = v.get(letter, ())
            fams.append(Family(name, letter, k.pop('shape', 'UNARY'), ref, **k))

    P = lambda e: 2.0 ** e
    LN2 = 0.6931471805599453
    # ---- Exponential and logarithms
    add('Exp', r_exp, reports={'overflow': 3, **UNDER},
        points={'d': [709.782712893384, 709.7827128933841, 709.7772976810359, 708.39599609375,
                      698.650390625, 698.6503906249999, -708.3964185322641, -708.39599609375,
                      -745.1332191019411, -745.1332191019412, -744.4400719213812, -709.0895657128241,
                      1.0, LN2, 0.5 * LN2, P(-52), P(-53), 1e-300, 40.0, -40.0, 512.0],
                's': [87.33654022216797, 87.3365478515625, 88.72283172607422, 88.72283935546875,
                      -87.33654022216797, -87.3365478515625, -103.97207641601562, -103.27893829345703,
                      -103.2789306640625, -103.97208404541016, 1.0, LN2, P(-24), P(-25), 10.0, -10.0]},
        domain={'d': [(-745.2, 709.8)], 's': [(-104.0, 88.8)]})
    add('Expm1', r_expm1, reports={'overflow': 3},
        points={'d': [707.7032713517041, 709.782712893384, 709.7827128933841, -707.7032713517041,
                      -707.7032713517042, -40.0, -37.0, 1e-10, P(-30), P(-54), P(-10), 0.25, 0.5, LN2,
                      -LN2, 0.5 * LN2, 1e-300, 36.0],
                's': [86.64339447021484, 88.72283172607422, 88.72283935546875, -86.64339447021484,
                      -20.0, -17.0, P(-24), P(-12), 0.25, 0.5, LN2, -LN2, 1e-30]},
        domain={'d': [(-40.0, 709.7), (-1.0, 1.0)], 's': [(-20.0, 88.7), (-1.0, 1.0)]})
    near_one_d = [1 - P(-11), 1 + P(-10), 1 + 0.009765625, 1 - 0.009765625, 1.4140625, 1.4142135623730951,
                  1.4143638, 0.7071067811865476, 0.6666666269302368, 1.3333333333333333, 2.718281828459045,
                  0.5, 2.0, 2.2250738585072014e-308, 2.2250738585072014e-308 * (1 + P(-20)),
                  1.7976931348623157e308, 1e-310]
    near_one_s = [0.6666667, 0.66666663, 1.3333334, 1.3333333, 1 + P(-12), 1 - P(-12), 1.4142135, 0.70710677,
                  2.7182817, 0.5, 2.0, 1.1754944e-38, 1.1754942e-38, 3.4028235e38]
    add('Ln', r_ln, reports=DOMAIN_POLE, nan_kept={'d': {1, 2}},
        points={'d': near_one_d, 's': near_one_s},
        domain={'d': [(0.5, 2.0), (1e-300, 1e300)], 's': [(0.5, 2.0), (1e-37, 1e37)]})
    add('Log10', r_log10, reports=DOMAIN_POLE, nan_kept={'d': {1, 2}},
        points={'d': near_one_d + [10.0, 100.0, 1000.0, 1e22, 1e-300, 1e300, 0.1],
                's': near_one_s + [10.0, 100.0, 1e10, 1e-10, 0.1, 0.99890554, 1.00112796,
                                   0.9999999, 1.0000001]},
        domain={'d': [(0.5, 2.0), (1e-300, 1e300)], 's': [(0.5, 2.0), (1e-37, 1e37)]})
    add('Log1p', r_log1p, reports=DOMAIN_POLE,
        points={'d': [-0.9999999999999999, -1.0, -1.0000000000000002, 8.77779851006591e+304, P(-31), P(-53),
                      P(-54), 1.0, -0.5, 0.4142135623730951, -0.2928932188134524, P(1013), P(-40), 1e-300,
                      -1e-300, 0.009765625, -0.009765625, 1.7976931348623157e308],
                's': [-0.99999994, -1.0, -1.0000001, 3.32307e+35, 1.7014118e+38, P(-12), -P(-12), P(-15),
                      -P(-15), P(-24), -P(-24), P(-25), -P(-25), -1.5 * P(-20), 0.00024414062, 1.0, -0.5,
                      0.41421357, -0.29289323, 1e-30, -1e-30, 3.4028235e38, P(17), P(13), P(118)]},
        domain={'d': [(-0.99, 1.0), (1e-300, 1e300)], 's': [(-0.99, 1.0), (1e-37, 1e37)]})
    # ---- Roots and powers
    add('Sqrt', r_sqrt, reports={'invalid': 1},
        points={'d': [0.7080078125, 0.70703125, 0.50048828125, 2.0, 4.0, 0.25, 1e300, 1e-300],
                's': [1.5, 4.0, 2.0, 0.25, 1e30, 1e-30]},
        domain={'d': [(0.0, 4.0), (1e-300, 1e300)], 's': [(0.0, 4.0), (1e-37, 1e37)]})
    add('Inv', r_inv, reports={'pole': 2},
        points={'d': [1.2213391636088999e-77, 1.1579203402334542e+77, P(-256), P(256), P(-1022), P(1022),
                      P(1023), P(-1023), P(-1024), 3.0, 0.1],
                's': [P(-126), P(126), P(-128), P(127), P(125), 5e-39, 2e38, 1e-45, 3.0, 0.1]},
        domain={'d': [(-4.0, 4.0), (1e-300, 1e300)], 's': [(-4.0, 4.0), (1e-37, 1e37)]})
    add('InvSqrt', r_invsqrt, reports=DOMAIN_POLE,
        points={'d': [4.0, 2.0, 0.25, 1e300, 1e-300, P(-1022), P(-1074)],
                's': [4.0, 2.0, 0.25, 3.0, 1e30, 1e-30, P(-126), P(-149)]},
        domain={'d': [(0.0, 4.0), (1e-300, 1e300)], 's': [(0.0, 4.0), (1e-37, 1e37)]})
    add('Cbrt', r_cbrt,
        points={'d': [8.0, 27.0, 0.125, 1e300, 1e-300, P(996), P(-332), 3.0],
                's': [8.0, 27.0, 0.125, 1.17549435e-38, 8.0e-5, 1.0e-7, 2.5e-8, 3.0]},
        domain={'d': [(-8.0, 8.0), (1e-300, 1e300)], 's': [(-8.0, 8.0), (1e-37, 1e37)]})
    add('InvCbrt', r_invcbrt, reports={'pole': 2}, nan_kept={'s': {0, 2}},
        points={'d': [8.0, 27.0, 0.125, 1e300, 1e-300, P(332), P(-332), 3.0],
                's': [8.0, 27.0, 0.125, P(32), P(126), P(42), 4.3e-5, 8.0e-8, 2.3e-8, 3.0]},
        domain={'d': [(-8.0, 8.0), (1e-300, 1e300)], 's': [(-8.0, 8.0), (1e-37, 1e37)]})
    add('Pow2o3', r_pow2o3,
        points={'d': [8.0, 0.125, 3.1852513365225147e205, 2.900835519859558e-216, P(99), 3.0],
                's': [8.0, 0.125, 2.51984215, 1.58740103, 1.1e-7, 0.75, P(32), 5.5e-10, 3.0]},
        domain={'d': [(-8.0, 8.0), (1e-300, 1e300)], 's': [(-8.0, 8.0), (1e-37, 1e37)]})
    add('Pow3o2', r_pow3o2, reports={'invalid': 1}, nan_kept={'d': {1, 2}},
        points={'d': [P(-680), P(682), P(682.5), 2.0 ** 682.67, 1.99609375, P(-717), P(60), P(-90), P(54), P(27),
                      1e-210, 1e-315, 4.0, 0.25, 8.077935669463161e-28],
                's': [4.87e25, 4.8e25, P(-126), 1e30, 4.0, 0.25, 3.0, 0.375]},
        domain={'d': [(0.0, 4.0), (1e-300, 1e200)], 's': [(0.0, 4.0), (1e-37, 1e25)]})
    # ---- Trigonometric functions
    PI = math.pi
    trig_d = [PI / 4, PI / 2, PI, 3 * PI / 2, 2 * PI, 1.5707963267948966, 2.1, 2.4, 2.5, 2.7, 0.5, P(-20), P(-26),
              P(-27), 12800.0, 65568.0, 65568.00000000001, 128000.0625, 8388606.43, 8388609.57,
              81.487330863050417, P(17), P(21), P(23), P(24), P(25), P(30), P(31), P(52), P(55), 1e22,
              6381956970095103.0 * 2.0 ** 797, 5.319372648326541e255, P(192), P(201), P(1000), P(1023),
              1.7976931348623157e308, 90111.9, 90112.0, 123456789.123, 1073741823.0, 355.0, 103993.0]
    trig_s = [0.7853982, 1.5707964, 3.1415927, 4.712389, 6.2831855, 0.5, 0.6, 1.36, P(-12), P(-13), 10000.0,
              10000.0009765625, 20000.0, 49152.0, 12582912.0, P(17), P(23), P(24), P(25), P(30), P(64), P(96),
              3.4028235e38, 355.0, 103993.0]
    trig_domain = {'d': [(-10.0, 10.0), (-1e6, 1e6)], 's': [(-10.0, 10.0), (-1e5, 1e5)]}
    for name, ref in (('Sin', r_sin), ('Cos', r_cos), ('Tan', r_tan)):
        add(name, ref, reports={'invalid': 1}, points={'d': trig_d, 's': trig_s}, domain=trig_domain)
    add('SinCos', r_sincos, shape='TWO_RESULTS', reports={'invalid': 1}, points={'d': trig_d, 's': trig_s},
        domain=trig_domain)
    add('Asin', r_asin, reports={'invalid': 1},
        points={'d': [0.5, 0.75, 0.2, 1.0000000000000002, 0.9999999999999999, 0.125, 0.5625, P(-26), P(-27)],
                's': [0.5, 0.75, 0.2, 1.0000001, 0.99999994, 0.125, 0.5625, P(-12), P(-13)]},
        domain={'d': [(-1.0, 1.0)], 's': [(-1.0, 1.0)]})
    add('Acos', r_acos, reports={'invalid': 1},
        points={'d': [0.5, 0.75, 0.2, 1.0000000000000002, 0.9999999999999999, 0.125, 0.5625, P(-26), P(-57)],
                's': [0.5, 0.75, 0.2, 1.0000001, 0.99999994, 0.125, 0.5625, P(-12), P(-26)]},
        domain={'d': [(-1.0, 1.0)], 's': [(-1.0, 1.0)]})
    add('Atan', r_atan,
        points={'d': [0.5, 1.5, 0.75, 0.4375, 0.6875, 1.1875, 2.4375, P(-27), P(53), P(54), 1e300, 39.0],
                's': [0.5, 1.5, 0.75, 0.4375, 0.6875, 1.1875, 2.4375, P(-12), P(24), P(25), 1e30, 39.0]},
        domain={'d': [(-3.0, 3.0), (1e-10, 1e10)], 's': [(-3.0, 3.0), (1e-10, 1e10)]})
    # ---- Hyperbolic functions
    add('Sinh', r_sinh, reports={'overflow': 3},
        points={'d': [0.034999996423721313, 0.2474665641784668, 708.4013671875, 708.4018337446123,
                      710.4704448615958, 710.475860073944, 710.4758600739439, 707.7001953125, 0.75,
                      21.487562597358306, 0.02720470510300388, P(-8), P(-5), P(-6), 0.5, P(-53), P(-26),
                      -float.fromhex("0x1.66a7bec713c5ep-8"), 1.0],
                's': [87.33653259277344, 88.701171875, 89.4159927368164, 89.41599, 0.5, 0.75, 11.0687, 255.5,
                      P(-12), P(-8), P(-5), 1.0]},
        domain={'d': [(-2.0, 2.0), (-710.0, 710.0)], 's': [(-2.0, 2.0), (-89.0, 89.0)]})
    add('Cosh', r_cosh, reports={'overflow': 3},
        points={'d': [707.7001953125, 707.7001953124999, 710.475860073944, 710.4758600739439,
                      21.487562597358306, P(-53), P(-62), 0.5, 0.2, 1.0],
                's': [89.4159927368164, 89.415985, 87.33653259277344, 87.33653, 88.701171875, 88.70117, 88.70118,
                      0.2, 0.5, 1.0, P(-12)]},
        domain={'d': [(-2.0, 2.0), (-710.0, 710.0)], 's': [(-2.0, 2.0), (-89.0, 89.0)]})
    add('Tanh', r_tanh,
        points={'d': [8.5, 9.5, 18.530773732699249, 19.0615474653985, 1e-10, 3.3e-8, 1.96e-4, 1.0625, 0.5,
                      0.25, 22.0, 0.625, P(-26), 2.0],
                's': [8.5, 9.5, 1e-10, 3.3e-8, 1.96e-4, 1.0625, 0.5, 0.25, 9.0, 0.625, P(-12), 2.0]},
        domain={'d': [(-3.0, 3.0), (-20.0, 20.0)], 's': [(-3.0, 3.0), (-10.0, 10.0)]})
    add('Asinh', r_asinh,
        points={'d': [P(-9), P(-30), P(30), 0.5625, 1e154, 0.75, 0.5, P(-31), P(511), P(512), 2.0],
                's': [P(-27), P(64), 1.2, 7.450580596923828e-09, 0.5, 0.75, P(-12), 2.0, 1e19]},
        domain={'d': [(-3.0, 3.0), (1e-10, 1e10)], 's': [(-3.0, 3.0), (1e-10, 1e10)]})
    add('Acosh', r_acosh, reports={'invalid': 1},
        points={'d': [1.00048828125, 1.13001, P(512), 1.3407807929942596e154, 2.0, 1.5, 1 + P(-26)],
                's': [1.5, P(64), 1.0000001, 7.873, 2.0, 1.0625, 1 + P(-12)]},
        domain={'d': [(1.0, 3.0), (1.0, 1e10)], 's': [(1.0, 3.0), (1.0, 1e10)]})
    add('Atanh', r_atanh, reports=DOMAIN_POLE,
        points={'d': [0.5, 0.25, P(-8), 0.34657359027997264, 0.9999999999999999, P(-26), 0.75],
                's': [0.6, 0.600000024, 0.75, 0.6875, 0.5, 0.25, P(-11), 0.2, 0.99999994, P(-12)]},
        domain={'d': [(-1.0, 1.0)], 's': [(-1.0, 1.0)]})
    # ---- Error, normal and gamma functions
    add('Erf', r_erf,
        points={'d': [0.02734375, P(-33), 5.9921875, 0.5, 0.75, P(-61), P(-62), P(-1016), P(-84), P(-256),
                      6.0, 1.0, 2.0, 3.5],
                's': [3.9296875, 3.91796875, 0.013671875, 3.5, 2.3283064365386963e-10, 3.552713678800501e-15,
                      1.0, 0.5, 4.0, P(-12)]},
        domain={'d': [(-6.0, 6.0)], 's': [(-4.0, 4.0)]})
    add('Erfc', r_erfc, reports={'underflow_zero': 4},
        points={'d': [27.226017111108366, 26.5433, 27.2421875, 0.107, 26.543258454250982, 26.699372268345602,
                      5.8635847487551676, -5.8635847487551676, 1.0, 128.0, 0.5, -1.0, 6.0, 27.0, 26.0],
                's': [10.054195404052734, 10.054194450378418, 9.194549560546875, 10.5, 0.2, 0.015625,
                      0.0166015625, 0.25, 3.8325066566467285, -3.8325066566467285, 0.6931471824645996, 1.0,
                      -1.0, 9.0, 10.0]},
        domain={'d': [(-6.0, 27.0)], 's': [(-4.0, 10.0)]})
    add('CdfNorm', r_cdfnorm, reports={'underflow_zero': 4},
        points={'d': [8.2923610758135951, -38.485408335567335, -37.519379347144501, -37.519379347144493,
                      -37.740265439842659, -8.2923610758135951, 0.25, 1.5, -1.5, 0.5, -0.5, 3.3, -3.3, 38.5],
                's': [5.41998291015625, -14.170185089111328, -14.170186042785645, -12.95, 14.0, 14.5, -14.0,
                      -100.4, 1.7, 0.5, -0.5, 2.3, -2.3]},
        domain={'d': [(-38.0, 9.0)], 's': [(-14.0, 6.0)]})
    add('CdfNormInv', r_cdfnorminv, reports=DOMAIN_POLE,
        points={'d': [P(-54), P(-53), 0.875, 0.625, 0.125, 1e-8, 0.9999999999999999, 0.0366, 1e-300, 0.2,
                      0.75, 0.9375, 0.53125],
                's': [P(-25), P(-24), 0.875, 0.5625, 0.125, 7e-5, 0.99999994, 0.2, 0.75, 0.9375, 1e-30]},
        domain={'d': [(0.0, 1.0)], 's': [(0.0, 1.0)]})
    add('ErfInv', r_erfinv, reports=DOMAIN_POLE,
        points={'d': [0.875, 0.125, 0.625, P(-53), P(-54), P(-20), P(-35), P(-27), 0.9999999999999999, 0.2,
                      0.75, 0.6, 2.9103830456733704e-11, P(-766), P(-256), 0.53125, 0.9375],
                's': [0.886, P(-24), P(-25), 0.75, 0.99999994, 0.875, 0.125, 0.2, 0.5, 0.9375]},
        domain={'d': [(-1.0, 1.0)], 's': [(-1.0, 1.0)]})
    add('ErfcInv', r_erfcinv, reports=DOMAIN_POLE,
        points={'d': [P(-53), P(-52), 1e-8, 0.2, 1.5, 1.8, 1.9999999999999998, 1e-300, 0.0366, 0.125, 0.875,
                      1.125],
                's': [P(-24), 0.7, 6.7e-5, 1e-10, 1.9999999, 0.2, 1.5, 0.125, 1e-30]},
        domain={'d': [(0.0, 2.0)], 's': [(0.0, 2.0)]})
    add('LGamma', r_lgamma, reports={'pole': 2, 'overflow': 3},
        points={'d': [2.5599833278516383e+305, 0.875, 2.7476826467274127, 2.4570247382208006, 14.999999999999236,
                      2.7886826467274126, -2.4570247382208006, -2.7476826467274127, -3.1435808883499797,
                      -1.0, -2.0, -3.0, -100.0, -1e15 - 1, -P(52), -P(52) - 2, -P(53), P(33), 5.1, 5.2, 3.3,
                      0.5, 1.5, 2.5, 1e300],
                's': [4.085003425410169e36, 4.0850034e36, 0.984375, 1.015625, P(23), 12582912.0, 1.75, 1.25,
                      -2.4570248, -2.7476826, -1.0, -2.0, -3.0, -100.0, -P(23), 0.5, 1.5, 2.5]},
        domain={'d': [(-10.0, 10.0), (1e-10, 1e300)], 's': [(-10.0, 10.0), (1e-10, 1e30)]})

    def tgamma_status_s(slot, args, cls):
        x = args[0]
        if x.kind == 'num' and x.m < -43 and not x.is_int():
            return 4
        if cls in ('underflow', 'underflow_zero'):
            return 0
        return None

    add('TGamma', r_tgamma, reports={'invalid': 1, 'pole': 2, 'overflow': 3},
        status=None,
        points={'d': [171.62437695630274, 171.6243769563027, P(-1024), 5.562684646268003e-309, -185.0, -184.5,
                      -171.5, -170.5, -0.5, 0.5, 1.5, 1.25, 3.0, -1.0, -2.0, -(P(51) + 1), -(P(51) + 3), -P(51),
                      -P(52), -(P(52) + 2), -P(53), P(1000), P(-1000), 20.0],
                's': [35.04010009765625, 35.0401, -43.0, -43.5, -44.5, -41.5, -39.9, -40.0, -38.5, P(-128),
                      P(100), P(23), -P(23), -0.5, 0.5, 1.5, 3.0, -1.0, -2.0, 10.0]},
        domain={'d': [(-20.0, 20.0), (1e-10, 171.0)], 's': [(-10.0, 10.0), (1e-10, 35.0)]})
    for f in fams:
        if f.key == 'sTGamma':
            f.status = tgamma_status_s
        f.points += [float.fromhex(h) for h in MEASURED_WORST.get(f.key, ())]
    # ---- Exact families: absolute value, square, rounding, fractional parts
    exact_points = {'d': [0.5, 1.5, 2.5, 3.5, 0.49999999999999994, 0.3, 0.7, P(52), P(52) - 0.5, P(53),
                          4503599627370495.5, P(51) + 0.5, 1.3407807929942596e154, 1e300],
                    's': [0.5, 1.5, 2.5, 3.5, 0.49999997, 0.3, 0.7, P(23), P(23) - 0.5, P(24), 4194303.5,
                          1.8446743e19, 1e30]}
    exact_domain = {'d': [(-10.0, 10.0), (-1e17, 1e17)], 's': [(-10.0, 10.0), (-1e8, 1e8)]}
    for name, ref in (('Abs', r_abs), ('Sqr', r_sqr), ('Ceil', r_ceil), ('Floor', r_floor), ('Trunc', r_trunc),
                      ('Round', r_round), ('Rint', r_rint), ('NearbyInt', r_nearbyint)):
        add(name, ref, points=exact_points, domain=exact_domain, shape='TO_REAL' if name == 'Abs' else 'UNARY')
    add('Modf', r_modf, shape='TWO_RESULTS', points=exact_points, domain=exact_domain)
    # ---- Two arguments
    def div_status_s(slot, args, cls):
        a, b = args
        if b.zero:
            return 2 if (slot == 1 or not a.nan) else 0
        return 0

    def div_status_d(slot, args, cls):
        return 2 if args[1].zero else 0

    arith_pairs = {'d': [(1.7976931348623157e308, 1.7976931348623157e308), (1.0, P(-53)), (1.0, P(-54)),
                         (2.2250738585072014e-308, 0.5), (1.0, 3.0), (1.0, P(1023)), (1.0, P(-1021)),
                         (3.0, P(-1022)), (1.0, P(-1074)), (P(1023), P(-1)), (1e300, 1e-300), (0.1, 0.2),
                         (P(-537), P(-537)), (P(512), P(512)), (1.0, 1.0 + P(-52))],
                   's': [(3.4028235e38, 3.4028235e38), (1.0, P(-24)), (1.0, P(-25)), (1.1754944e-38, 0.5),
                         (1.0, 3.0), (1.0, P(126)), (1.0, P(127)), (1.0, P(-126)), (3.0, P(-126)), (1.0, P(-149)),
                         (1e30, 1e-30), (0.1, 0.2), (P(-75), P(-75)), (P(64), P(64)), (1.0, 1.0 + P(-23))]}
    arith_domain = {'d': [(-10.0, 10.0), (-1e10, 1e10)], 's': [(-10.0, 10.0), (-1e10, 1e10)]}
    for name, ref in (('Add', r_add), ('Sub', r_sub), ('Mul', r_mul)):
        add(name, ref, shape='BINARY', pairs=arith_pairs, domain=arith_domain)
    add('Div', r_div, shape='BINARY', pairs=arith_pairs, domain=arith_domain)
    for f in fams:
        if f.name == 'Div':
            f.status = div_status_s if f.letter == 's' else div_status_d
    add('Hypot', r_hypot, shape='BINARY',
        pairs={'d': [(3.0, 4.0), (1.7976931348623157e308, 1.7976931348623157e308), (1.7976931348623157e308, 1.0),
                     (1e300, 1e300), (1.4142135623730951e300, 1e300), (6.776263578034403e-21, 1.0),
                     (6.776263578034403e-21, 6.776263578034403e-21), (7.378704666358238e+19, 1.0),
                     (7.378704666358238e+19, 7.378704666358238e+19), (P(-1074), P(-1074)), (P(-1022), P(-1022)),
                     (1e-300, 1e-300), (1.0, P(-27)), (1.0, P(-60)), (P(-538), P(-538)), (P(511), P(512))],
               's': [(3.0, 4.0), (3.4028235e38, 3.4028235e38), (3.4028235e38, 1.0), (1e19, 1e19), (1.8e19, 1.0),
                     (9.31736242e-21, 1.0), (9.31736242e-21, 9.31736242e-21), (9.22337204e19, 1.0),
                     (P(-62), P(-62)), (P(63), P(63)), (P(-149), P(-149)), (P(-126), P(-126)), (1e-30, 1e-30),
                     (1.0, P(-12)), (1.0, P(-30)), (P(-75), P(-75))] + [
                     # Sums of squares just above the smallest normal: the
                     # worst pairs of a scan of the high-accuracy kernel there.
                     (float.fromhex(a), float.fromhex(b)) for a, b in (
                         ('0x1.f255bep-64', '0x1.08275ap-65'), ('0x1.2adefcp-68', '0x1.01978ap-63'),
                         ('0x1.248e94p-63', '0x1.2f6f6ep-63'), ('0x1.11734ap-62', '0x1.0ef2cap-62'))]},
        domain={'d': [(-10.0, 10.0), (-1e150, 1e150)], 's': [(-10.0, 10.0), (-1e18, 1e18)]})
    add('Atan2', r_atan2, shape='BINARY',
        pairs={'d': [(1.0, 1.0), (1.0, -1.0), (0.4375, 1.0), (0.6875, 1.0), (1.1875, 1.0), (2.4375, 1.0),
                     (1.0, 0.4375), (1.0, 2.4375), (P(53), 1.0), (1.0, P(53)), (P(54), 1.0), (P(993), 1.0),
                     (1.0, P(993)), (P(1022), P(-1022)), (P(-1022), P(1022)), (1.2246467991473532e-16, -1.0),
                     (3.141592653589793, 2.4), (1e-300, 1e300), (1e300, 1e-300), (P(-1074), 1.0)],
               's': [(1.0, 1.0), (1.0, -1.0), (0.4375, 1.0), (0.6875, 1.0), (1.1875, 1.0), (2.4375, 1.0),
                     (1.0, 0.4375), (1.0, 2.4375), (P(24), 1.0), (1.0, P(24)), (P(123), 1.0), (1.0, P(123)),
                     (0.375, 0.72), (1.75, 2.6875), (1.2795157e-06, -1.0), (3.141594, 2.2), (1e-30, 1e30),
                     (P(-149), 1.0), (P(126), P(-126))]},
        domain={'d': [(-3.0, 3.0), (-1e10, 1e10)], 's': [(-3.0, 3.0), (-1e10, 1e10)]})
    pow_pairs = {'d': [(2.0, 1024.0), (2.0, 1023.0), (2.0, -1074.0), (2.0, -1075.0), (2.0, -1022.0),
                       (2.0, 1023.5), (10.0, 308.0), (10.0, 309.0), (10.0, -323.0), (10.0, -324.0), (-2.0, 3.0),
                       (-2.0, 0.5), (-8.0, 1.0 / 3), (0.5, 1074.0), (1 + P(-52), P(60)), (1 - P(-53), P(60)),
                       (1 + P(-52), P(52)), (-1.0, P(53)), (-1.0, 3.0), (-2.0, 1025.0), (-2.0, 1024.0),
                       (-0.5, -1075.0), (0.9999999928394805, 1e10), (1.0000000000000002, 999.99951171875),
                       (708.39599609375, 1.0), (2.718281828459045, 709.78), (1e300, 1.03), (1e-300, 1.07),
                       (1.5, 1750.5), (3.0, 0.5), (4.0, 0.5), (9.0, 1.5), (0.0, 0.5), (P(-1074), 0.5),
                       (P(-1074), -1.0), (1.0000001, 2e9)],
                 's': [(2.0, 128.0), (2.0, 127.0), (2.0, -149.0), (2.0, -150.0), (2.0, -126.0), (2.0, 127.5),
                       (10.0, 38.0), (10.0, 39.0), (10.0, -45.0), (10.0, -46.0), (-2.0, 3.0), (-2.0, 0.5),
                       (-8.0, 0.33333334), (0.5, 149.0), (1 + P(-23), P(30)), (1 - P(-24), P(30)), (-1.0, P(24)),
                       (-1.0, 3.0), (-2.0, 129.0), (-2.0, 128.0), (0.9921875, 10000.0), (1.015625, 5000.0),
                       (2.0, 88.03), (87.30078125, 1.0), (103.97210693359375, 1.0), (3.0, 0.5), (4.0, 0.5),
                       (9.0, 1.5), (P(-149), 0.5), (P(-149), -1.0), (1.0000001, 2e7), (2.7182817, 88.72)]}
    add('Pow', r_pow_guarded, shape='BINARY', reports={'invalid': 1, 'pole': 1}, pairs=pow_pairs,
        domain={'d': [(0.0, 4.0), (0.0, 100.0)], 's': [(0.0, 4.0), (0.0, 30.0)]})
    # ---- Powx: one exponent per call; the kernels hand the special exponents to
    # other families, whose values and statuses the results then have.
    # 1.00390625 (s) lies where the enhanced-performance reciprocal, which takes
    # the exponent -1 there, is furthest off.
    add('Powx', None, shape='SCALAR_EXPONENT',
        points={'d': [2.0, 10.0, 0.5, 3.0, 1 + P(-52), 1 - P(-53), 1e300, 1e-300, 1.7976931348623157e308,
                      P(-1074), P(-1022), 1.4142135623730951, 708.0],
                's': [2.0, 10.0, 0.5, 3.0, 1 + P(-23), 1 - P(-24), 1e30, 1e-30, 3.4028235e38, 3.4028233e38, P(-149),
                      P(-126), 1.4142135, 87.0, 1.00390625]},
        exponents={'d': [1.0, 2.0, 3.0, 4.0, -1.0, -2.0, -3.0, -4.0, 0.5, -0.5, 1.0 / 3, -1.0 / 3, 2.0 / 3, 1.5,
                         0.0, -0.0, 0.25, 10.0, -10.0, 127.0, 1023.0, 1e300, -1e300, math.inf, -math.inf, math.nan,
                         0.3333333333333334, 0.75, 2.5, -2.5, 1e-5],
                   's': [1.0, 2.0, 3.0, 4.0, -1.0, -2.0, -3.0, -4.0, 0.5, -0.5, 0.33333334, -0.33333334,
                         0.6666667, 1.5, 0.0, -0.0, 0.25, 10.0, -10.0, 127.0, 130.0, 1e30, -1e30, math.inf,
                         -math.inf, math.nan, 0.33333337, 0.75, 2.5, -2.5, 1e-5]},
        domain={'d': [(0.0, 4.0)], 's': [(0.0, 4.0)]})
    add('LinearFrac', None, shape='LINEAR_FRACTION',
        domain={'d': [(-10.0, 10.0)], 's': [(-10.0, 10.0)]})
    return fams


# The families a Powx kernel hands an exponent to, per slot: the reference
# and statuses of that family then hold (the copy for 1 keeps every bit).
def powx_delegate(fmt, b, slot):
    third = fmt.round_float(1.0 / 3)
    two_thirds = fmt.round_float(2.0 / 3)
    table = {0.5: ('Sqrt', r_sqrt), -0.5: ('InvSqrt', r_invsqrt), third: ('Cbrt', r_cbrt),
             -third: ('InvCbrt', r_invcbrt), two_thirds: ('Pow2o3', r_pow2o3), 1.5: ('Pow3o2', r_pow3o2),
             -1.0: ('Inv', r_inv)}
    if not math.isnan(b) and b in table and not (b == 0 and math.copysign(1, b) < 0):
        return table[b]
    return None


def complex_families():
    fams = []
    table = complex_families_table()
    table['Log10'] = c_log10
    P = lambda e: 2.0 ** e

    def overflow_status(cond):
        def f(slot, args, cls):
            return 3 if cls == 'overflow' and cond(slot, args) else 0
        return f

    def parts(args):
        return [p for z in args for p in z]

    def all_finite_nonzero(slot, args):
        return all(p.kind == 'num' for p in parts(args))

    def no_inf(slot, args):
        return not any(p.inf for p in parts(args))

    def all_finite(slot, args):
        return all(p.finite for p in parts(args))

    pts = {
        'Abs': {'c': [P(-67), 9.317e-21, P(66), 9.223e19, P(-33), P(33), 3e38, 1.375, 1.25],
                'z': [P(-67), P(66), P(-20), P(-72), 0.375, 0.3125, 1e300, 1e-300]},
        'Arg': {'c': [P(-125), P(123), 1.0633823966279327e+37, 0.375, 0.72, 1.75, 2.6875, 1e-30, 0.125, 1.25],
                'z': [P(-1020), P(993), 0.125, 1e-300, 1e300, 0.4375, 0.6875, 1.1875, 2.4375]},
        'Exp': {'c': [512.0, 511.5, 87.3365478515625, 88.72, 88.72283935546875, -103.97, 10000.0, P(16), P(13),
                      0.3, 0.2, 1.5707964],
                'z': [708.39599609375, 708.3959960937499, 709.78, 709.7827128933841, -745.2, 512.0, 65568.0,
                      P(-77), P(-100), P(192), P(-10), P(-20), 1.5707963267948966]},
        'Ln': {'c': [P(-125), P(123), 1.0633823966279327e+37, 0.03, 0.375, 0.72, 1.75, 2.6875, P(20), 8388608.0,
                     8389631.0, 1e37, 0.5, 0.7853982, 8e-5, 0.6, 0.8],
               'z': [P(-500), P(500), 0.3, 0.6846531968814576, 1.0307764064044151, P(-1000), P(1001), 0.0625,
                     P(-9), P(-28), 1e-300, 0.0082, 0.4375, 0.6875, 1.1875, 2.4375, P(-42), 0.6, 0.8]},
        'Sqrt': {'c': [P(23), P(24), P(127), P(-126), 0.3, 4.0, 1e-30],
                 'z': [P(511), P(620), P(257), P(1000), P(199), 1e300, 1e20, 1e10, 7.5, 1.83, 1e-300]},
        'CIS': {'c': [10000.0, 10000.0009765625, 1.4e-4, 9.5367431640625e-07, P(32), P(16), P(64), 1825629.75, 0.1,
                      0.11, 1.0, 1.5707964, 3.1415927, 3.4028235e38],
                'z': [P(52), P(51), 8388608.0, P(23), 90112.0, 90111.9, 1e22, P(30), 123456789.123, P(40), 1e300,
                      8388609.0, 1073741823.0, P(26), 13194139533312.0, 1.0, 1.5707963267948966,
                      6381956970095103.0 * 2.0 ** 797]},
    }
    pts['Log10'] = pts['Ln']
    trig = {'c': [0.3, 1.0, 1.5707964, 10.0, 89.0, 89.5, 100.0, 1e4, 1e10, P(-12)],
            'z': [0.3, 1.0, 1.5707963267948966, 10.0, 700.0, 710.5, 711.0, 1e4, 1e10, 1e300, P(-26)]}
    inv = {'c': [0.3, 1.0, 1.0000001, 0.99999994, 2.0, 1e10, 1e-10, P(64), 1e19],
           'z': [0.3, 1.0, 1.0000000000000002, 0.9999999999999999, 2.0, 1e10, 1e-10, P(512), 1e154, 1e300]}
    for name in ('Cos', 'Sin', 'Tan', 'Cosh', 'Sinh', 'Tanh'):
        pts[name] = trig
    for name in ('Acos', 'Asin', 'Atan', 'Acosh', 'Asinh', 'Atanh'):
        pts[name] = inv
    for letter in 'cz':
        for name in ('Acos', 'Acosh', 'Asin', 'Asinh', 'Atan', 'Atanh', 'Cos', 'Cosh', 'Exp', 'Ln', 'Log10', 'Sin',
                     'Sinh', 'Sqrt', 'Tan', 'Tanh'):
            st = None
            if name in ('Cos', 'Cosh', 'Sin', 'Sinh'):
                st = overflow_status(all_finite_nonzero)
            if name == 'Exp' and letter == 'c':
                # The float high-accuracy kernel reports only from its scalar
                # routine (|x| or |y| of 512 or more); its vector path
                # overflows silently.
                st = overflow_status(lambda slot, args: all_finite_nonzero(slot, args) and (
                    slot != 1 or any(abs(p.x) >= 512.0 for p in parts(args))))
            elif name == 'Exp':
                st = overflow_status(all_finite_nonzero)
            fams.append(Family(name, letter, 'UNARY', table[name], points=pts[name][letter], status=st))
        fams.append(Family('Abs', letter, 'TO_REAL', c_abs, points=pts['Abs'][letter]))
        fams.append(Family('Arg', letter, 'TO_REAL', c_arg, points=pts['Arg'][letter]))
        fams.append(Family('CIS', letter, 'FROM_REAL', c_cis, points=pts['CIS'][letter],
                           domain=[(-10.0, 10.0), (-1e5, 1e5)]))
        fams.append(Family('Conj', letter, 'UNARY', c_conj))
        # The low-accuracy kernel fills the high-accuracy slot too.
        if letter == 'c':
            add_cond = lambda slot, args: slot in (0, 1) and no_inf(slot, args)
            mul_cond = lambda slot, args: slot in (0, 1) and all_finite(slot, args)
        else:
            add_cond = lambda slot, args: slot in (0, 1) and all_finite_nonzero(slot, args)
            mul_cond = lambda slot, args: slot in (0, 1) and no_inf(slot, args) and not any(
                p.nan for p in parts(args))
        md = {'c': [P(81), P(-48), P(64), P(-64), 1e38, 1e-38],
              'z': [P(512), P(-459), P(-460), 6.717876107567089e-139, 4.740374674175066e+153,
                    7.250791931118321e+141, P(1022), P(-53), P(-1022), 1e300]}[letter]
        for name, ref, cond in (('Add', c_add, add_cond), ('Sub', c_sub, add_cond), ('Mul', c_mul, mul_cond),
                                ('Div', c_div, mul_cond), ('MulByConj', c_mulbyconj, mul_cond)):
            fams.append(Family(name, letter, 'BINARY', ref, points=md, status=overflow_status(cond)))
        fams.append(Family('Pow', letter, 'BINARY', c_pow, status=overflow_status(all_finite_nonzero),
                           points=[2.0, 0.5, 10.0, 1e10]))
        fams.append(Family('Powx', letter, 'SCALAR_EXPONENT', c_pow, status=overflow_status(all_finite_nonzero),
                           exponents=[(2.0, 0.0), (0.5, 0.0), (-1.0, 0.0), (0.0, 0.0), (1.0, 0.0), (0.0, 1.0),
                                      (1.0, 1.0), (3.0, 0.0), (-2.0, 0.0), (math.nan, 0.0), (math.inf, 0.0),
                                      (1e10, 0.0), (0.5, -0.25)]))
    return fams


# ---------------------------------------------------------------------------
# Values and statuses the kernels' own rules fix where IEEE 754 and Annex G
# would say otherwise (or say nothing)
# ---------------------------------------------------------------------------


def nan_kept_for(fam, slot, args):
    k = fam.nan_kept
    if callable(k):
        return k(slot, args)
    return slot in k


OPEN = 0x80  # a status byte with this bit: 0 or the status in the low bits


def apply_kernel_rules(fams):
    by = {f.key: f for f in fams}

    def set_kept(key, slots):
        by[key].nan_kept = slots

    # NaN arguments returned bit for bit, a signalling NaN included.
    set_kept('dTanh', {0, 1, 2})
    set_kept('sAsinh', {0, 1, 2})
    set_kept('sAtanh', {0, 1, 2})
    set_kept('dAtanh', {0, 2})
    set_kept('dAsin', {0})
    set_kept('dAcos', {0})
    set_kept('sErfc', {2})
    # Float Acosh: positive NaNs in every slot, negative ones in high accuracy.
    by['sAcosh'].nan_kept = lambda slot, args: (not args[0].neg) or slot == 1

    # Float Pow3o2 of -0: -0 in enhanced performance, either zero elsewhere.
    def pow3o2_minus_zero(slot, args):
        x = args[0]
        if x.zero and x.neg:
            return ZERO(True) if slot == 2 else ZERO_ANY
        return None
    by['sPow3o2'].override = pow3o2_minus_zero

    # Double Pow3o2 from 2^682 on: +inf in high accuracy and enhanced
    # performance (their scalar routine returns x*x there), also where the
    # exact power rounds to a finite value; low accuracy rounds x*sqrt(x).
    def dpow3o2_upper(slot, args):
        x = args[0]
        if (slot != 0 and x.kind == 'num' and not x.neg and x.m >= mpf(2) ** 682 and
                x.m * mp.sqrt(x.m) < mpf(2) ** 1024 - mpf(2) ** 970):
            return INF(False)
        return None
    by['dPow3o2'].override = dpow3o2_upper

    # ErfcInv(1) is -0 in every kernel.
    for key in ('sErfcInv', 'dErfcInv'):
        by[key].override = lambda slot, args: ZERO(True) if args[0].kind == 'num' and args[0].m == 1 else None

    # Abs of a NaN: the NaN quieted, its sign bit kept.
    for key in ('sAbs', 'dAbs'):
        by[key].override = lambda slot, args: ('B', args[0].b | args[0].fmt.quiet) if args[0].nan else None

    # Float Erfc: status 4 above 10.054195404052734, none below
    # 9.194549560546875; between, a kernel reports either way (its blocks and
    # its single elements may differ).
    def serfc_status(slot, args, cls):
        x = args[0]
        if x.kind != 'num':
            return 0
        if x.m > mpf(10.054195404052734):
            return 4
        if x.m >= mpf(9.194549560546875):
            return OPEN | 4
        return 0
    by['sErfc'].status = serfc_status

    # Double Log1p and Erf, enhanced performance: +0 for -0 (the kernels'
    # own edge cases fix it; the other slots keep the sign).
    for key in ('dLog1p', 'dErf'):
        by[key].override = lambda slot, args: ZERO(False) if slot == 2 and args[0].zero and args[0].neg else None

    # Pow and Powx: a signalling NaN to the power +-0, and +1 to the power of
    # a signalling NaN, give +1 (the kernels' special cases fix +1 for every
    # NaN there); the signalling NaN raises the invalid flag but no element
    # report.
    def pow_signalling_one(slot, args):
        x, y = args
        if (x.snan and y.zero) or (x.kind == 'num' and x.m == 1 and y.snan):
            return VAL(mpf(1))
        return None
    for key in ('sPow', 'dPow', 'sPowx', 'dPowx'):
        by[key].override = pow_signalling_one

    # Complex tangents: the hyperbolic tangent of +-0 + i inf and +-0 + i NaN
    # takes the real tangent of the imaginary part (or its square) for both
    # parts, so both are NaN; the tangent is the same routine rotated, so
    # +-inf +- i0 and NaN +- i0 give NaN twice too.
    def ctanh_zero_real(x, y):
        return [NAN(), NAN()] if x.zero and (y.inf or y.nan) else None
    for letter in 'cz':
        by[letter + 'Tanh'].override = lambda slot, args: ctanh_zero_real(*args[0])
        by[letter + 'Tan'].override = lambda slot, args: ctanh_zero_real(args[0][1], args[0][0])
        # The inverse hyperbolic cosine of +-0 + i NaN: NaN twice.
        by[letter + 'Acosh'].override = lambda slot, args: [NAN(), NAN()] if args[0][0].zero and args[0][1].nan \
            else None

    # Double complex division of a finite number by an infinite one: the
    # boxed divisor (+-1 for the infinite parts) gives 0 times x*u + y*v and
    # 0 times y*u - x*v, a NaN where a bracket overflows.
    def zdiv_boxed(slot, args):
        (x, y), (u, v) = args
        if slot == 2 or not (c_is_finite((x, y)) and c_is_inf((u, v))) or c_is_nan((u, v)):
            return None
        bu = math.copysign(1.0 if u.inf else 0.0, -1.0 if u.neg else 1.0)
        bv = math.copysign(1.0 if v.inf else 0.0, -1.0 if v.neg else 1.0)
        re = x.x * bu + y.x * bv
        im = y.x * bu - x.x * bv
        return [NAN() if math.isinf(re) else ZERO_ANY, NAN() if math.isinf(im) else ZERO_ANY]
    by['zDiv'].override = zdiv_boxed

    # Complex float Abs, enhanced performance: the float sum of squares times
    # its reciprocal-square-root estimate, with no test of the element: an
    # infinite or NaN part gives NaN.
    def cabs_ep(slot, args):
        x, y = args[0]
        if slot == 2 and not (x.finite and y.finite):
            return NAN()
        return None
    by['cAbs'].override = cabs_ep

    # The enhanced-performance complex products and quotients run the plain
    # formulas on every element: infinite and NaN parts and zero divisors get
    # what the arithmetic gives.
    for letter in 'cz':
        for name in ('Mul', 'Div', 'MulByConj'):
            fam = by.get(letter + name)
            if fam is None:
                continue
            def plain_specials(slot, args, other=fam.override):
                if slot != 2:
                    return other(slot, args) if other is not None else None
                parts = [p for z in args for p in z]
                if any(not p.finite for p in parts) or (args[1][0].zero and args[1][1].zero):
                    return [ANY, ANY]
                return None
            fam.override = plain_specials


# ---------------------------------------------------------------------------
# Arguments
# ---------------------------------------------------------------------------


def fmt_of(letter):
    return FLOAT if letter in 'sc' else DOUBLE


def generic_reals(fmt):
    """Bits of the arguments every real family meets: zeros, subnormals,
    the normal range's ends, 1 and its neighbours, infinities and NaNs."""
    out = []
    for x in (0.0, 1.0, 2.0, 0.5, 3.0, 10.0):
        out.append(fmt.bits(x))
    out += [1, 2, fmt.fracmask, fmt.fracmask + 1, fmt.fracmask + 2, fmt.expmask - 1, fmt.expmask - 2,
            fmt.expmask]
    one = fmt.bits(1.0)
    out += [fmt.next_up(one), fmt.next_up(fmt.next_up(one)), fmt.next_down(one),
            fmt.next_down(fmt.next_down(one))]
    out += [b | fmt.sign for b in out]
    nans = [fmt.expmask | fmt.quiet, fmt.expmask | fmt.quiet | fmt.sign, fmt.expmask | 1,
            fmt.expmask | 0x123 | fmt.sign, fmt.expmask | fmt.quiet | 0x456]
    return out + nans


def neighbours(fmt, b, k=2):
    out = [b]
    up = down = b
    for _ in range(k):
        up, down = fmt.next_up(up), fmt.next_down(down)
        out += [up, down]
    return out


def point_bits(fmt, x):
    xr = fmt.round_float(x)
    if math.isnan(xr):
        return [fmt.expmask | fmt.quiet]
    bs = []
    for s in (xr, -xr):
        bs += neighbours(fmt, fmt.bits(s))
    return bs


def ordinary(fmt, fam, rng, count):
    out = []
    ranges = fam.domain or [(-4.0, 4.0)]
    for k in range(count):
        lo, hi = ranges[k % len(ranges)]
        if k % len(ranges) == 1 and lo >= 0 and hi / max(lo, 1e-300) > 1e6:
            x = math.exp(rng.uniform(math.log(max(lo, 1e-300)), math.log(hi)))
        else:
            x = rng.uniform(lo, hi)
        x = fmt.round_float(x)
        if math.isinf(x):
            continue
        out.append(fmt.bits(x))
    return out


def unique(seq):
    seen, out = set(), []
    for s in seq:
        if s not in seen:
            seen.add(s)
            out.append(s)
    return out


def binary_specials(fmt):
    vals = [0.0, -0.0, 1.0, -1.0, 0.5, -0.5, 2.0, -2.0, 3.0, -3.0]
    bs = [fmt.bits(fmt.round_float(v)) for v in vals]
    bs += [1, 1 | fmt.sign, fmt.fracmask + 1, (fmt.fracmask + 1) | fmt.sign, fmt.expmask - 1,
           (fmt.expmask - 1) | fmt.sign, fmt.expmask, fmt.expmask | fmt.sign, fmt.expmask | fmt.quiet,
           fmt.expmask | 1]
    return bs


def complex_components(fmt):
    vals = [0.0, -0.0, 0.5, -0.5, 1.0, -1.0, 2.0, -2.0, 1e300 if fmt is DOUBLE else 1e38]
    bs = [fmt.bits(fmt.round_float(v)) for v in vals]
    bs += [1, 1 | fmt.sign, fmt.fracmask + 1, fmt.expmask - 1, (fmt.expmask - 1) | fmt.sign, fmt.expmask,
           fmt.expmask | fmt.sign, fmt.expmask | fmt.quiet]
    return bs


def complex_representatives(fmt):
    c = lambda x, y: (fmt.bits(fmt.round_float(x)), fmt.bits(fmt.round_float(y)))
    inf, nan = fmt.expmask, fmt.expmask | fmt.quiet
    mx, tiny, mn = fmt.expmask - 1, 1, fmt.fracmask + 1
    return [c(1.0, 0.0), c(0.0, 1.0), c(0.0, 0.0), c(-0.0, -0.0), (inf, 0), (0, inf), (inf, inf), (nan, 0),
            (0, nan), (nan, nan), c(1.0, 1.0), (mx, mx), (tiny, tiny), c(-1.0, 0.5), c(3.0, -4.0),
            c(1e30, 1e-30), (inf, nan), (inf | fmt.sign, fmt.bits(1.0)), (fmt.bits(0.5), inf | fmt.sign), (mn, mn)]


def arguments(fam, fmt, rng):
    """Argument tuples (bits) of one family."""
    shape = fam.shape
    if fam.letter in 'sd':
        if shape in ('UNARY', 'TWO_RESULTS', 'TO_REAL'):
            xs = generic_reals(fmt)
            for p in fam.points:
                xs += point_bits(fmt, p)
            xs += ordinary(fmt, fam, rng, 24)
            return [(x,) for x in unique(xs)]
        if shape == 'BINARY':
            sp = binary_specials(fmt)
            args = [(a, b) for a in sp for b in sp]
            for a, b in fam.pairs:
                ar, br = fmt.round_float(a), fmt.round_float(b)
                for sa in (ar, -ar):
                    for sb in (br, -br):
                        for na in neighbours(fmt, fmt.bits(sa), 1):
                            args.append((na, fmt.bits(sb)))
                        args.append((fmt.bits(sb), fmt.bits(sa)))
            for k in range(24):
                lo, hi = (fam.domain or [(-4.0, 4.0)])[k % len(fam.domain or [0])]
                args.append((fmt.bits(fmt.round_float(rng.uniform(lo, hi))),
                             fmt.bits(fmt.round_float(rng.uniform(lo, hi)))))
            return unique(args)
        if shape == 'SCALAR_EXPONENT':
            xs = generic_reals(fmt)
            for p in fam.points:
                xs += point_bits(fmt, p)
            xs += ordinary(fmt, fam, rng, 8)
            xs = unique(xs)
            return [(x, fmt.bits(fmt.round_float(b)) if not math.isnan(b) else fmt.expmask | fmt.quiet)
                    for b in fam.exponents for x in xs]
        if shape == 'LINEAR_FRACTION':
            sp = [fmt.bits(fmt.round_float(v)) for v in (0.0, -0.0, 1.0, -1.0, 2.5, 1e-3, 1e30)]
            sp += [1, fmt.expmask - 1, fmt.expmask, fmt.expmask | fmt.sign, fmt.expmask | fmt.quiet]
            args = [(a, b, k) for k in range(len(LINEAR_FRACTION_PARAMETERS)) for a in sp for b in sp]
            for k in range(len(LINEAR_FRACTION_PARAMETERS)):
                for _ in range(8):
                    args.append((fmt.bits(fmt.round_float(rng.uniform(-10, 10))),
                                 fmt.bits(fmt.round_float(rng.uniform(-10, 10))), k))
            return unique(args)
    # Complex families.
    comps = complex_components(fmt)
    if shape == 'FROM_REAL':
        xs = generic_reals(fmt)
        for p in fam.points:
            xs += point_bits(fmt, p)
        xs += ordinary(fmt, fam, rng, 24)
        return [(x,) for x in unique(xs)]
    if shape in ('UNARY', 'TO_REAL'):
        args = [(a, b) for a in comps for b in comps]
        z0 = fmt.bits(0.0)
        for p in fam.points:
            for b in point_bits(fmt, p)[:3] + [fmt.bits(-fmt.round_float(p))]:
                for other in (z0, z0 | fmt.sign, fmt.bits(1.0), fmt.bits(-0.3 if fmt is DOUBLE else
                                                                            fmt.round_float(-0.3)), b):
                    args += [(b, other), (other, b)]
        for k in range(24):
            r = 4.0 if k < 16 else 1e6
            args.append((fmt.bits(fmt.round_float(rng.uniform(-r, r))), fmt.bits(fmt.round_float(rng.uniform(-r, r)))))
        return unique(args)
    reps = complex_representatives(fmt)
    if shape == 'BINARY':
        args = [a + b for a in reps for b in reps]
        for p in fam.points:
            pb = fmt.bits(fmt.round_float(p))
            one = fmt.bits(1.0)
            args += [(pb, pb, pb, pb), (pb, one, pb, one), (pb, 0, one, one), (one, one, pb, pb),
                     (pb, pb | fmt.sign, pb, pb)]
        for k in range(24):
            # Parts of random size: sums and products that round.
            args.append(tuple(fmt.bits(fmt.round_float(rng.uniform(-4.0, 4.0) * 2.0 ** rng.randint(-30, 30)))
                              for _ in range(4)))
        return unique(args)
    if shape == 'SCALAR_EXPONENT':
        zs = reps + [(fmt.bits(fmt.round_float(rng.uniform(-4.0, 4.0))),
                      fmt.bits(fmt.round_float(rng.uniform(-4.0, 4.0)))) for _ in range(12)]
        out = []
        for br, bi in fam.exponents:
            eb = (fmt.bits(fmt.round_float(br)) if not math.isnan(br) else fmt.expmask | fmt.quiet,
                  fmt.bits(fmt.round_float(bi)))
            out += [z + eb for z in zs]
        return unique(out)
    raise ValueError(shape)


# ---------------------------------------------------------------------------
# Rows
# ---------------------------------------------------------------------------

KIND_CODE = {'A': 0, 'v': 1, 'n': 2, 'q': 3, 'Z': 4, 'I': 5, 'S': 6, 'B': 7, 'C': 8}
CLASS_ORDER = ('invalid', 'pole', 'overflow', 'underflow_zero', 'underflow')


def case_class(parts):
    found = {p.cls for p in parts}
    for c in CLASS_ORDER:
        if c in found:
            return c
    return ''


def family_lookup(fams):
    return {f.key: f for f in fams}


def slot_reference(fam, fmt, vs, slot, by_key):
    """(function, status family, nan_kept) of one slot for these arguments."""
    if fam.shape == 'SCALAR_EXPONENT' and fam.letter in 'sd':
        b = vs[1].x
        if b == 1.0:
            return (lambda x, y: ('B', x.b)), None, set()
        d = powx_delegate(fmt, b, slot)
        if d is not None:
            target = by_key[fam.letter + d[0]]
            # The called family's own rules hold, its fixed values included.
            if target.override is not None:
                ov = target.override(slot, [vs[0]])
                if ov is not None:
                    return (lambda x, y, ov=ov: ov), target, target.nan_kept
            return (lambda x, y, g=d[1]: g(x)), target, target.nan_kept
        return r_pow_guarded, None, set()
    if fam.shape == 'LINEAR_FRACTION':
        return None, None, set()
    return fam.ref, None, fam.nan_kept


def powx_status(fam, fmt, vs, slot, cls):
    """Statuses of the Powx paths that are not delegated."""
    x, y = vs
    b = y.x
    if b in (2.0, 3.0, 4.0) and not (slot == 1 and b != 2.0):
        return 0  # plain products
    if b in (-2.0, -3.0, -4.0) and slot != 1:
        # The power first, then the high-accuracy reciprocal of it.
        if x.nan:
            return 0
        if x.zero:
            return 2
        if x.inf:
            return 0
        k = int(-b)
        power = fmt.round_float(float(abs(x.m)) ** k) if abs(x.m) < 1 else 1.0
        return 2 if power == 0 else 0
    return {'invalid': 1, 'pole': 1}.get(cls, 0)


def build_rows(fam, by_key, rng):
    fmt = fmt_of(fam.letter)
    rows = []
    complex_fam = fam.letter in 'cz'
    for args in arguments(fam, fmt, rng):
        param = 0
        if fam.shape == 'LINEAR_FRACTION':
            param = args[2]
            args = args[:2]
        words = list(args)
        vs = [V(fmt, w) for w in words]
        if complex_fam:
            if fam.shape == 'FROM_REAL':
                call_args = [vs[0]]
            else:
                call_args = [(vs[k], vs[k + 1]) for k in range(0, len(vs), 2)]
            nout = 1 if fam.shape == 'TO_REAL' else 2
        else:
            call_args = vs
            nout = 2 if fam.shape == 'TWO_RESULTS' else 1
        fmts = [fmt] * nout
        per_slot = []
        for slot in range(3):
            if fam.shape == 'LINEAR_FRACTION':
                f, stfam, kept = r_linearfrac_k(param), None, set()
            else:
                f, stfam, kept = slot_reference(fam, fmt, vs, slot, by_key)
            ov = fam.override(slot, call_args) if fam.override is not None else None
            if ov is not None:
                f = (lambda *a, ov=ov: ov)
            parts = evaluate(fmts, f, call_args)
            cls = case_class(parts)
            if fam.shape == 'SCALAR_EXPONENT' and not complex_fam and stfam is None and vs[1].x != 1.0:
                st = powx_status(fam, fmt, vs, slot, cls)
            elif stfam is not None:
                st = status_of(stfam, slot, [vs[0]], cls)
            else:
                st = status_of(fam, slot, call_args, cls)
                # A result left open may overflow: then its report is allowed.
                if complex_fam and st == 0 and any(p.kind in ('A', 'C') for p in parts):
                    if status_of(fam, slot, call_args, 'overflow') == 3:
                        st = OPEN | 3
            snan_in = any(v.snan for v in vs)
            kinds, his, fracs = [], [], []
            for p in parts:
                k = p.kind
                if k == 'n':
                    kept_here = nan_kept_for(stfam, slot, [vs[0]]) if stfam is not None else \
                        nan_kept_for(fam, slot, vs)
                    k = 'q' if (snan_in and not kept_here and not complex_fam) else 'n'
                kinds.append(KIND_CODE[k])
                if k == 'v':
                    his.append(fmt.bits(p.hi))
                    fracs.append(p.frac)
                elif k == 'S':
                    his.append(fmt.bits(abs(p.hi)))
                    fracs.append(abs(p.frac))
                elif k == 'B':
                    his.append(p.hi)
                    fracs.append(0.0)
                else:
                    his.append(0)
                    fracs.append(0.0)
            per_slot.append((tuple(kinds), tuple(his), tuple(fracs), st))
        statuses = tuple(s[3] for s in per_slot)
        groups = {}
        for slot, (k, h, fr, st) in enumerate(per_slot):
            groups.setdefault((k, h, fr), []).append(slot)
        for (k, h, fr), slots in groups.items():
            mask = sum(1 << s for s in slots)
            rows.append((tuple(words), h, fr, k, statuses, mask, param))
    return rows


def hex_double(x):
    if x == 0:
        return '0'
    return float.hex(x)


def emit(letter, fams, rows_of, path):
    fmt = fmt_of(letter)
    width = 8 if fmt is FLOAT else 16
    lines = ['// Generated by tools/gen/vm_hard_cases.py; do not edit by hand.',
             '// Hard cases of the %s vector-math families: arguments, correctly rounded' %
             {'s': 'float', 'd': 'double', 'c': 'complex float', 'z': 'complex double'}[letter],
             '// results with their remainders, result kinds, statuses per slot.',
             '#pragma once', '', '#include "tests/vm/hard_cases/hard_case.h"', '', 'namespace vmhard {', '']
    names = []
    for fam in fams:
        rows = rows_of[fam.key]
        if not rows:
            continue
        cname = 'kCases_' + fam.key
        names.append((fam.key, cname, fam.shape))
        lines.append('inline constexpr HardCase %s[] = {' % cname)
        for words, his, fracs, kinds, statuses, mask, param in rows:
            w = list(words) + [0] * (4 - len(words))
            h = list(his) + [0] * (2 - len(his))
            fr = list(fracs) + [0.0] * (2 - len(fracs))
            k = list(kinds) + [0] * (2 - len(kinds))
            lines.append('    {{%s}, {%s}, {%s}, {%d, %d}, {%d, %d, %d}, %d, %d},' % (
                ', '.join('0x%0*X' % (width, x) if x else '0' for x in w),
                ', '.join('0x%0*X' % (width, x) if x else '0' for x in h),
                ', '.join(hex_double(x) for x in fr), k[0], k[1], statuses[0], statuses[1], statuses[2], mask,
                param))
        lines.append('};')
        lines.append('')
    lines.append('inline constexpr HardCaseTable kTables_%s[] = {' % letter)
    for key, cname, shape in names:
        lines.append('    {"%s", %s, sizeof %s / sizeof %s[0]},' % (key, cname, cname, cname))
    lines.append('};')
    lines.append('')
    lines.append('}  // namespace vmhard')
    with open(path, 'w') as fh:
        fh.write('\n'.join(lines) + '\n')


def emit_linear_fraction(path):
    lines = ['// Generated by tools/gen/vm_hard_cases.py; do not edit by hand.',
             '// LinearFrac: scalea, shifta, scaleb, shiftb of each parameter row of the hard-case tables.',
             '#pragma once', '', 'namespace vmhard {', '']
    for letter, fmt, ctype in (('s', FLOAT, 'float'), ('d', DOUBLE, 'double')):
        lines.append('inline constexpr %s kLinearFractionParameters_%s[][4] = {' % (ctype, letter))
        for ps in LINEAR_FRACTION_PARAMETERS:
            lines.append('    {%s},' % ', '.join((float.hex(fmt.round_float(x)) if x else '0x0p+0') +
                                              ('f' if letter == 's' else '') for x in ps))
        lines.append('};')
        lines.append('')
    lines.append('}  // namespace vmhard')
    with open(path, 'w') as fh:
        fh.write('\n'.join(lines) + '\n')


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..')
    out_dir = os.path.join(root, 'tests', 'vm', 'hard_cases')
    only = set(sys.argv[1:])
    # With family names, only those are computed again and the others come
    # from the cache of the last run (a convenience while editing the rules).
    cache_path = os.environ.get('VMHARD_CACHE', '/tmp/vm_hard_cases.cache')
    cache = {}
    if only and os.path.exists(cache_path):
        with open(cache_path, 'rb') as fh:
            cache = pickle.load(fh)
    reals = real_families()
    comps = complex_families()
    apply_kernel_rules(reals + comps)
    by_key = family_lookup(reals)
    emit_linear_fraction(os.path.join(out_dir, 'linear_fraction_parameters.h'))
    for letter in 'sdcz':
        fams = [f for f in (reals if letter in 'sd' else comps) if f.letter == letter]
        rows_of = {}
        for fam in fams:
            if only and fam.key not in only:
                rows_of[fam.key] = cache.get(fam.key, [])
                continue
            rng = random.Random('vmhard:' + fam.key)
            rows_of[fam.key] = build_rows(fam, by_key, rng)
            print('%-14s %5d rows' % (fam.key, len(rows_of[fam.key])), flush=True)
        emit(letter, fams, rows_of, os.path.join(out_dir, 'cases_%s.h' % letter))
        cache.update(rows_of)
    with open(cache_path, 'wb') as fh:
        pickle.dump(cache, fh)


if __name__ == '__main__':
    main()
