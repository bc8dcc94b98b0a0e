// Long-double tangent: short odd polynomials below 2^-10; above, a reduction
// modulo pi/4, then tan r or -cot r either by a polynomial (|r| < pi/64) or by
// the addition formula around the nearest multiple of pi/64 from tables.
#include "vm/xprec/hyp_tan_coefficients.h"
#include "vm/xprec/ld_bits.h"
#include "vm/xprec/trig_reduce.h"
#include "vm/xprec/xprec.h"
#include "vm/xprec/xprec_tables.h"

using namespace xprec_detail;
using namespace tan_coefficients;

namespace {

constexpr long double sixty_four_over_pi = 20.37183271576260297844319L;
// pi/64 in two parts. pi64a has 31 significant bits, so its product with a table index of up to 16
// is exact.
constexpr long double pi64a = 1686629713.0L * 0x1p-35L;
constexpr long double pi64b = 1.899093908283185e-12;
constexpr long double split48 = 0x1.8p48L;

}  // namespace

// For finite |x| from pi/64 up, *xp is overwritten with intermediate values, so the caller's
// argument is not preserved.
long double* xprec_tanl(long double* res, long double* xp) {
  const long double x = *xp;
  LdParts bits = ld_parts(x);
  uint32_t e = bits.se & 0x7FFF;
  if (e < 16373) {
    if (e == 0) {
      if (bits.mant == 0) {
        *res = x;
        return res;
      }
      signal_underflow_ld();
      *res = (x + two75 * x) * two_m75;
      return res;
    }
    // The sum gives x (1 + 2^-75): the nudge is away from zero because |tan x| > |x|, where the
    // sine's goes towards it.
    if (e < 16308) {
      *res = (x + two75 * x) * two_m75;
      return res;
    }
    long double s = x * x;
    if (e < 16364) {
      *res = x + ((t3a * s) * x);
    } else if (e < 16371) {
      *res = x + (((t5b * s + t3b) * s) * x);
    } else {
      long double w = s * s;
      *res = x + ((((t9c * w + t5c) * w) + (t7c * w + t3c) * s) * x);
    }
    return res;
  }
  if (e == 0x7FFF) {
    *res = bits.mant == 0x8000000000000000ull ? default_nan() : x * 1.0L;
    return res;
  }
  const bool negative = (bits.se & 0x8000) != 0;
  const long double sigma = negative ? -1.0L : 1.0L;
  const long double ax = x * sigma;
  uint32_t m;
  long double hi, lo, r;
  if (ax < 0x1p30L) {
    MediumReduced red = reduce_medium(ax, 0.0L, 0.0L);
    if (!red.reduced) {
      // n = 0 gives m = 1, the plain tangent branch. x itself is split, so hi and lo already carry
      // its sign.
      m = 1;
      long double t = split48 * x;
      hi = (x + t) - t;
      lo = x - hi;
      r = x;
    } else {
      // Tangent is odd, so the sign goes onto the reduced argument and the steps after this need
      // no sigma.
      hi = red.v * sigma;
      lo = red.low * sigma;
      r = lo + hi;
      m = red.n + 1;
      *xp = r;
    }
  } else {
    long double tmp = ax;
    double out[2];
    uint32_t n = static_cast<uint32_t>(xprec_reduce_pio4l(&tmp, 0, out));
    m = n + 1;
    long double o0 = out[0];
    long double t = split48 * o0;
    long double h = (o0 + t) - t;
    hi = h * sigma;
    lo = sigma * ((o0 - h) + static_cast<long double>(out[1]));
    r = lo + hi;
    *xp = r;
  }
  // The period is pi, so only the parity of the quadrant matters: an odd one gives tan(r + pi/2) =
  // -cot r. For x = 2, m = 3 and r is about 0.429, giving about -2.185.
  const bool cotangent = (m & 2) != 0;
  long double y = r * sixty_four_over_pi;
  LdParts yb = ld_parts(y);
  int ey = static_cast<int>(yb.se & 0x7FFF) - 16383;
  if (ey < 0) {
    if (cotangent) {
      long double q = -1.0L / r;
      long double z = (hi + r) * lo + hi * hi;
      long double w = z * z;
      long double a = (w * (K9 * w + K5) + K1) * r;
      long double b = (z * (((K11 * w + K7) * w) + K3)) * r;
      // eps = q (hi + lo) + 1 is the residual of the rounded reciprocal, and q + q eps corrects
      // it.
      long double eps = q * hi + (lo * q + 1.0L);
      *res = ((a + b) + q * eps) + q;
    } else {
      long double s = r * r;
      long double w = s * s;
      long double p = s * (((T11 * w + T7) * w) + T3) + w * (((T13 * w + T9) * w) + T5);
      long double u = hi * p;
      long double v = hi + u;
      *res = ((lo + p * lo) + (u + (hi - v))) + v;
    }
    return res;
  }
  // The shift truncates, so the remainder has the sign of r. For r = -0.2, y is about -4.07, j =
  // 4, jj = -4 and index = 24. j is at least 1 here, because smaller |y| took the polynomial
  // branch.
  int j = static_cast<int>(yb.mant >> (63 - ey));
  int jj = ld_sign(r) ? -j : j;
  const int index = 2 * (jj + 16);
  const long double tc_hi = tancot_pi64[index], tc_lo = tancot_pi64[index + 1];
  const long double nc_hi = negcot_pi64[index], nc_lo = negcot_pi64[index + 1];
  const long double tn_hi = tan_pi64[index], tn_lo = tan_pi64[index + 1];
  const long double jl = static_cast<long double>(jj);
  long double d1 = hi - jl * pi64a;
  long double d2 = lo - jl * pi64b;
  long double u = d2 + d1;
  // With a = jj pi/64, d the remainder and T = tan a, this computes -cot(a + d) = -cot a + (T +
  // 1/T) tan d / (T + tan d). mm is the product in the numerator and g the reciprocal of the
  // denominator.
  if (cotangent) {
    *xp = u;
    long double z = (d1 + u) * d2 + d1 * d1;
    long double w = z * z;
    long double p = w * (((T13 * w + T9) * w) + T5) + z * (((T11 * w + T7) * w) + T3);
    long double tl = d2 + p * u;
    long double ml = tc_hi * tl + (d1 + tl) * tc_lo;
    long double mh = tc_hi * d1;
    long double ms = ml + mh;
    long double mm = ((mh - ms) + ml) + ms;
    long double dd1 = tl + tn_lo;
    long double dd2 = d1 + tn_hi;
    long double g = 1.0L / (dd1 + dd2);
    long double eps = dd2 * g + (dd1 * g - 1.0L);
    // eps is the denominator times g, minus 1, so this removes the first-order error of the
    // division.
    long double g2 = g - eps * g;
    *res = (nc_lo + nc_hi) + g2 * mm;
  } else {
    long double s = u * u;
    long double w = s * s;
    long double p = w * (((T13 * w + T9) * w) + T5) + s * (((T11 * w + T7) * w) + T3);
    long double e2 = d2 + d2 * p;
    long double e1 = p * d1 + d1;
    long double t = e1 + e2;
    // tan d is rounded to a head of at most 16 bits, and tl keeps the rest. The result is T + (T +
    // 1/T) tan d / (1/T - tan d), with g = -1/(tan d - 1/T).
    long double th = (t + split48 * t) - split48 * t;
    long double tl = (e1 - th) + e2;
    long double tt = tl + th;
    *xp = tt;
    long double ml = tc_hi * tl + tt * tc_lo;
    long double mh = tc_hi * th;
    long double mm = mh + ml;
    long double dd1 = tl + nc_lo;
    long double dd2 = th + nc_hi;
    long double g = -1.0L / (dd1 + dd2);
    long double delta = ((dd2 * g) + (dd1 * g + 1.0L)) * g;
    *res = (((delta * mm) + g * ml) + tn_lo) + (g * mh + tn_hi);
  }
  return res;
}
