// Complex arc cosine, inverse hyperbolic cosine, sine and tangent, and the
// arc sine and arc tangent through the rotation z -> (-y, x).
#include "vm/xprec/complex_common.h"
#include "vm/xprec/xprec_tables.h"

using namespace xprec_detail;

namespace {

constexpr double pio2_d = 1.5707963267948966;
constexpr double pio4_d = 0.7853981633974483;
constexpr double pi_d = 3.141592653589793;
constexpr double three_pio4_d = 2.356194490192345;
constexpr long double across = 1.5L;

// Both values are for the first quadrant: the angle lies in [0, pi/2] and the logarithm is not
// negative. Callers must restore signs and reflect the angle themselves.
struct CoreParts {
  long double angle;
  long double logarithm;
};

// The arcsine/arccosine core for u, v >= 0 finite, not both zero: an angle
// part by the well-conditioned formula of each region and a logarithm part
// log(A + sqrt(A^2 - 1)) formed without cancellation for A near 1.
CoreParts core(long double u, long double v, long double bcross, bool asin_type, bool strict) {
  long double up1 = u + 1.0L, um1 = u - 1.0L;
  // r and s are the distances from u + iv to -1 and +1, a is half their sum, and u/a is the sine
  // or cosine of the angle. For u = v = 1, r = 2.2361, s = 1 and a = 1.6180, so u/a = 0.6180, the
  // arccosine is 0.9046 and the logarithm 1.0613.
  long double r = sqrt_of(up1 * up1 + v * v);
  long double s = sqrt_of(um1 * um1 + v * v);
  long double a = 0.5L * (r + s);
  long double sd = s - um1;
  if (sd == 0.0L) sd = v;
  CoreParts out;
  // Near u/a = 1 arcsine and arccosine magnify rounding errors, so the arctangent takes over
  // there. bcross is the crossover ratio and strict decides which side a tie falls on.
  bool use_atan = strict ? (u > bcross * a) : (u >= bcross * a);
  if (use_atan) {
    long double c;
    // c is sqrt(a^2 - u^2) with a - u rewritten as a sum of positive terms. The term s - (u - 1)
    // would cancel for u > 1, so there it becomes v^2 / (s + (u - 1)) and v is taken out of the
    // root.
    if (u > 1.0L) {
      long double apu = a + u;
      c = v * sqrt_of(0.5L * (apu / (r + up1) + apu / (s + um1)));
    } else {
      c = sqrt_of((sd + v * v / (r + up1)) * (0.5L * (a + u)));
    }
    out.angle = asin_type ? atan2_of(u, c) : atan2_of(c, u);
  } else {
    out.angle = call1(asin_type ? xprec_asinl : xprec_acosl, u / a);
  }
  if (a > across || a != a) {
    out.logarithm = call1(xprec_logl, a + sqrt_of(a * a - 1.0L));
  } else {
    // am1 is a - 1 built from positive terms instead of by subtraction. t equals s + (u - 1),
    // which cancels for u < 1 and is then replaced by v^2 / sd. The square root below is sqrt(a^2
    // - 1).
    long double t = u >= 1.0L ? um1 + s : v * v / sd;
    long double am1 = 0.5L * (v * v / (up1 + r) + t);
    out.logarithm = call1(xprec_log1pl, am1 + sqrt_of(am1 * (a + 1.0L)));
  }
  return out;
}

// When both parts are NaN, the one from x is propagated.
inline double nan_of(double x, double y) { return is_nan(x) ? x * x : y * y; }

}  // namespace

