// Complex hyperbolic cosine, sine and tangent, and the circular functions
// through the rotation z -> (-y, x).
#include "vm/xprec/complex_common.h"

using namespace xprec_detail;

namespace {

inline double huge_d() { return rt_d(dbl_max) * rt_d(dbl_max); }  // +inf, raising overflow

// The pair returned is iz = -y + ix. The circular functions follow from cos z = cosh(iz), sin z =
// -i sinh(iz) and tan z = -i tanh(iz).
inline ComplexDouble rotate(const ComplexDouble* z) { return ComplexDouble{neg_unless_nan(z->im), z->re}; }

// sin y, cos y, sinh x and cosh x in extended precision: the parts of cosh
// and sinh of x + iy for finite nonzero parts and moderate x.
struct CircularHyperbolic {
  // s and c belong to the imaginary part, sh and ch to the real part. They stay in extended
  // precision so that each product is rounded to double only once, at the end.
  long double s, c, sh, ch;
};

inline CircularHyperbolic circular_hyperbolic(double x, double y) {
  CircularHyperbolic t;
  sincos_of(y, &t.s, &t.c);
  sinhcosh_of(x, &t.sh, &t.ch);
  return t;
}

// cosh (Sine false) or sinh (Sine true) of x + iy: one split into the
// classes of the two parts, each class with the formula of either function.
template <bool Sine>
ComplexDouble* cosh_or_sinh(ComplexDouble* res, const ComplexDouble* z) {
  // Both parts are read before anything is stored, so res may point at the same object as z.
  const double x = z->re, y = z->im;
  const bool xf = is_fin(x), yf = is_fin(y);
  double re, im;
  if (xf && x != 0 && yf && y != 0) {
    // The bound is |x| < 2^11 = 2048. There e^|x| is below 2^2955 and fits a long double, and any
    // overflow comes from the narrowing to double. From 2048 on, even the smallest nonzero |sin
    // y|, about 2^-1074, leaves a product far above the double range, so only the signs of the
    // infinities remain to be found.
    if (dbl_exp(x) < 1034) {
      const CircularHyperbolic t = circular_hyperbolic(x, y);
      if constexpr (Sine) {
        re = static_cast<double>(t.sh * t.c);
        im = static_cast<double>(t.ch * t.s);
      } else {
        re = static_cast<double>(t.c * t.ch);
        im = static_cast<double>(t.s * t.sh);
      }
    } else {
      // Multiplying by h gives infinities with the signs of the true products. For cosh at x =
      // -3000, y = 1, cos y > 0 gives re = +inf, while hx = -inf and sin y > 0 give im = -inf.
      double h = huge_d();
      if constexpr (Sine) {
        re = static_cast<double>((cos_of(y) * static_cast<long double>(h)) * static_cast<long double>(x));
        im = dbl_is_subnormal(y) ? h * y : static_cast<double>(sin_of(y) * static_cast<long double>(h));
      } else {
        double hx = h * x;
        re = static_cast<double>(cos_of(y) * static_cast<long double>(h));
        im = dbl_is_subnormal(y) ? hx * y : static_cast<double>(sin_of(y) * static_cast<long double>(hx));
      }
    }
  } else if (y == 0) {
    if constexpr (Sine) {
      re = static_cast<double>(call1(xprec_sinhl, x));
      im = y;
    } else {
      re = static_cast<double>(call1(xprec_coshl, x));
      // The zero carries the sign of sinh(x) sin(y): x = -2 with y = +0 gives -0.
      im = is_nan(x) ? y : (dbl_sign(x) ? dbl_flip_sign(y) : y);
    }
  } else if (x == 0 && yf) {
    if constexpr (Sine) {
      re = static_cast<double>(cos_of(y) * static_cast<long double>(x));
      // For a subnormal y, sin y rounds to y, so y itself serves here and in the cosh branch.
      im = dbl_is_subnormal(y) ? y : static_cast<double>(sin_of(y));
    } else {
      re = static_cast<double>(cos_of(y));
      im = dbl_is_subnormal(y) ? x * y : static_cast<double>(sin_of(y) * static_cast<long double>(x));
    }
    signal_inexact_d();
  } else if (is_inf(x) && yf) {
    // y is finite and nonzero here. Below 1 in magnitude cos y is positive and sin y has the sign
    // of y, so y can stand for the sine when it multiplies an infinity.
    if (dbl_exp(y) < 1023) {
      if constexpr (Sine) {
        re = x;
        im = (x * x) * y;
      } else {
        re = x * x;
        im = x * y;
      }
    } else {
      long double s, c;
      // From |y| = 1 on the quadrant matters. For cosh at x = +inf, y = 2, the cosine is negative
      // and the sine positive, giving -inf + i inf.
      sincos_of(y, &s, &c);
      if constexpr (Sine) {
        re = static_cast<double>(c * static_cast<long double>(x));
        im = static_cast<double>(s * static_cast<long double>(x * x));
      } else {
        re = static_cast<double>(c * static_cast<long double>(x * x));
        im = static_cast<double>(s * static_cast<long double>(x));
      }
    }
  } else if (is_nan(x) && yf) {
    re = im = x * x;
  } else if constexpr (Sine) {
    // Only an infinite or NaN y reaches this branch and the next, since the tests above cover
    // every x with a finite y.
    im = static_cast<double>(sin_of(y));
    re = (x == 0 || !xf) ? static_cast<double>(call1(xprec_sinhl, x))
                         : static_cast<double>(static_cast<long double>(x) * sin_of(y));
  } else {
    // An infinite x keeps an infinite real part whatever y is; for finite x the real part comes
    // from the cosine of the non-finite y.
    re = static_cast<double>((is_inf(x) || is_nan(x)) ? call1(xprec_coshl, x) : cos_of(y));
    if (x != 0)
      im = static_cast<double>(sin_of(y));
    else if (is_nan(y))
      im = dbl_flip_sign(x);
    else
      im = dbl_sign(x) == dbl_sign(y) ? 0.0 : -0.0;
  }
  if constexpr (Sine) {
    underflow_if_subnormal(re, im);
  } else {
    // Only the imaginary part of cosh can be tiny: cosh x is at least 1 and no double lies close
    // enough to a zero of the cosine to make cos y subnormal. For sinh either part can underflow.
    underflow_if_subnormal(im);
  }
  return store(res, re, im);
}

}  // namespace

