// Long-double inverse hyperbolic tangent, sine and cosine.
#include "vm/xprec/exp_log_common.h"
#include "vm/xprec/inv_common.h"
#include "vm/xprec/ld_bits.h"
#include "vm/xprec/xprec.h"
#include "vm/xprec/xprec_tables.h"

using namespace xprec_detail;

namespace {

// -ln R_j as a (head, remainder) pair: the shared table keeps the head
// first, the inverse hyperbolic sine's own table the remainder first.
struct PairTable {
  const double* pairs;
  int head_at, rest_at;
};
constexpr PairTable shared_pairs{log_table, 0, 1};
constexpr PairTable asinh_pairs{asinh_log_table, 1, 0};

// log(uh + ul) + k_extra ln 2, for uh + ul = 2^k m with m near [1, 2): the
// sum gives k and the table index j (the 8 significand bits below the
// integer bit), the head is cut so that its product with R_j is exact, and
// log = k ln2 + r1 + hi_j + r2 + lo_j + r^2 (...) with r = r1 + r2.
long double log_kernel(long double uh, long double ul, int k_extra, const PairTable& t) {
  LdParts sum = ld_parts(uh + ul);
  int k = static_cast<int>(sum.se & 0x7FFF) - 16383;
  uint32_t j = static_cast<uint32_t>(sum.mant >> 55) & 0xFF;
  long double scale = ld_pow2(-k);
  long double head = uh * scale, tail = ul * scale;
  long double hh = (head + split32) - split32;
  long double R = log_rcp_table[j];
  long double r1 = hh * R - 1.0L;
  long double r2 = ((head - hh) + tail) * R;
  long double poly = log_poly(r1 + r2);
  long double hi_j = t.pairs[2 * j + t.head_at], lo_j = t.pairs[2 * j + t.rest_at];
  long double kl = static_cast<long double>(k + k_extra);
  return ((kl * ln2_64 + r1) + hi_j) + ((r2 + lo_j) + poly);
}

// v + sqrt(v^2 + one) for 0.5 <= v < 32 (one = +1 or -1, v^2 + one >= 1/2) as
// a head and a tail: v^2 on the head vh (2^-11 grid, exact square), the root
// corrected by one Newton step on an exact square of its leading part.
void sum_with_root(long double v, long double one, long double* uh, long double* ul) {
  long double vh = (v + k51) - k51;
  long double vl = v - vh;
  long double t = ((vl * (vh + v)) + one) + vh * vh;
  long double s0;
  long double targ = t;
  xprec_sqrtl(&s0, &targ);
  long double sh = split_hi(s0, k31), sl = s0 - sh;
  long double residual = ((t - sh * sh) - 2.0L * sh * sl) - sl * sl;
  long double correction = residual / (2.0L * s0);
  *uh = vh + s0;
  *ul = vl + correction;
}

}  // namespace

long double* xprec_atanhl(long double* res, long double* xp) {
  const long double x = *xp;
  LdParts bits = ld_parts(x);
  uint32_t e = bits.se & 0x7FFF;
  const long double g = (bits.se & 0x8000) ? -1.0L : 1.0L;
  if (e == 0x7FFF && bits.mant != 0x8000000000000000ull) {
    *res = x * 1.0L;
    return res;
  }
  long double a = x * g;
  if (a == 1.0L) {
    *res = g / rt(0.0L);
    return res;
  }
  if (e == 0x7FFF || a > 1.0L) {
    *res = default_nan();
    return res;
  }
  if (a >= 0.25L) {
    // u = (1 + a)/(1 - a) = uh + ul: uh the quotient cut to 16 bits, ul one
    // correction from the exact residual (1 + a) - uh (1 - a).
    long double n = 1.0L + a, nl = (1.0L - n) + a;
    long double d = 1.0L - a, dl = (1.0L - d) - a;
    long double q = 1.0L / d;
    long double uh = split_hi(n * q, k47);
    long double dh = split_hi(d, k31), dt = d - dh;
    long double residual = (((n - uh * dh) - uh * dt) + nl) - uh * dl;
    long double ul = residual * q;
    *xp = uh + ul;
    *res = g * (0.5L * log_kernel(uh, ul, 0, shared_pairs));
    return res;
  }
  if (e >= 16376) {
    long double xh = split_hi(x, k51), xl = x - xh;
    SplitSeries ser = split_series(x, xh, xl, atanh_h1, atanh_h2, atanh_long_odd, atanh_long_even);
    *res = split_series_value(x, xh, xl, ser);
    return res;
  }
  *res = e >= 16308 ? x + x * short_bracket(x, e, atanh_short) : tiny_argument(x, e, bits.mant, true);
  return res;
}

