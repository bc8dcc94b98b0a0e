// Long-double arc tangent, two-argument arc tangent, arc sine and arc cosine.
#include "vm/xprec/inv_common.h"
#include "vm/xprec/ld_bits.h"
#include "vm/xprec/xprec.h"
#include "vm/xprec/xprec_tables.h"

using namespace xprec_detail;

namespace {

using namespace atan_coefficients;

// r (c3 r^2 + c5 r^4 + c7 r^6 + c9 r^8).
inline long double odd_poly(long double r) {
  long double s = r * r, w = s * s;
  return r * (s * (c3 + c7 * w) + w * (c5 + c9 * w));
}

// The table reduction of atan(num/den), 0 < num <= den: num/den = j/128 + ...,
// atan(num/den) = theta_j + lead + tail with lead = qh Nh exact.
struct AtanReduced {
  int j;
  long double lead;
  long double tail;  // corr + r P
};

AtanReduced atan_reduce(long double num, long double den) {
  AtanReduced out;
  int j = round_to_int(128.0L * num / den);
  long double b = static_cast<long double>(j) * 0x1p-7L;
  long double nh = split_hi(num, k47), nl = num - nh;
  long double dh = split_hi(den, k47), dl = den - dh;
  // N = num - den b, D = den + num b, each as a head and a tail.
  long double n_head = nh - dh * b;
  long double n_tail = nl - dl * b;
  long double n_all = n_head + n_tail;
  long double n_h = split_hi(n_all, k47);
  // n_all is already rounded, so the low part is rebuilt from n_head and n_tail; n_all - n_h would
  // lose that rounding error.
  long double n_l = (n_head - n_h) + n_tail;
  long double d_head = dh + nh * b;
  long double d_h = split_hi(d_head, k47);
  long double d_l = ((d_head - d_h) + dl) + nl * b;
  long double q = 1.0L / (d_h + d_l);
  long double qh = split_hi(q, k47);
  // Residual q D - 1, the product of the two short heads exact.
  long double e = ((qh * d_h - 1.0L) + (q - qh) * d_h) + d_l * q;
  // To first order N/D = q (1 - e) N. Taking out the lead qh n_h leaves these terms; the product
  // of e and n_l is dropped as second order.
  long double corr = n_h * ((q - qh) - q * e) + n_l * q;
  long double r = corr + qh * n_h;
  out.j = j;
  out.lead = qh * n_h;
  out.tail = odd_poly(r) + corr;
  return out;
}

// theta_i + lead + tail, the head summed first.
long double angle_plus(int i, const AtanReduced& a) {
  long double hi = angle_table[2 * i], lo = angle_table[2 * i + 1];
  long double v = a.lead + hi;
  long double vh = split_hi(v, k31);
  return vh + ((v - vh) + (a.tail + lo));
}
// theta_i - (lead + tail).
long double angle_minus(int i, const AtanReduced& a) {
  long double hi = angle_table[2 * i], lo = angle_table[2 * i + 1];
  return (lo - a.tail) + (hi - a.lead);
}

// asin v for v = vh + vl, vh with at most 11 bits: set A from 0.25 up (both
// heads), set B below (only the first; its second coefficient is whole).
inline SplitSeries asin_series(long double v, long double vh, long double vl, bool upper) {
  if (upper) return split_series(v, vh, vl, asin_a1h, asin_a2h, asin_set_a_odd, asin_set_a_even);
  return split_series(v, vh, vl, asin_a1h, 0.0L, asin_set_b_odd, asin_set_b_even);
}

}  // namespace