// Each entry is its whole instantiation, with every call in it inlined, as
// the two functions written apart were compiled.
[[gnu::flatten]] ComplexDouble* xprec_ccosh(ComplexDouble* res, const ComplexDouble* z) {
  return cosh_or_sinh<false>(res, z);
}

[[gnu::flatten]] ComplexDouble* xprec_csinh(ComplexDouble* res, const ComplexDouble* z) {
  return cosh_or_sinh<true>(res, z);
}

ComplexDouble* xprec_ctanh(ComplexDouble* res, const ComplexDouble* z) {
  const double x = z->re, y = z->im;
  const bool xf = is_fin(x), yf = is_fin(y);
  const double sign_pair[2] = {1.0, -1.0};
  double re, im;
  if (xf && x != 0 && yf) {
    // Here |x| < 2^9 = 512, so sinh^2 x stays well inside the long double range. The formula is
    // (sinh x cosh x + i sin y cos y) / (sinh^2 x + cos^2 y), whose denominator is positive
    // because x is not zero.
    if (dbl_exp(x) < 1032) {
      long double sh, ch, s, c;
      sinhcosh_of(x, &sh, &ch);
      sincos_of(y, &s, &c);
      long double d = sh * sh + c * c;
      re = static_cast<double>((sh * ch) / d);
      im = static_cast<double>((s * c) / d);
    } else {
      // For |x| >= 512 the real part differs from 1 by far less than a double can show.
      // Subtracting the tiny constant leaves +1 or -1 under rounding to nearest and raises
      // inexact.
      re = rt_d(sign_pair[dbl_sign(x)]) - rt_d(min_normal_d);
      if (y == 0) {
        im = y;
      } else if (dbl_is_subnormal(y)) {
        keep_d(rt_d(y) + rt_d(y));
        im = copy_sign(0.0, y);
        signal_underflow_d();
      } else {
        // The imaginary part is below 4 e^-1024, under the smallest subnormal, so only the sign of
        // sin y cos y survives: y = 2 gives -0.
        long double s, c;
        sincos_of(y, &s, &c);
        double p = static_cast<double>(s * c);
        im = dbl_sign(p) ? -0.0 : 0.0;
        signal_underflow_d();
      }
    }
  } else if (x == 0) {
    // On the imaginary axis tanh(iy) = i tan y, and the real zero keeps its sign for finite y.
    if (y == 0) {
      re = x;
      im = y;
    } else if (yf) {
      re = x;
      im = static_cast<double>(call1(xprec_tanl, y));
    } else if (is_inf(y)) {
      re = im = static_cast<double>(call1(xprec_tanl, y));
    } else {
      re = im = y * y;
    }
  } else if (xf) {
    if (is_inf(y))
      re = im = static_cast<double>(call1(xprec_tanl, y));
    else
      re = im = y * y;
  } else if (is_inf(x)) {
    re = sign_pair[dbl_sign(x)];
    if (is_nan(y)) {
      keep_d(y * y);
      im = 0.0;
    } else if (y == 0 || dbl_is_subnormal(y) || is_inf(y) || dbl_exp(y) < 1023) {
      if (dbl_is_subnormal(y)) keep_d(rt_d(y) + rt_d(y));
      im = copy_sign(0.0, y);
    } else {
      long double s, c;
      sincos_of(y, &s, &c);
      im = copy_sign(0.0, static_cast<double>(s * c));
    }
  } else {
    re = x * x;
    im = y == 0 ? y : (is_nan(y) ? y * y : x * x);
  }
  underflow_if_subnormal(re, im);
  return store(res, re, im);
}

ComplexDouble* xprec_ccos(ComplexDouble* res, const ComplexDouble* z) {
  ComplexDouble w = rotate(z);
  return xprec_ccosh(res, &w);
}

ComplexDouble* xprec_csin(ComplexDouble* res, const ComplexDouble* z) {
  ComplexDouble w = rotate(z), r;
  xprec_csinh(&r, &w);
  // Multiplying sinh(iz) by -i swaps the parts and negates the old real one. For z = 1 + 0i, w is
  // (-0, 1), r is (-0, 0.8415) and the result is 0.8415 + 0i.
  return store(res, r.im, neg_unless_nan(r.re));
}

ComplexDouble* xprec_ctan(ComplexDouble* res, const ComplexDouble* z) {
  ComplexDouble w = rotate(z), r;
  xprec_ctanh(&r, &w);
  return store(res, r.im, neg_unless_nan(r.re));
}
