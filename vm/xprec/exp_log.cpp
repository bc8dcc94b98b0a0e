// Long-double exponential, natural logarithm and log(1 + x).
#include "vm/xprec/exp_log_common.h"
#include "vm/xprec/ld_bits.h"
#include "vm/xprec/xprec.h"
#include "vm/xprec/xprec_tables.h"

using namespace xprec_detail;

namespace {

// Exponential: polynomial bands below 2^-5 (each |error| well below 2^-64
// relative on its band), then a 256-entry table of 2^(j/256) with a degree-5
// polynomial on |r| <= ln2/512.
constexpr long double exp_limit_pos = 11356.52340629414394967966L;
// Both limits are magnitudes, 16384 ln 2 for overflow and 16447 ln 2 here. Past this one the
// result is at most 2^-16447, a quarter of the smallest subnormal.
constexpr long double exp_limit_neg = 11400.19167866942050437729L;

// With t = split52 * v, (v + t) - t keeps about the leading 11 bits of v, so the square of that
// head is exact.
constexpr long double split52 = 0x1.8p52L;

using namespace exp_log_coefficients;

inline uint32_t log_key(long double v) { return ld_key(v); }

// Table logarithm of mx in [1, 2) with index i, plus k ln 2. Writes u into *x.
long double log_table_method(long double mx, uint32_t i, int k, long double* x) {
  // Adding and subtracting split32 rounds mx to a multiple of 2^-31. The head and tail are
  // multiplied by r separately, so that subtracting 1 from the head's product does not lose the
  // tail.
  long double mh = (mx + split32) - split32;
  long double ml = mx - mh;
  long double r = log_rcp_table[i];
  long double mlr = ml * r;
  long double uh = mh * r - 1.0L;
  long double u = uh + mlr;
  *x = u;
  long double p = log_poly(u);
  // log mx is log(1 + u) minus log r, which the table holds as a large and a small entry. Each is
  // added to the part of u of like size, and k ln 2 comes last.
  return (((uh + static_cast<long double>(log_table[2 * i])) + (mlr + static_cast<long double>(log_table[2 * i + 1]))) + p) +
         static_cast<long double>(k) * ln2_64;
}

}  // namespace

namespace xprec_detail {

long double exp_table_value(long double x, int* m) {
  ExpReduced red = exp_reduce(x);
  long double rh = (red.r + split32) - split32;
  // The tail is rebuilt from r_hi and w, not from red.r, and so recovers the rounding error made
  // when red.r was formed.
  long double rl = (red.r_hi - rh) - red.w;
  long double rr = rl + rh;
  long double s = rr * rr;
  long double p = s * (((rr * (exp_A4 * s + exp_A2)) + (exp_A5 * s + exp_A3) * s) + 0.5L);
  long double q = rl + p;
  // j runs from -128 to 127, so the shift by 128 gives pairs 0 to 255. For x = 1 the reduction
  // gives N = 369, j = 113 and m = 1; the value returned is about 1.3591, and the caller doubles
  // it.
  long double hi = exp_table[2 * (red.j + 128)];
  long double lo = exp_table[2 * (red.j + 128) + 1];
  long double h = hi * rh + hi;
  long double y = (lo * (rh + q) + hi * q) + lo;
  *m = red.m;
  return h + y;
}

}  // namespace xprec_detail

long double* xprec_expl(long double* res, long double* xp) {
  const long double x = *xp;
  LdParts bits = ld_parts(x);
  uint32_t e = bits.se & 0x7FFF;
  // Exponents are biased by 16383, so 16316 means |x| < 2^-67. Adding x still lets the sum round
  // and raise inexact, and a zero gives exactly 1.
  if (e < 16316) {
    *res = 1.0L + x;
    return res;
  }
  if (e < 16357) {
    *res = 1.0L + (x + (exp_c2 * x) * x);
    return res;
  }
  if (e < 16365) {
    *res = 1.0L + (x + ((B3 * x + B2) * x) * x);
    return res;
  }
  if (e < 16372) {
    long double s = x * x;
    *res = (1.0L + x) + (((P5 * s + P3) * s + (P4 * s + P2) * x) * x);
    return res;
  }
  if (e < 16378) {
    long double s = x * x;
    long double ev = ((Q8 * s + Q6) * s + Q4) * s + Q2;
    long double od = ((Q7 * s + Q5) * s + Q3) * s + 0.5L;
    *res = (1.0L + x) + s * (od + ev * x);
    return res;
  }
  bool negative = (bits.se & 0x8000) != 0;
  if (e >= 16389) {
    if (e == 0x7FFF) {
      if (bits.mant == 0x8000000000000000ull)
        *res = negative ? 0.0L : x;
      else
        std::memcpy(res, xp, 10);  // NaN, bit for bit
      return res;
    }
    long double ax = negative ? -x : x;
    if (ax >= (negative ? exp_limit_neg : exp_limit_pos)) {
      *res = negative ? rt(tiny_ld) * rt(tiny_ld) : rt(huge_ld) * rt(huge_ld);
      return res;
    }
  }
  int m;
  long double v = exp_table_value(x, &m);
  // Below |x| = 64, m stays within about 92 of zero, so 2^m can be applied in one step.
  if (e < 16389) {
    *res = v * ld_pow2(m);
    return res;
  }
  long double f1, f2;
  // 2^m itself may not be representable: x = 11356.3 has m = 16384 with v below 1. The factor is
  // therefore split into 2^(m - 8192) and 2^8192, or 2^(m + 8192) and 2^-8192. The first product
  // stays normal, so a subnormal result is rounded only by the last multiplication.
  if (!negative) {
    f1 = ld_make(static_cast<uint16_t>((m + 8191) & 0x7FFF), 0x8000000000000000ull);
    f2 = 0x1p8192L;
  } else {
    f1 = ld_make(static_cast<uint16_t>((m + 24575) & 0x7FFF), 0x8000000000000000ull);
    f2 = 0x1p-8192L;
  }
  long double result = (v * f1) * f2;
  if (result < 0x1p-16382L) signal_underflow_ld();
  *res = result;
  return res;
}