// The bands run from large to small, each test relying on those before it. x is copied first
// because *xp is scratch: for 2^-7 <= |x| < 2^65 it ends up holding |x| or -1/|x|, so a caller
// must not expect its argument back.
long double* xprec_atanl(long double* res, long double* xp) {
  const long double x = *xp;
  LdParts bits = ld_parts(x);
  uint32_t e = bits.se & 0x7FFF;
  const long double g = (bits.se & 0x8000) ? -1.0L : 1.0L;
  if (e == 0x7FFF && bits.mant != 0x8000000000000000ull) {
    std::memcpy(res, xp, 10);
    return res;
  }
  // From 2^65 up, infinity included, 1/|x| is at most 2^-65, under half a unit in the last place
  // of pi/2.
  if (e >= 16448) {
    *res = g * (pio2_ld - t0());
    return res;
  }
  long double a = x * g;
  if (e >= 16394) {
    long double t = -1.0L / a;
    *xp = t;
    *res = g * (pio2_ld + (t + t * t * t * (d3 + d5 * t * t)));
    return res;
  }
  if (e >= 16376) {
    *xp = a;
    // The quotient given to atan_reduce must not exceed 1, so from 1 up the reciprocal is used and
    // theta_(256-j) serves as pi/2 - theta_j. For a = 2, num/den = 0.5 gives j = 64 and index 192.
    if (a < 1.0L) {
      AtanReduced red = atan_reduce(a, 1.0L);
      *res = g * angle_plus(red.j, red);
    } else {
      AtanReduced red = atan_reduce(1.0L, a);
      *res = g * angle_minus(256 - red.j, red);
    }
    return res;
  }
  if (e >= 16371) {
    *res = x + odd_poly(x);
    return res;
  }
  if (e >= 16365) {
    *res = x + x * x * x * (d3 + d5 * x * x);
    return res;
  }
  if (e >= 16308) {
    *res = x + e3 * x * x * x;
    return res;
  }
  *res = tiny_argument(x, e, bits.mant, false);
  return res;
}

long double* xprec_atan2l(long double* res, long double* yp, long double* xp) {
  const long double y = *yp, x = *xp;
  LdParts yb = ld_parts(y), xb = ld_parts(x);
  uint32_t eyf = yb.se & 0x7FFF, exf = xb.se & 0x7FFF;
  bool y_nan = eyf == 0x7FFF && yb.mant != 0x8000000000000000ull;
  bool x_nan = exf == 0x7FFF && xb.mant != 0x8000000000000000ull;
  if (y_nan || x_nan) {
    *res = y * x;
    return res;
  }
  const long double g = (yb.se & 0x8000) ? -1.0L : 1.0L;
  // Taken from the sign bit, so x = -0 counts as negative and atan2(+0, -0) lands on pi.
  const bool x_negative = (xb.se & 0x8000) != 0;
  const bool y_inf = eyf == 0x7FFF, x_inf = exf == 0x7FFF;
  if (y_inf) {
    if (x_inf)
      *res = g * ((x_negative ? three_pio4_ld : pio4_ld) - t0());
    else
      *res = g * (pio2_ld - t0());
    return res;
  }
  if (x_inf) {
    *res = x_negative ? g * (pi_ld - t0()) : g * 0.0L;
    return res;
  }
  // This must come before the test for x = 0: with both zero the result is y or +-pi, not +-pi/2.
  if (eyf == 0 && yb.mant == 0) {
    *res = x_negative ? g * (pi_ld - t0()) : y;
    return res;
  }
  if (exf == 0 && xb.mant == 0) {
    *res = g * (pio2_ld - t0());
    return res;
  }
  long double sx = x, sy = y;
  // Both operands get the same factor, so the ratio is unchanged. Scaling up makes subnormals
  // normal, which the exponent comparisons below need. A large partner may become infinite, but
  // then the exponents differ by more than 75 and the table reduction is not reached.
  if (eyf < 8192 || exf < 8192) {
    sx = x * 0x1p8192L;
    sy = y * 0x1p8192L;
  } else if (eyf > 24574 && exf > 24574) {
    sx = x * 0x1p-8192L;
    sy = y * 0x1p-8192L;
  }
  *xp = sx;
  *yp = sy;
  long double ax = x_negative ? -sx : sx;
  long double ay = sy * g;
  int ex = static_cast<int>(ld_exp(ax)), ey = static_cast<int>(ld_exp(ay));
  if (ax <= ay) {
    if (ey <= ex + 12) {
      // Index 256 is pi/2 and j counts away from it to either side. For y = 1, x = -1 the ratio 1
      // gives j = 128 with N = 0, and index 384 is 3 pi/4.
      AtanReduced red = atan_reduce(ax, ay);
      *res = g * (x_negative ? angle_plus(256 + red.j, red) : angle_minus(256 - red.j, red));
    } else if (ey > ex + 75) {
      *res = g * (pio2_ld - t0());
    } else {
      long double r = ax / ay;
      long double p = r + odd_poly(r);
      *res = g * (x_negative ? (pio2_lo + (pio2_hi + p)) : (pio2_lo + (pio2_hi - p)));
    }
    return res;
  }
  if (ex <= ey + 12) {
    AtanReduced red = atan_reduce(ay, ax);
    *res = g * (x_negative ? angle_minus(512 - red.j, red) : angle_plus(red.j, red));
  } else if (ex <= ey + 75) {
    long double r = ay / ax;
    long double p = r + odd_poly(r);
    *res = g * (x_negative ? ((pi_hi - p) + pi_lo) : p);
  } else {
    // The ratio from the unscaled arguments: scaling may have overflowed x.
    *res = x_negative ? g * (pi_ld - t0()) : y / x;
  }
  return res;
}

