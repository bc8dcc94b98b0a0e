// Complex exponential, logarithms, power and square root.
#include "vm/xprec/complex_common.h"
#include "vm/xprec/xprec_tables.h"

using namespace xprec_detail;

namespace {

constexpr long double near_one = 0.03;  // the double 0.03, widened
constexpr long double split33 = 8589934593.0L;  // 2^33 + 1

// log |z|^2 with |z|^2 - 1 formed without cancellation near the unit circle.
long double log_abs2(double x, double y) {
  long double a = xprec_fabs(x), b = xprec_fabs(y);
  long double big = a > b ? a : b;
  long double small = b > a ? a : b;
  long double p = big * big, q = small * small, s = p + q;
  long double diff = s - 1.0L, d;
  xprec_fabsl(&d, &diff);
  if (d > near_one) return call1(xprec_logl, s);
  long double c = split33 * big;
  long double bh = c - (c - big), bl = big - bh;
  long double ep = ((bh * bh - p) + 2.0L * bh * bl) + bl * bl;
  c = split33 * small;
  long double sh = c - (c - small), sl = small - sh;
  long double eq = ((sh * sh - q) + 2.0L * sh * sl) + sl * sl;
  long double ss = p + q;
  long double bb = ss - p;
  long double aa = ss - bb;
  long double t = (p - aa) + (q - bb);
  long double w = (ss - 1.0L) + ((ep + eq) + t);
  return call1(xprec_log1pl, w);
}

}  // namespace

ComplexDouble* xprec_cexp(ComplexDouble* res, const ComplexDouble* z) {
  const double x = z->re, y = z->im;
  double re, im;
  const bool xf = is_fin(x), yf = is_fin(y);
  if (xf && x != 0 && yf && y != 0) {
    if (dbl_exp(x) < 1034) {
      long double s, c;
      sincos_of(y, &s, &c);
      long double e = call1(xprec_expl, x);
      re = static_cast<double>(c * e);
      im = static_cast<double>(s * e);
    } else {
      long double pair = dbl_sign(x) ? ld_make(0x0001, 0x8000000000000000ull) : ld_make(0x7FFE, 0x8000000000000000ull);
      long double v = rt(pair) * rt(pair);
      re = static_cast<double>(v * cos_of(y));
      im = static_cast<double>(dbl_is_subnormal(y) ? v * static_cast<long double>(y) : v * sin_of(y));
    }
  } else if (y == 0) {
    re = static_cast<double>(call1(xprec_expl, x));
    im = y;
  } else if (xf && !yf) {
    re = im = static_cast<double>(sin_of(y));
  } else if (is_nan(x) && !yf) {
    double d = x * x;
    re = d;
    im = y * d;
  } else if (is_inf(x) && x > 0 && !yf) {
    // is_inf first, so that a NaN x meets no ordered comparison (which would raise invalid).
    re = static_cast<double>(call1(xprec_expl, x));
    im = static_cast<double>(sin_of(y));
  } else if (is_inf(x) && x < 0 && !yf) {
    re = 0.0;
    im = is_inf(y) ? copy_sign(0.0, y) : 0.0;
  } else {
    long double e = call1(xprec_expl, x);
    re = static_cast<double>(e * cos_of(y));
    im = static_cast<double>((dbl_is_subnormal(y) && x != 0) ? e * static_cast<long double>(y) : e * sin_of(y));
  }
  underflow_if_subnormal(re, im);
  return store(res, re, im);
}

ComplexDouble* xprec_clog(ComplexDouble* res, const ComplexDouble* z) {
  const double x = z->re, y = z->im;
  double re, im;
  if (is_nan(x)) {
    im = x * x;
    re = is_inf(y) ? y * y : y * x;
  } else if (is_nan(y)) {
    im = y * y;
    re = is_inf(x) ? x * x : y * y;
  } else if (is_inf(x) || is_inf(y)) {
    re = __builtin_inf();
    im = static_cast<double>(atan2_of(y, x));
  } else {
    re = static_cast<double>(0.5L * log_abs2(x, y));
    im = static_cast<double>(atan2_of(y, x));
  }
  underflow_if_subnormal(re, im);
  return store(res, re, im);
}

ComplexDouble* xprec_clog10(ComplexDouble* res, const ComplexDouble* z) {
  const double x = z->re, y = z->im;
  const long double k = log10e_pio2_ld;
  double re, im;
  if (is_nan(x)) {
    if (is_inf(y)) {
      re = y * y;
      im = x * x;
    } else {
      re = im = x * y;
    }
  } else if (is_nan(y)) {
    if (is_inf(x)) {
      re = x * x;
      im = y * y;
    } else {
      re = im = y * y;
    }
  } else if (is_inf(y)) {
    re = y * y + copy_sign(1.0, x) * x;
    long double part = is_inf(x) ? (x > 0 ? k * 0.5L : k * 1.5L) : k;
    im = copy_sign(static_cast<double>(part), y);
  } else if (is_inf(x)) {
    re = x * x + y;
    im = x > 0 ? copy_sign(0.0, y) : copy_sign(static_cast<double>(2.0L * k), y);
  } else if (x == 0 && y == 0) {
    re = rt_d(-1.0) / rt_d(0.0);
    im = dbl_sign(x) ? copy_sign(static_cast<double>(2.0L * k), y) : y;
  } else {
    re = static_cast<double>((0.5L * log_abs2(x, y)) * log10e_ld);
    im = static_cast<double>(atan2_of(y, x) * log10e_ld);
  }
  underflow_if_subnormal(re, im);
  return store(res, re, im);
}

