// The scalar routines of the low- and high-accuracy complex-double
// multiplication and division, for the elements outside the kernels' range:
// infinities and NaNs by the boxing rules, zero parts by dropping the
// products they zero, and everything else as mantissas in [1, 2) whose
// exponents are carried apart and joined only when each part is rebuilt, so
// that nothing overflows or underflows on the way. Status 3 when a part of a
// result from finite inputs is infinite; 0 otherwise.
#pragma once

#include <cstdint>

#include "vm/core/lanes/register.h"
#include "vm/kernels/complex_d/complex_d.h"
#include "vm/kernels/complex_d/double_double.h"

namespace qor_vm::complex_d::scaled {

using dd::Pair;
using dd::Product;
using dd::Split3;

inline volatile double g_infinity = __builtin_inf();
inline constexpr double kNaN = __builtin_nan("");

inline bool is_nan(double v) { return (bits(v) & kMagnitudeMask) > kExponentMask; }
// The box of a part: +-1 for an infinity, +-0 otherwise (NaN included).
inline double box(double v) {
  return from_bits((bits(v) & 0x8000000000000000ull) | (is_infinite(v) ? 0x3FF0000000000000ull : 0ull));
}
// v times 2^e for |e| below 1023 (exact where the result is normal).
inline double times_power(double v, int32_t e) { return v * power_of_two(e); }

// A part as m 2^k: m in [1, 2) with the part's sign, or m = 0 and k = 0 for
// a zero.
struct Decomposed {
  double m;
  int32_t k;
};
inline Decomposed decompose(double f) {
  if (f == 0.0) return {0.0, 0};
  int32_t k;
  if (exponent_field(f) == 0) {
    f = f * 9007199254740992.0;  // 2^53
    k = static_cast<int32_t>(exponent_field(f)) - 1076;
  } else {
    k = static_cast<int32_t>(exponent_field(f)) - 1023;
  }
  return {from_bits((bits(f) & 0x800FFFFFFFFFFFFFull) | 0x3FF0000000000000ull), k};
}

// The sum (or difference) of the products m1 m2 2^K1 and m3 m4 2^K2 as
// (H + L) 2^base: a product with a zero factor, or one more than 79 binades
// below the other, is dropped; otherwise m4 is brought onto the first
// product's exponent.
struct Aligned {
  Pair<double> hl;
  int32_t base;
};
inline Aligned two_products(Decomposed m1, Decomposed m2, Decomposed m3, Decomposed m4, bool subtract) {
  const int32_t k1 = m1.k + m2.k, k2 = m3.k + m4.k;
  bool first = m1.m != 0.0 && m2.m != 0.0, second = m3.m != 0.0 && m4.m != 0.0;
  int32_t base = k1;
  Split3<double> s4 = dd::split3(m4.m);
  if (!first) {
    base = k2;
  } else if (second) {
    if (k2 + 79 < k1) {
      second = false;
    } else if (k1 + 79 < k2) {
      first = false;
      base = k2;
    } else {
      s4 = dd::scaled(s4, power_of_two(k2 - k1));
    }
  }
  const Product<double> none{0.0, 0.0};
  const Product<double> p1 = first ? dd::exact_product(dd::split3(m1.m), dd::split3(m2.m)) : none;
  const Product<double> p2 = second ? dd::exact_product(dd::split3(m3.m), s4) : none;
  return {subtract ? dd::difference_of_products(p1, p2) : dd::sum_of_products(p1, p2), base};
}

inline uint32_t field(double v) { return exponent_field(v); }
inline int32_t unbiased(double v) { return static_cast<int32_t>(exponent_field(v)) - 1023; }

// A part from z in [1, 2) (or just below 1 or at 2 after rounding, already
// rescaled into [1, 2)), its two pieces h + l = z and its exponent e.
inline double rebuild(double z, double h, double l, int32_t e, bool& overflow) {
  if (e >= 1024) {
    overflow = true;
    return (z * 0x1p1022) * 0x1p1022;
  }
  if (e >= -1022) return from_bits((bits(z) & 0x800FFFFFFFFFFFFFull) | (static_cast<uint64_t>(e + 1023) << 52));
  if (e >= -1035) {
    const double s = power_of_two(e + 53);
    return (h * s) * 0x1p-53 + (s * l) * 0x1p-53;
  }
  if (e >= -1075) return from_bits((bits(z) & 0x800FFFFFFFFFFFFFull) | (static_cast<uint64_t>(e + 1076) << 52)) * 0x1p-53;
  return (z * 0x1p-1022) * 0x1p-1022;
}

// A part from its head and tail h + l, their rounded sum z and the exponent e they
// are scaled by: z, h and l moved by z's own exponent into [1, 2), then
// rebuilt at e plus that exponent.
inline double rescale_and_rebuild(double z, double h, double l, int32_t e, bool& overflow) {
  const int32_t s2 = unbiased(z);
  const double back = power_of_two(-s2);
  z = z * back;
  h = h * back;
  l = l * back;
  return rebuild(z, h, l, e + s2, overflow);
}

// A part of a product from its (H + L) 2^base.
inline double finish_product(Aligned a, bool& overflow) {
  double hh = a.hl.h, ll = a.hl.l;
  if (hh == 0.0) return hh;
  const int32_t s1 = unbiased(hh);
  hh = times_power(hh, -s1);
  ll = times_power(ll, -s1);
  const int32_t base = a.base + s1;
  const double h = dd::veltkamp_head(hh);
  const double l = (hh - h) + ll;
  return rescale_and_rebuild(h + l, h, l, base, overflow);
}

// ---- Multiplication ------------------------------------------------------------------------
inline int32_t multiply(const ComplexDouble& a, const ComplexDouble& b, ComplexDouble* r) {
  // Multiplied by 1.0 first: under denormals-are-zero a subnormal part is a
  // zero from here on, and a signalling NaN is quiet.
  double x = a.re * 1.0, y = a.im * 1.0, u = b.re * 1.0, v = b.im * 1.0;
  const bool a_special = exponent_all_ones(x) || exponent_all_ones(y);
  const bool b_special = exponent_all_ones(u) || exponent_all_ones(v);
  if (a_special || b_special) {
    const bool a_infinite = is_infinite(x) || is_infinite(y);
    const bool b_infinite = is_infinite(u) || is_infinite(v);
    if (a_infinite) {
      x = box(x);
      y = box(y);
    }
    if (b_infinite) {
      u = box(u);
      v = box(v);
    }
    // Products and sums in the order written (the compiler may not commute
    // them): where both operands are NaN the first one's NaN comes through,
    // so multiplication by the conjugate, which is this routine on (u, -v),
    // gives the same NaNs as multiplication, whichever code each kernel's
    // copy of the routine gets.
    namespace fixed = qor_vm::kernels;
    const double re = fixed::mul(x, u) - fixed::mul(y, v);
    const double im = fixed::add(fixed::mul(y, u), fixed::mul(x, v));
    if (a_infinite || b_infinite) {
      const double infinity = g_infinity;
      *r = {infinity * re, infinity * im};
    } else {
      *r = {re, im};
    }
    return 0;
  }
  if (x == 0.0 || y == 0.0 || u == 0.0 || v == 0.0) {
    const bool xu_zero = x == 0.0 || u == 0.0, yv_zero = y == 0.0 || v == 0.0;
    const bool yu_zero = y == 0.0 || u == 0.0, xv_zero = x == 0.0 || v == 0.0;
    double re, im;
    if (xu_zero && yv_zero) {
      re = x * u - y * v;
    } else if (xu_zero) {
      re = -(y * v);
    } else {
      re = x * u;
    }
    if (yu_zero && xv_zero) {
      im = y * u + x * v;
    } else if (xv_zero) {
      im = y * u;
    } else {
      im = x * v;
    }
    *r = {re, im};
    return is_infinite(re) || is_infinite(im) ? ZAM_STATUS_OVERFLOW : 0;
  }
  const Decomposed dx = decompose(x), dy = decompose(y), du = decompose(u), dv = decompose(v);
  bool overflow = false;
  const double re = finish_product(two_products(dx, du, dy, dv, true), overflow);
  const double im = finish_product(two_products(dy, du, dx, dv, false), overflow);
  *r = {re, im};
  return overflow ? ZAM_STATUS_OVERFLOW : 0;
}

// ---- Division ----------------------------------------------------------------------------------
inline int32_t divide(const ComplexDouble& a, const ComplexDouble& b, ComplexDouble* r) {
  double x = a.re * 1.0, y = a.im * 1.0, u = b.re * 1.0, v = b.im * 1.0;
  const double infinity = g_infinity;
  const bool b_zero = u == 0.0 && v == 0.0;
  const double signed_infinity = (bits(u) & 0x8000000000000000ull) != 0 ? -infinity : infinity;
  if (is_infinite(x) || is_infinite(y)) {
    if (exponent_all_ones(u) || exponent_all_ones(v)) {
      *r = {kNaN, kNaN};
    } else if (b_zero) {
      *r = {x * signed_infinity, y * signed_infinity};
    } else {
      x = box(x);
      y = box(y);
      *r = {infinity * (x * u + y * v), infinity * (y * u - x * v)};
    }
    return 0;
  }
  if (is_nan(x) || is_nan(y)) {
    *r = {kNaN, kNaN};
    return 0;
  }
  if (is_infinite(u) || is_infinite(v)) {
    u = box(u);
    v = box(v);
    const double zero = 0.0;
    *r = {zero * (x * u + y * v), zero * (y * u - x * v)};
    return 0;
  }
  if (is_nan(u) || is_nan(v)) {
    *r = {kNaN, kNaN};
    return 0;
  }
  if (b_zero) {
    if (x == 0.0 && y == 0.0) {
      *r = {kNaN, kNaN};
    } else {
      *r = {x * signed_infinity, y * signed_infinity};
    }
    return 0;
  }
  if (u == 0.0 || v == 0.0) {
    double re, im;
    if (u == 0.0) {
      re = y == 0.0 ? x * u + y * v : y / v;
      im = x == 0.0 ? y * u - x * v : x / (-v);
    } else {
      re = x == 0.0 ? x * u + y * v : x / u;
      im = y == 0.0 ? y * u - x * v : y / u;
    }
    *r = {re, im};
    return is_infinite(re) || is_infinite(im) ? ZAM_STATUS_OVERFLOW : 0;
  }
  if (x == 0.0 && y == 0.0) {
    *r = {x * u + y * v, y * u - x * v};
    return 0;
  }

  const Decomposed dx = decompose(x), dy = decompose(y), du = decompose(u), dv = decompose(v);
  // Denominator u^2 + v^2 on u's exponent (or v's when u is negligible).
  Split3<double> su = dd::split3(du.m), sv = dd::split3(dv.m);
  const Split3<double> none{0.0, 0.0, 0.0, 0.0};
  int32_t base = du.k;
  if (2 * dv.k + 79 < 2 * du.k) {
    sv = none;
  } else if (2 * du.k + 79 < 2 * dv.k) {
    su = none;
    base = dv.k;
  } else {
    sv = dd::scaled(sv, power_of_two(dv.k - du.k));
  }
  const dd::Denominator<double> den = dd::denominator(su, sv);
  const int32_t kr = unbiased(den.rh);
  const int32_t reciprocal_exponent = kr - 2 * base;
  const double rh = times_power(den.rh, -kr);
  const double rl = ((times_power(den.eps, -kr)) * (den.eps + 1.0)) * den.rh;

  bool overflow = false;
  const auto part = [&](Aligned n) {
    double nh = dd::veltkamp_head(n.hl.h);
    double nl = (n.hl.h - nh) + n.hl.l;
    if (nh == 0.0) return rh * nh;
    const int32_t s1 = unbiased(nh);
    nh = times_power(nh, -s1);
    nl = times_power(nl, -s1);
    const double q = rh * nh;
    const double h = dd::veltkamp_head(q);
    const double l = (((q - h) + nl * rh) + nh * rl) + nl * rl;
    return rescale_and_rebuild(h + l, h, l, n.base + s1 + reciprocal_exponent, overflow);
  };
  const double re = part(two_products(dx, du, dy, dv, false));
  const double im = part(two_products(dy, du, dx, dv, true));
  *r = {re, im};
  return overflow ? ZAM_STATUS_OVERFLOW : 0;
}

}  // namespace qor_vm::complex_d::scaled