namespace {

enum class Arc { Sine, Cosine };

// For 0.5 <= |x| < 1 the argument *xp is overwritten and left holding the reduced argument s.
long double asin_acos(long double* xp, Arc kind) {
  const long double x = *xp;
  LdParts bits = ld_parts(x);
  uint32_t e = bits.se & 0x7FFF;
  const bool negative = (bits.se & 0x8000) != 0;
  const long double g = negative ? -1.0L : 1.0L;
  if (e == 0x7FFF && bits.mant != 0x8000000000000000ull) return x * 1.0L;
  long double a = x * g;
  if (e == 0x7FFF || a > 1.0L) return default_nan();
  if (a == 1.0L) {
    if (kind == Arc::Sine) return g * (pio2_ld + t0());
    return negative ? pi_ld - t0() : 0.0L;
  }
  if (a >= 0.5L) {
    *xp = a;
    // asin a = pi/2 - 2 asin(sqrt((1 - a)/2)) keeps the series argument at or below 0.5, and 1 - a
    // is exact in this range. For a = 0.5, z = 0.25 and s = 0.5, so the sine result is pi/2 - 2
    // pi/6 = pi/6.
    long double z = (1.0L - a) * 0.5L;
    long double s0;
    xprec_sqrtl(&s0, &z);
    long double sh = split_hi(s0, k51);
    long double sl = s0 - sh;
    // One Newton step folded into the split: this equals sl + (z - s0^2)/(2 s0), so sh + delta
    // corrects the rounding error of s0.
    long double delta = 0.5L * (sl + (z - s0 * sh) / s0);
    long double s = sh + delta;
    *xp = s;
    // A = asin(s) = sh + rest; 2A and its complements without cancellation.
    SplitSeries ser = asin_series(s, sh, delta, s >= 0.25L);
    // Here acos a = 2A needs no subtraction from pi/2, so relative precision is kept as a nears 1
    // and the result nears 0.
    if (kind == Arc::Cosine && !negative) return 2.0L * split_series_value(s, sh, delta, ser);
    long double rest = ser.head * s + (delta + s * ser.tail);
    if (kind == Arc::Sine) return g * ((pio2_hi - 2.0L * sh) + (pio2_lo - 2.0L * rest));
    return (pi_hi - 2.0L * sh) + (pi_lo - 2.0L * rest);
  }
  if (e >= 16376) {  // 2^-7 <= a < 0.5
    long double xh = split_hi(x, k51);
    long double xl = x - xh;
    SplitSeries ser = asin_series(x, xh, xl, e >= 16381);
    if (kind == Arc::Sine) return split_series_value(x, xh, xl, ser);
    // acos x = pi/2 - asin x holds for either sign of x. The small parts are combined first, and
    // the short head xh is taken from pio2_hi last.
    return (pio2_lo - (ser.head * x + (xl + x * ser.tail))) + (pio2_hi - xh);
  }
  if (e < 16308) {
    if (kind == Arc::Cosine) return pio2_hi + (pio2_lo - x);
    return tiny_argument(x, e, bits.mant, true);
  }
  long double t = short_bracket(x, e, asin_short);
  if (kind == Arc::Sine) return x + x * t;
  if (e >= 16371) {
    long double xh = split_hi(x, k31);
    return (pio2_lo - ((x - xh) + x * t)) + (pio2_hi - xh);
  }
  return pio2_hi + (pio2_lo - (x + x * t));
}

}  // namespace

long double* xprec_asinl(long double* res, long double* x) {
  *res = asin_acos(x, Arc::Sine);
  return res;
}

long double* xprec_acosl(long double* res, long double* x) {
  *res = asin_acos(x, Arc::Cosine);
  return res;
}