ComplexDouble* xprec_casinh(ComplexDouble* res, const ComplexDouble* z) {
  const double x = z->re, y = z->im;
  double re, im;
  if (is_nan(x) || is_nan(y)) {
    if (is_inf(x)) {
      re = x;
      im = y * y;
    } else if (is_inf(y)) {
      re = y * y;
      im = x * x;
    } else if (is_nan(x) && y == 0) {
      re = x * x;
      im = y;
    } else {
      re = im = nan_of(x, y);
    }
  } else if (is_inf(x) || is_inf(y)) {
    if (is_inf(x) && is_inf(y)) {
      re = x;
      im = copy_sign(inexact_const(pio4_d), y);
    } else if (is_inf(x)) {
      re = x;
      im = copy_sign(0.0, y);
    } else {
      // y * y is +inf, which then takes the sign of x.
      re = copy_sign(y * y, x);
      im = copy_sign(inexact_const(pio2_d), y);
    }
  } else if (y == 0) {
    re = static_cast<double>(call1(xprec_asinhl, x));
    im = y;
  } else if (x == 0) {
    // Along the imaginary axis |y| = 1 starts the branch cut. Below it the real part is the zero x
    // itself; from it on, the sign of that zero picks the side of the cut. x = -0, y = 2 gives
    // -1.3170 + i pi/2.
    long double ay = xprec_fabs(y);
    if (ay < 1.0L) {
      re = x;
      im = static_cast<double>(call1(xprec_asinl, y));
    } else {
      re = copy_sign(static_cast<double>(call1(xprec_acoshl, ay)), x);
      im = copy_sign(inexact_const(pio2_d), y);
    }
  } else {
    // The arguments are swapped because the imaginary part of asinh z is an arcsine-type angle in
    // y. Neither part is zero here, so plain comparisons with 0 are enough to restore the signs.
    CoreParts p = core(xprec_fabs(y), xprec_fabs(x), 0.9L, true, true);
    re = static_cast<double>(x < 0 ? -p.logarithm : p.logarithm);
    im = static_cast<double>(y < 0 ? -p.angle : p.angle);
  }
  return store(res, re, im);
}

ComplexDouble* xprec_cacos(ComplexDouble* res, const ComplexDouble* z) {
  const double x = z->re, y = z->im;
  double re, im;
  if (is_nan(x) || is_nan(y)) {
    if (is_inf(x)) {
      re = y * y;
      im = x * x;  // +inf
    } else if (is_inf(y)) {
      re = x * x;
      im = dbl_flip_sign(y);
    } else if (x == 0) {
      re = inexact_const(pio2_d);
      im = y * y;
    } else {
      re = im = nan_of(x, y);
    }
  } else if (is_inf(x) || is_inf(y)) {
    // mag is +inf, and the imaginary part of the arc cosine gets the opposite sign to y.
    double mag = is_inf(y) ? y * y : x * x;
    im = dbl_sign(y) ? mag : -mag;
    if (is_inf(x) && is_inf(y))
      re = inexact_const(x > 0 ? pio4_d : three_pio4_d);
    else if (is_inf(x))
      re = x > 0 ? 0.0 : inexact_const(pi_d);
    else
      re = inexact_const(pio2_d);
  } else if (x == 0) {
    re = inexact_const(pio2_d);
    im = static_cast<double>(-call1(xprec_asinhl, y));
  } else if (y == 0) {
    long double ax = xprec_fabs(x);
    // The imaginary part has the opposite sign to y even when y is a zero, so the sign of that
    // zero selects the side of the cut for |x| > 1: 2 + 0i gives 0 - 1.3170i.
    double zero_flip = dbl_flip_sign(y);
    if (ax < 1.0L) {
      re = static_cast<double>(call1(xprec_acosl, x));
      im = zero_flip;
    } else {
      re = x > 0 ? 0.0 : inexact_const(pi_d);
      im = copy_sign(static_cast<double>(call1(xprec_acoshl, ax)), zero_flip);
    }
  } else {
    CoreParts p = core(xprec_fabs(x), xprec_fabs(y), 0.6417L, false, false);
    // For negative x the angle is reflected through acos(-t) = pi - acos(t), subtracting in long
    // double before the single rounding to double.
    re = static_cast<double>(x < 0 ? pi_ld - p.angle : p.angle);
    im = static_cast<double>(y > 0 ? -p.logarithm : p.logarithm);
  }
  return store(res, re, im);
}

