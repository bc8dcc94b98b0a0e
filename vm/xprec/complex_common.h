// Helpers of the complex routines: calls of the long-double routines on
// widened doubles, flag-raising signals and special constants.
#pragma once

#include <cmath>

#include "vm/xprec/ld_bits.h"
#include "vm/xprec/xprec.h"

namespace xprec_detail {

inline long double call1(long double* (*f)(long double*, long double*), long double v) {
  long double arg = v, res;
  f(&res, &arg);
  return res;
}
inline long double sin_of(long double v) { return call1(xprec_sinl, v); }
inline long double cos_of(long double v) { return call1(xprec_cosl, v); }
inline void sincos_of(long double v, long double* s, long double* c) {
  long double arg = v;
  xprec_sincosl(&arg, s, c);
}
inline void sinhcosh_of(long double v, long double* s, long double* c) {
  long double arg = v;
  xprec_sinhcoshl(&arg, s, c);
}
inline long double atan2_of(long double y, long double x) {
  long double a = y, b = x, res;
  xprec_atan2l(&res, &a, &b);
  return res;
}
inline long double sqrt_of(long double v) { return call1(xprec_sqrtl, v); }

inline bool is_nan(double v) { return v != v; }
inline bool is_inf(double v) { return std::isinf(v); }
inline bool is_fin(double v) { return std::isfinite(v); }
inline double copy_sign(double mag, double sign_of) { return std::copysign(mag, sign_of); }
inline double neg_unless_nan(double v) { return is_nan(v) ? v : dbl_flip_sign(v); }

inline constexpr double dbl_max = 1.7976931348623157e308;
// Inexact through a discarded rounding.
inline void signal_inexact_d() { keep_d(rt_d(dbl_max) - rt_d(min_normal_d)); }
// A double constant that stands for a rounded value: its sum with the
// smallest normal double is formed and discarded, raising inexact.
inline double inexact_const(double c) {
  keep_d(rt_d(c) + rt_d(min_normal_d));
  return c;
}
inline void underflow_if_subnormal(double a, double b) {
  if (dbl_is_subnormal(a) || dbl_is_subnormal(b)) signal_underflow_d();
}
inline void underflow_if_subnormal(double a) {
  if (dbl_is_subnormal(a)) signal_underflow_d();
}

inline ComplexDouble* store(ComplexDouble* res, double re, double im) {
  res->re = re;
  res->im = im;
  return res;
}

}  // namespace xprec_detail