ComplexDouble* xprec_cpow(ComplexDouble* res, const ComplexDouble* x, const ComplexDouble* y) {
  // Finite arguments and a nonzero base: log x, w = y log x and e^w in 80-bit
  // arithmetic. A rounding of w reaches the result with the weight |w|: in
  // double, w = y log x costs |w| half units in the last place of the result;
  // here it stays far below one. Everything else (zeros, infinities, NaNs, w
  // beyond the 80-bit exponential) keeps the double formula below.
  if (is_fin(x->re) && is_fin(x->im) && (x->re != 0 || x->im != 0) && is_fin(y->re) && is_fin(y->im)) {
    const long double lr = 0.5L * log_abs2(x->re, x->im), li = atan2_of(x->im, x->re);
    const long double yr = y->re, yi = y->im;
    const long double wr = yr * lr - yi * li, wi = yr * li + yi * lr;
    if (wr < 11000.0L && wr > -11000.0L && wi < 0x1p62L && wi > -0x1p62L) {
      long double s, c;
      sincos_of(wi, &s, &c);
      const long double e = call1(xprec_expl, wr);
      const double re = static_cast<double>(c * e), im = static_cast<double>(s * e);
      underflow_if_subnormal(re, im);
      return store(res, re, im);
    }
  }
  ComplexDouble l;
  xprec_clog(&l, x);
  // The product in double, each operation rounded once. A product of a zero
  // and an infinity (the logarithm of a zero or infinite base) is the
  // processor's default NaN, taken as a constant: its invalid is raised only
  // when the power keeps a NaN part. Where the other part of w is -infinity
  // the power is a zero, whatever that NaN, and raises nothing.
  bool undefined = false;
  const auto product = [&undefined](double f, double g) {
    if ((f == 0 && is_inf(g)) || (is_inf(f) && g == 0)) {
      undefined = true;
      return -__builtin_nan("");
    }
    return f * g;
  };
  volatile double p1 = product(y->re, l.re), p2 = product(y->im, l.im), p3 = product(y->re, l.im),
                  p4 = product(y->im, l.re);
  ComplexDouble w{p1 - p2, p3 + p4};
  xprec_cexp(res, &w);
  if (undefined && (is_nan(res->re) || is_nan(res->im))) keep_d(rt_d(0.0) / rt_d(0.0));
  return res;
}

ComplexDouble* xprec_csqrt(ComplexDouble* res, const ComplexDouble* z) {
  const double x = z->re, y = z->im;
  const double inf = __builtin_inf();
  double re, im;
  if (is_nan(x) || is_nan(y)) {
    if (y == -inf) {
      re = inf;
      im = -inf;
    } else if (y == inf) {
      re = im = inf;
    } else if (x == -inf) {
      re = y * y;
      im = inf;
    } else if (x == inf) {
      re = inf;
      im = y * y;
    } else {
      re = im = x * y;
    }
  } else if (y == -inf) {
    re = inf;
    im = -inf;
  } else if (y == inf) {
    re = im = inf;
  } else if (x == -inf) {
    re = 0.0;
    im = dbl_sign(y) ? -inf : inf;
  } else if (x == inf) {
    re = inf;
    im = dbl_sign(y) ? -0.0 : 0.0;
  } else if (x == 0) {
    long double t = sqrt_of(0.5L * static_cast<long double>(xprec_fabs(y)));
    re = static_cast<double>(t);
    im = copy_sign(re, y);
  } else if (y == 0) {
    if (x > 0) {
      re = static_cast<double>(sqrt_of(x));
      im = y;
    } else {
      re = 0.0;
      im = copy_sign(static_cast<double>(sqrt_of(-static_cast<long double>(x))), y);
    }
  } else {
    long double lx = x, ly = y;
    long double r = sqrt_of(lx * lx + ly * ly);
    if (x > 0) {
      long double t = sqrt_of((r + lx) * 0.5L);
      re = static_cast<double>(t);
      im = static_cast<double>((0.5L * ly) / t);
    } else {
      long double t = sqrt_of((r - lx) * 0.5L);
      re = std::fabs(static_cast<double>((0.5L * ly) / t));
      im = copy_sign(static_cast<double>(t), y);
    }
  }
  underflow_if_subnormal(re, im);
  return store(res, re, im);
}
