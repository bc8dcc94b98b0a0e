// The scalar square-root scheme of the square-root routines and of the
// low-accuracy float hypotenuse routine, for a positive normal double x:
//
//   x = m*2^e with m in [1, 2); p = e mod 2, v = m*2^p in [1, 4), so that
//   sqrt(x) = sqrt(v)*2^((e - p)/2);
//   y = 1/sqrt(v) to 11 bits from the 512-entry seed table (by p and the 8
//   leading fraction bits), then three coupled Newton steps on g ~ sqrt(v)
//   and h ~ 1/(2 sqrt(v));
//   g split exactly into g_hi + g_lo, so that a residual d = v - g^2 can be
//   formed almost exactly and sqrt(v) = g + d*h.
//
// Only the residual's order of operations and the final scaling differ
// between its users; the residuals are written out below.
#pragma once

#include <cstdint>

#include "vm/kernels/pow/pow_common.h"
#include "vm/kernels/pow/pow_tables.h"
#include "vm/xprec/xprec_tables.h"

namespace qor_vm::powk {

struct SqrtSchemeConstants {
  double half = 0.5;
  double split = 134217729.0;  // 2^27 + 1
  double two = 2.0;
  double parity_factor[2] = {1.0, 2.0};
};
inline constexpr SqrtSchemeConstants kSqrtScheme;

struct SqrtScheme {
  double v;      // m*2^p, in [1, 4)
  double g, h;   // after the Newton steps
  double g_hi, g_lo;
  int32_t k;     // (e - p)/2
};

inline SqrtScheme sqrt_scheme(double x) {
  const uint64_t xb = bits(x);
  const int32_t e = static_cast<int32_t>(exponent_field(x)) - 1023;
  const int32_t p = e & 1;
  SqrtScheme s;
  s.k = (e - p) / 2;
  s.v = from_bits((xb & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull) * kSqrtScheme.parity_factor[p];
  const double y = xprec_detail::sqrt_seed[256 * p + static_cast<int32_t>((xb >> 44) & 0xFFu)];
  double h = kSqrtScheme.half * y;
  double g = y * s.v;
  for (int step = 0; step < 3; ++step) {
    const double r = kSqrtScheme.half - g * h;
    h = h + h * r;
    g = g + g * r;
  }
  s.g = g;
  s.h = h;
  const double w = g * kSqrtScheme.split;
  s.g_hi = w - (w - g);
  s.g_lo = g - s.g_hi;
  return s;
}

// 2^k as the double 1.0 with the exponent field (k + 1023) AND 0x7FF.
inline double scheme_power_of_two(int32_t k) {
  return from_bits(static_cast<uint64_t>((k + 1023) & 0x7FF) << 52);
}

// v - g^2 in the order of the double routine.
inline double residual_double(const SqrtScheme& s) {
  return ((s.v - s.g_hi * s.g_hi) - (s.g_hi * s.g_lo) * kSqrtScheme.two) - s.g_lo * s.g_lo;
}
// v - g^2 in the order of the float square-root routine.
inline double residual_float(const SqrtScheme& s) {
  return ((0.0 - s.g_hi) - kSqrtScheme.two * s.g_lo) * s.g_hi + (s.v - s.g_lo * s.g_lo);
}
// v - g^2 in the order of the float hypotenuse routine.
inline double residual_hypot(const SqrtScheme& s) {
  return s.v + ((((0.0 - s.g_hi) - kSqrtScheme.two * s.g_lo) * s.g_hi) + (0.0 - s.g_lo * s.g_lo));
}

// sqrt(x*2^(2*scale)) * 2^-scale for a positive normal x (scale 100 for a
// subnormal argument that was multiplied by 2^200), with the residual of
// the double or the float routine.
template <double (*Residual)(const SqrtScheme&)>
inline double sqrt_by_scheme(double x, int32_t scale) {
  const SqrtScheme s = sqrt_scheme(x);
  return (s.g + Residual(s) * s.h) * scheme_power_of_two(s.k - scale);
}

}  // namespace qor_vm::powk