ComplexDouble* xprec_cacosh(ComplexDouble* res, const ComplexDouble* z) {
  const double x = z->re, y = z->im;
  double re, im;
  if (is_nan(x) || is_nan(y)) {
    if (is_inf(x)) {
      re = x * x;
      im = y * y;
    } else if (is_inf(y)) {
      re = y * y;
      im = x * x;
    } else {
      re = im = nan_of(x, y);
    }
  } else if (is_inf(x) || is_inf(y)) {
    re = is_inf(x) ? x * x : y * y;
    double angle;
    if (is_inf(x) && is_inf(y))
      angle = inexact_const(x > 0 ? pio4_d : three_pio4_d);
    else if (is_inf(x))
      angle = x > 0 ? 0.0 : inexact_const(pi_d);
    else
      angle = inexact_const(pio2_d);
    // The angle was chosen from x alone in [0, pi]; y, even a signed zero, supplies its sign.
    im = copy_sign(angle, y);
  } else if (y == 0) {
    long double ax = xprec_fabs(x);
    if (ax < 1.0L) {
      re = 0.0;
      im = copy_sign(static_cast<double>(call1(xprec_acosl, x)), y);
    } else {
      re = static_cast<double>(call1(xprec_acoshl, ax));
      im = copy_sign(x > 0 ? 0.0 : inexact_const(pi_d), y);
    }
  } else if (x == 0) {
    re = static_cast<double>(call1(xprec_asinhl, xprec_fabs(y)));
    im = static_cast<double>(atan2_of(y, x));
  } else {
    // This is the same core call as in the arc cosine, with the parts exchanged: the logarithm
    // becomes the real part, never negative, and the angle takes the sign of y. 1 + i gives 1.0613
    // + 0.9046i.
    CoreParts p = core(xprec_fabs(x), xprec_fabs(y), 0.6417L, false, false);
    re = static_cast<double>(p.logarithm);
    im = copy_sign(static_cast<double>(x < 0 ? pi_ld - p.angle : p.angle), y);
  }
  return store(res, re, im);
}

ComplexDouble* xprec_catanh(ComplexDouble* res, const ComplexDouble* z) {
  const double x = z->re, y = z->im;
  double re, im = 0.0;
  if (is_nan(x) || is_nan(y)) {
    if (is_inf(y)) {
      re = 0.0;
      im = copy_sign(inexact_const(pio2_d), y);
    } else if (is_inf(x) || x == 0) {
      re = copy_sign(0.0, x);
      im = y * y;
    } else {
      re = im = nan_of(x, y);
    }
  } else if (is_inf(x) || is_inf(y)) {
    re = copy_sign(0.0, x);
    im = copy_sign(inexact_const(pio2_d), y);
  } else if (x == 0) {
    re = x;
    im = static_cast<double>(call1(xprec_atanl, y));
  } else {
    const long double lx = x, ly = y;
    const long double y2 = ly * ly;
    if (y != 0) {
      // The imaginary part is half the argument of (1 - x^2 - y^2) + 2iy. Near the unit circle d
      // cancels, so the arguments of 1 + z and 1 - z are subtracted instead. At 0.6 + 0.8i they
      // are 0.4636 and -1.1071, giving 0.7854.
      long double d = (1.0L - lx * lx) - y2;
      if (std::fabs(d) >= 0.03L) {
        im = static_cast<double>(0.5L * atan2_of(2.0L * ly, d));
      } else {
        im = static_cast<double>(0.5L * (atan2_of(ly, 1.0L + lx) - atan2_of(-ly, 1.0L - lx)));
      }
    }
    if (y == 0 && xprec_fabs(x) <= 1.0) {
      re = static_cast<double>(call1(xprec_atanhl, lx));
      im = y;
    } else {
      long double p = (1.0L + lx) * (1.0L + lx) + y2;
      long double q = (lx - 1.0L) * (lx - 1.0L) + y2;
      // p and q are |1 + z|^2 and |1 - z|^2, and q is positive since z = 1 was handled above. When
      // p/q is near 1 its logarithm loses digits, so the equal form atanh(2x / (1 + x^2 + y^2)) /
      // 2 is used. x = 0.001, y = 1 has p - q = 0.004 against a limit of about 0.06.
      if (std::fabs(p - q) <= static_cast<long double>(0.03) * q)
        re = static_cast<double>(0.5L * call1(xprec_atanhl, 2.0L * lx / ((y2 + 1.0L) + lx * lx)));
      else
        re = static_cast<double>(0.25L * call1(xprec_logl, p / q));
      // Real arguments beyond 1 in magnitude lie on the cut, and the sign of the zero y selects
      // the side.
      if (y == 0) im = copy_sign(inexact_const(pio2_d), y);
    }
  }
  return store(res, re, im);
}

ComplexDouble* xprec_casin(ComplexDouble* res, const ComplexDouble* z) {
  ComplexDouble w{neg_unless_nan(z->im), z->re}, r;
  xprec_casinh(&r, &w);
  // asin z = -i asinh(iz), so the parts swap and the old real part is negated.
  return store(res, r.im, neg_unless_nan(r.re));
}

ComplexDouble* xprec_catan(ComplexDouble* res, const ComplexDouble* z) {
  ComplexDouble w{neg_unless_nan(z->im), z->re}, r;
  xprec_catanh(&r, &w);
  return store(res, r.im, neg_unless_nan(r.re));
}