long double* xprec_logl(long double* res, long double* xp) {
  // The argument is copied first because *xp serves as scratch space: several paths below
  // overwrite it with x - 1, the scaled x, the mantissa or u. Callers must not expect it to
  // survive.
  long double x = *xp;
  LdParts bits = ld_parts(x);
  uint32_t e = bits.se & 0x7FFF;
  // Negative zero gives -inf through the division, other negative numbers give the default NaN,
  // and positive zero is left to the scaling step further down.
  if ((bits.se & 0x8000) || e == 0x7FFF) {
    if (e == 0x7FFF && bits.mant != 0x8000000000000000ull) {
      *res = x * 1.0L;  // NaN, quieted
    } else if (!(bits.se & 0x8000)) {
      *res = x;  // +inf
    } else if (e == 0 && bits.mant == 0) {
      *res = rt(-1.0L) / rt(0.0L);
    } else {
      *res = default_nan();
    }
    return res;
  }
  uint32_t key = log_key(x);
  if (key >= 0x3FFEF800u && key < 0x3FFF8801u) {
    if (key >= 0x3FFEFFFFu && key < 0x3FFF8001u) {
      if (x == 1.0L) {
        *res = 0.0L;
        return res;
      }
      // Close to 1 the table method would cancel against k ln 2, so both bands work on x - 1,
      // which is exact here.
      long double f = x - 1.0L;
      *xp = f;
      long double s = f * f;
      *res = f + s * (f * (D2 + D4 * s) + (-0.5L + D3 * s));
      return res;
    }
    long double f = x - 1.0L;
    *xp = f;
    long double t = split52 * f;
    long double fh = (f + t) - t;
    long double fl = f - fh;
    // w is f^2 - fh^2, so fh2 + w holds the square of f more precisely than one rounded product
    // would.
    long double w = (fh + f) * fl;
    long double fh2 = fh * fh;
    long double y = w + fh2;
    long double g = L_E1 + (L_E3 + L_E5 * y) * y;
    long double o = ((((g * y + L_C9) * y + L_C7) * y + L_C5) * y + L_c3l) * y;
    long double v = ((((L_K6 * y + L_K5) * y + L_K4) * y + L_K3) * y + L_K2) * y + L_K1;
    long double ev = f * (y * v + L_K0);
    // The series is f + f (a + d): a holds the leading terms on the head fh, d everything smaller.
    // The products are summed from small to large, and fh - hs recovers what was rounded away in
    // hs.
    long double a = -0.5L * fh + L_c3h * fh2;
    long double d = -0.5L * fl + (L_c3h * w + (o + ev));
    long double t1 = fh * a;
    long double t2 = (a + d) * fl;
    long double t3 = d * fh;
    long double hs = fh + t1;
    long double z = (fl + (t2 + t3)) + t1;
    *res = hs + (z + (fh - hs));
    return res;
  }
  int offset = -16383;
  if (e == 0) {
    // Subnormals are scaled by 2^75 to gain a full mantissa, and the offset drops by the same 75.
    // The smallest, 2^-16445, becomes 2^-16370 with biased exponent 13, and 13 - 16458 = -16445.
    x = x * two75;
    *xp = x;
    if (x == 0.0L) {
      *res = rt(-1.0L) / rt(0.0L);
      return res;
    }
    bits = ld_parts(x);
    e = bits.se & 0x7FFF;
    offset = -16458;
  }
  long double mx = ld_make(16383, bits.mant);
  *xp = mx;
  // The index is the eight fraction bits below the explicit leading bit. x = 10 gives mx = 1.25, i
  // = 64 and k = 3.
  uint32_t i = static_cast<uint32_t>(bits.mant >> 55) & 0xFF;
  *res = log_table_method(mx, i, static_cast<int>(e) + offset, xp);
  return res;
}