long double* xprec_asinhl(long double* res, long double* xp) {
  const long double x = *xp;
  LdParts bits = ld_parts(x);
  uint32_t e = bits.se & 0x7FFF;
  const long double g = (bits.se & 0x8000) ? -1.0L : 1.0L;
  if (e == 0x7FFF) {
    std::memcpy(res, xp, 10);
    return res;
  }
  long double a = x * g;
  if (a >= 0.5L) {
    *xp = a;
    long double uh, ul;
    if (a < 32.0L) {
      sum_with_root(a, 1.0L, &uh, &ul);
    } else if (a < 0x1p38L) {
      // a + sqrt(a^2 + 1) = 2a + 1/(a + sqrt(a^2 + 1)).
      long double b = 2.0L * a;
      long double inverse;
      if (a < 2048.0L) {
        long double t = a * a + 1.0L, root;
        xprec_sqrtl(&root, &t);
        inverse = 1.0L / (a + root);
      } else if (a < 0x1p18L) {
        inverse = 1.0L / (1.0L / b + b);
      } else {
        inverse = 1.0L / b;
      }
      uh = split_hi(b, k31);
      ul = (b - uh) + inverse;
    } else {
      // log(2a): the significand of a and k one above its exponent.
      long double m = ld_make(16383, bits.mant);
      *xp = m;
      *res = g * log_kernel(m, 0.0L, static_cast<int>(e) - 16382, asinh_pairs);
      return res;
    }
    *res = g * log_kernel(uh, ul, 0, asinh_pairs);
    return res;
  }
  if (e >= 16376) {
    long double xh = split_hi(x, k52), xl = x - xh;
    SplitSeries ser = split_series(x, xh, xl, asinh_h1, asinh_h2, asinh_long_odd, asinh_long_even);
    *res = split_series_value(x, xh, xl, ser);
    return res;
  }
  *res = e >= 16308 ? x + x * short_bracket(x, e, asinh_short) : tiny_argument(x, e, bits.mant, false);
  return res;
}

long double* xprec_acoshl(long double* res, long double* xp) {
  const long double x = *xp;
  uint32_t diff = ld_key(x) - 0x3FFF8000u;
  if (diff >= 0x40000000u) {
    LdParts bits = ld_parts(x);
    bool nan_or_pinf = (bits.se & 0x7FFF) == 0x7FFF && (bits.mant != 0x8000000000000000ull || !(bits.se & 0x8000));
    *res = nan_or_pinf ? x * 1.0L : default_nan();
    return res;
  }
  if (diff >= 0x2000u) {
    long double uh, ul;
    if (x < 32.0L) {
      sum_with_root(x, -1.0L, &uh, &ul);
    } else if (x < 0x1p34L) {
      // x + sqrt(x^2 - 1) = 2x - 1/(x + sqrt(x^2 - 1)).
      long double b = 2.0L * x;
      long double inverse;
      if (x < 2048.0L) {
        long double t = (x - 1.0L) * (x + 1.0L), root;
        xprec_sqrtl(&root, &t);
        inverse = 1.0L / (x + root);
      } else if (x < 0x1p18L) {
        inverse = 1.0L / (b - 1.0L / b);
      } else {
        inverse = 1.0L / b;
      }
      uh = split_hi(b, k31);
      ul = (b - uh) - inverse;
    } else {
      LdParts bits = ld_parts(x);
      *res = log_kernel(ld_make(16383, bits.mant), 0.0L, static_cast<int>(bits.se & 0x7FFF) - 16382, shared_pairs);
      return res;
    }
    *res = log_kernel(uh, ul, 0, shared_pairs);
    return res;
  }
  if (x == 1.0L) {
    *res = 0.0L;
    return res;
  }
  // acosh(1 + t) = sqrt(2t) (1 + P(t)).
  long double t = x - 1.0L;
  *xp = t;
  long double t2 = 2.0L * t;
  long double s0;
  long double targ = t2;
  xprec_sqrtl(&s0, &targ);
  long double s = s0 + (t2 - s0 * s0) / (2.0L * s0);
  long double p;
  if (diff >= 0x40u) {
    long double tt = t * t;
    p = ((acosh_h1 * t + acosh_h2 * tt) +
         (t * horner(acosh_long_odd, tt) + tt * horner(acosh_long_even, tt)));
  } else {
    p = t * (acosh_s1 + t * (acosh_s2 + t * (acosh_s3 + t * (acosh_s4 + t * (acosh_s5 + t * acosh_s6)))));
  }
  *res = s + s * p;
  return res;
}
