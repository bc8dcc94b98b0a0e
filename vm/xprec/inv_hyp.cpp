// Long-double inverse hyperbolic tangent, sine and cosine.
#include "vm/xprec/exp_log_common.h"
#include "vm/xprec/inv_common.h"
#include "vm/xprec/ld_bits.h"
#include "vm/xprec/xprec.h"
#include "vm/xprec/xprec_tables.h"

using namespace xprec_detail;

namespace {

// log(1 + r) = r + r^2 (l2 + l3 r + ... + l7 r^5), |r| <= 2^-8.
constexpr long double l2 = -0.50000000000000000352L, l3 = 0.33333333333333334199L,
                      l4 = -0.24999999999633972368L, l5 = 0.19999999999446893996L,
                      l6 = -0.16666787667321957983L, l7 = 0.14285848730630113700L;
constexpr long double dekker32 = 4294967297.0L;  // 2^32 + 1

// Exact product a b = p + e (Dekker, 32-bit halves).
inline void two_prod(long double a, long double b, long double& p, long double& e) {
  p = a * b;
  long double ca = dekker32 * a, ah = ca - (ca - a), al = a - ah;
  long double cb = dekker32 * b, bh = cb - (cb - b), bl = b - bh;
  e = ((ah * bh - p) + ah * bl + al * bh) + al * bl;
}
// Exact sum a + b = s + e.
inline void two_sum(long double a, long double b, long double& s, long double& e) {
  s = a + b;
  long double bb = s - a;
  e = (a - (s - bb)) + (b - bb);
}

// log(uh + ul) for uh positive and normal, |ul| well below uh: the table of
// reciprocals R_j and -ln R_j (head and tail at table[hi_at], table[lo_at]).
long double log_two_part(long double uh, long double ul, const double* table, int hi_at, int lo_at,
                         int k_extra = 0) {
  LdParts p = ld_parts(uh);
  int k0 = static_cast<int>(p.se & 0x7FFF) - 16383;
  int k = k0 + k_extra;
  long double mh = ld_make(16383, p.mant);
  long double ml = (ul * ld_pow2(-(k0 / 2))) * ld_pow2(-(k0 - k0 / 2));
  uint32_t j = static_cast<uint32_t>(p.mant >> 55) & 0xFF;
  long double r = log_rcp_table[j];
  long double mhh = (mh + split32) - split32;
  long double head = mhh * r - 1.0L;  // exact
  long double low = ((mh - mhh) + ml) * r;
  long double u = head + low;
  long double s = u * u;
  long double poly = s * (l2 + s * (l4 + s * l6) + u * (l3 + s * (l5 + s * l7)));
  long double kl = static_cast<long double>(k);
  long double ln2_hi = split_hi(ln2_64, k31);
  long double ln2_lo = ln2_64 - ln2_hi;
  long double lead = (kl * ln2_hi + static_cast<long double>(table[2 * j + hi_at])) + head;
  return lead + (((low + static_cast<long double>(table[2 * j + lo_at])) + kl * ln2_lo) + poly);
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
    // u = (1 + a)/(1 - a) as uh + ul.
    long double n, nl, d, dl;
    two_sum(1.0L, a, n, nl);
    two_sum(1.0L, -a, d, dl);
    long double uh = n / d;
    long double p, pe;
    two_prod(uh, d, p, pe);
    long double ul = ((((n - p) - pe) + nl) - uh * dl) / d;
    *xp = uh + ul;
    *res = g * (0.5L * log_two_part(uh, ul, log_table, 0, 1));
    return res;
  }
  long double s = x * x;
  if (e >= 16376) {
    *res = x + x * series(atanh_long, s);
    return res;
  }
  if (e >= 16371) {
    long double w = s * s;
    *res = x + x * (s * (0.33333333333333333321L + 0.14285714211437042501L * w) +
                    w * (0.20000000000001623611L + 0.11112499748593380092L * w));
    return res;
  }
  if (e >= 16365) {
    *res = x + x * (s * (0.33333333333333304692L + 0.20000001278489766703L * s));
    return res;
  }
  if (e >= 16308) {
    *res = x + x * (s * 0.33333333333624655856L);
    return res;
  }
  if (e == 0) {
    if (bits.mant != 0) signal_underflow_ld();
    *res = x;
    return res;
  }
  *res = (two75 * x + x) * two_m75;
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
    if (a < 0x1p32L) {
      // sqrt(a^2 + 1) with one correction step, then a + that in two parts.
      long double p, pe, t, te;
      two_prod(a, a, p, pe);
      two_sum(p, 1.0L, t, te);
      te += pe;
      long double s0;
      long double targ = t;
      xprec_sqrtl(&s0, &targ);
      long double q, qe;
      two_prod(s0, s0, q, qe);
      long double ds = (((t - q) - qe) + te) / (2.0L * s0);
      two_sum(s0, a, uh, ul);
      ul += ds;
    } else if (a < 0x1p38L) {
      uh = 2.0L * a;
      ul = 0.5L / a;
    } else {
      // log(2a) = log(a) + ln 2.
      *res = g * log_two_part(a, 0.0L, asinh_log_table, 1, 0, 1);
      return res;
    }
    *res = g * log_two_part(uh, ul, asinh_log_table, 1, 0);
    return res;
  }
  long double s = x * x;
  if (e >= 16376) {
    *res = x + x * series(asinh_long, s);
    return res;
  }
  if (e >= 16371) {
    long double w = s * s;
    *res = x + x * (s * (-0.16666666666666666655L + -0.04464285687737782628L * w) +
                    w * (0.07499999999999183578L + 0.03037796212002631361L * w));
    return res;
  }
  if (e >= 16365) {
    *res = x + x * (s * (-0.16666666666666652541L + 0.07499999534338737072L * s));
    return res;
  }
  if (e >= 16308) {
    *res = x + x * (s * -0.16666666666535699430L);
    return res;
  }
  if (e == 0) {
    if (bits.mant != 0) signal_underflow_ld();
    *res = x;
    return res;
  }
  *res = (two75 * x - x) * two_m75;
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
    if (x < 0x1p32L) {
      long double p, pe, t, te;
      two_prod(x, x, p, pe);
      two_sum(p, -1.0L, t, te);
      te += pe;
      long double s0;
      long double targ = t;
      xprec_sqrtl(&s0, &targ);
      long double q, qe;
      two_prod(s0, s0, q, qe);
      long double ds = (((t - q) - qe) + te) / (2.0L * s0);
      two_sum(x, s0, uh, ul);
      ul += ds;
    } else if (x < 0x1p34L) {
      uh = 2.0L * x;
      ul = -0.5L / x;
    } else {
      *res = log_two_part(x, 0.0L, log_table, 0, 1, 1);
      return res;
    }
    *res = log_two_part(uh, ul, log_table, 0, 1);
    return res;
  }
  if (x == 1.0L) {
    *res = 0.0L;
    return res;
  }
  long double t = x - 1.0L;
  *xp = t;
  long double t2 = 2.0L * t;
  long double s0;
  long double targ = t2;
  xprec_sqrtl(&s0, &targ);
  long double q, qe;
  two_prod(s0, s0, q, qe);
  long double s = s0 + ((t2 - q) - qe) / (2.0L * s0);
  long double p;
  if (diff >= 0x40u) {
    p = series(acosh_long, t);
  } else {
    p = t * (-0.08333333333333333334L +
             t * (0.01874999999999999670L +
                  t * (-0.00558035714285152428L +
                       t * (0.00189887152233179397L + t * (-6.9912694986847969e-4L + t * 2.7024377460798481e-4L)))));
  }
  *res = s + s * p;
  return res;
}