long double* xprec_log1pl(long double* res, long double* xp) {
  const long double x = *xp;
  LdParts bits = ld_parts(x);
  uint32_t e = bits.se & 0x7FFF;
  bool negative = (bits.se & 0x8000) != 0;
  if (e == 0x7FFF || x <= -1.0L) {
    if (e == 0x7FFF && bits.mant != 0x8000000000000000ull)
      *res = x * 1.0L;
    else if (e == 0x7FFF && !negative)
      *res = x;
    else if (x == -1.0L)
      *res = rt(-1.0L) / rt(0.0L);
    else
      *res = default_nan();
    return res;
  }
  if (e >= 16379) {
    // From 2^74 on, adding 1 no longer changes x. For x in (-1, -0.5] the sum x + 1 is exact.
    // Either way one number carries the whole argument and the plain table method applies.
    if ((!negative && e >= 16457) || (negative && x <= -0.5L)) {
      long double y = negative ? x + 1.0L : x;
      *xp = y;
      LdParts yb = ld_parts(y);
      long double my = ld_make(16383, yb.mant);
      uint32_t i = static_cast<uint32_t>(yb.mant >> 55) & 0xFF;
      *res = log_table_method(my, i, static_cast<int>(yb.se & 0x7FFF) - 16383, xp);
      return res;
    }
    long double mult = e < 16415 ? 0x1.8p48L : 0x1.8p24L;
    long double t = mult * x;
    long double xh = (x + t) - t;
    long double xl = x - xh;
    long double ah, al;
    // 1 + x is kept as an unrounded pair ah + al. The 1 joins the head while |x| < 2^32 and the
    // tail beyond that.
    if (e < 16415) {
      ah = xh + 1.0L;
      al = xl;
    } else {
      ah = xh;
      al = xl + 1.0L;
    }
    // The rounded sum only selects k and the table index; the value is computed from ah and al, so
    // this rounding does not reach the result.
    long double a = ah + al;
    *xp = a;
    LdParts ab = ld_parts(a);
    int ea = ab.se & 0x7FFF;
    int k = ea - 16383;
    uint32_t i = static_cast<uint32_t>(ab.mant >> 55) & 0xFF;
    // This builds 2^-k from the exponent field 32766 - ea, scaling the reciprocal instead of the
    // two parts of the argument. x = 9 gives a = 10, k = 3 and a scale of 1/8.
    long double scale = ld_make(static_cast<uint16_t>((-ea - 2) & 0x7FFF), 0x8000000000000000ull);
    long double rp = scale * static_cast<long double>(log_rcp_table[i]);
    long double uh = ah * rp - 1.0L;
    long double alr = al * rp;
    long double u = uh + alr;
    *xp = u;
    long double p = log_poly(u);
    *res = (p + ((alr + static_cast<long double>(log_table[2 * i + 1])) + (uh + static_cast<long double>(log_table[2 * i])))) +
           static_cast<long double>(k) * ln2_64;
    return res;
  }
  if (e >= 16369) {
    // The same head and tail scheme as in the logarithm near 1, applied to x directly, since
    // forming 1 + x would drop its low bits.
    long double t = split52 * x;
    long double xh = (x + t) - t;
    long double xh2 = xh * xh;
    long double xl = x - xh;
    long double w = (x + xh) * xl;
    long double y = xh2 + w;
    long double o = ((((((M_a15 * y + M_a13) * y + M_a11) * y + M_a9) * y + M_a7) * y + M_a5) * y + M_c3l) * y;
    long double v = ((((M_b14 * y + M_b12) * y + M_b10) * y + M_b8) * y + M_b6) * y + M_b4;
    long double d = ((-0.5L * xl + o) + (y * v + M_b2c) * x) + M_c3h * w;
    long double a = -0.5L * xh + M_c3h * xh2;
    long double t1 = xh * a;
    long double hs = xh + t1;
    *res = hs + ((((x * d) + a * xl) + xl) + ((xh - hs) + t1));
    return res;
  }
  if (e >= 16358) {
    long double s = x * x;
    *res = x + ((((J5 * s + J3) * s) + (J4 * s + J2) * x) * x);
    return res;
  }
  if (e >= 16345) {
    *res = x + ((H3 * x + H2) * x) * x;
    return res;
  }
  if (e >= 16308) {
    *res = x + ((-0.5L * x) * x);
    return res;
  }
  // A zero is returned as it is, which keeps its sign.
  if (e == 0 && bits.mant == 0) {
    *res = x;
    return res;
  }
  // Below 2^-75 the term x^2/2 is less than half a unit in the last place, so under rounding to
  // nearest the result is x. A subnormal x also reports underflow.
  if (e == 0) signal_underflow_ld();
  *res = negative ? (x * rt(0x1p75L + 1.0L)) * two_m75 : (x * rt(0x1p75L - 1.0L)) * two_m75;
  return res;
}
