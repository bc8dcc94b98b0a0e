// The scalar hyperbolic cosine and sine shared by the double and float Cosh
// and Sinh kernels: the double routines, which the float ones run on the
// widened argument with their own overflow bound.
//
// Both reduce |x| = N ln2/64 + r, |r| <= ln2/128, and take 2^(j/64) from the
// table (hi, lo) with 2^(N >> 6) on the exponent field. From 31 ln2 on one
// exponential is enough (e^-|x| is below 2^-62 e^|x|); below it both
// exponentials are carried, for the sine in double-double arithmetic.
#pragma once

#include <cfloat>
#include <cstdint>

#include "qor_vm.h"
#include "vm/core/lanes/helpers.h"
#include "vm/core/lanes/special_values.h"
#include "vm/shared/exp/exp64_constants.h"
#include "vm/shared/exp/exp2_tables.h"

namespace qor_vm::hyp {

using lanes::bits;
using lanes::from_bits;

// ---- Constants ---------------------------------------------------------------------------
struct ScalarConstants {
  double inv_ln2_64;            // 64/ln2
  double shifter;               // 1.5 2^52
  double ln2_64_hi, ln2_64_lo;  // ln2/64; the high part's low 17 bits are zero
  // e^r - 1 = r + r^2 (1/2 + c3 r + c4 r^2 + c5 r^3 + c6 r^4) on |r| <= ln2/128.
  double c3, c4, c5, c6;
  double one_exponential;  // 31 ln2
  double overflow;         // ln(2 DBL_MAX) rounded: cosh and sinh overflow from here
  double float_overflow;   // the smallest float above ln(2 FLT_MAX)
  double small_sine;       // below it the Taylor series of sinh
  // sinh(x)/x - 1 = x^2 (1/6 + x^2/120 + x^4/5040 + x^6/362880).
  double t3, t5, t7, t9;
  double split;  // 2^27 + 1
  double tiny;   // the smallest normal double
};
inline constexpr ScalarConstants ks{
    .inv_ln2_64 = qor_vm::shared_exp::kExp64.inv_ln2_64,
    .shifter = qor_vm::shared_exp::kExp64.shifter,
    .ln2_64_hi = qor_vm::shared_exp::kExp64.scalar_ln2_64_hi,
    .ln2_64_lo = qor_vm::shared_exp::kExp64.scalar_ln2_64_lo,
    .c3 = qor_vm::shared_exp::kExp64.scalar[2],
    .c4 = qor_vm::shared_exp::kExp64.scalar[3],
    .c5 = qor_vm::shared_exp::kExp64.scalar[4],
    .c6 = qor_vm::shared_exp::kExp64.scalar[5],
    .one_exponential = 21.487562597358306,
    .overflow = 710.475860073944,
    .float_overflow = 89.4159927368164,
    .small_sine = 0.02720470510300388,
    .t3 = 0.16666666666666666,
    .t5 = 0.008333333333333333,
    .t7 = 0.0001984126984126984,
    .t9 = 2.7557319223985893e-06,
    .split = 134217729.0,
    .tiny = 2.225073858507202e-308,
};

// The operand of the inexact sums of the small sines, not to be folded at
// build time.
inline volatile double g_tiny = 2.225073858507202e-308;

inline double power_of_two(int32_t e) { return from_bits(static_cast<uint64_t>(e + 1023) << 52); }
inline double table_hi(int32_t j) { return shared_exp::exp2_64_absolute_pairs[2 * j]; }
inline double table_lo(int32_t j) { return shared_exp::exp2_64_absolute_pairs[2 * j + 1]; }

// v = N ln2/64 + r: N, j = N mod 64 and m = N >> 6.
struct Reduced {
  double n_real, r;
  int32_t j, m;
};
inline Reduced reduce(double v) {
  const double t = v * ks.inv_ln2_64 + ks.shifter;
  const auto n = static_cast<int32_t>(static_cast<uint32_t>(bits(t)));
  const double big_n = t - ks.shifter;
  return {big_n, (v - big_n * ks.ln2_64_hi) - big_n * ks.ln2_64_lo, n & 63, n >> 6};
}

// e^r - 1 on the reduced argument.
inline double expm1_reduced(double r) {
  return ((((ks.c6 * r + ks.c5) * r + ks.c4) * r + ks.c3) * r + 0.5) * r * r + r;
}

// e^v / 2 from one exponential, v >= 31 ln2, the scale applied in two steps
// where 2^(m-1) alone would overflow.
inline double half_exponential(const Reduced& p) {
  const double w = (expm1_reduced(p.r) * table_hi(p.j) + table_lo(p.j)) + table_hi(p.j);
  const int32_t e = (p.m + 1022) & 0x7FF;
  return e <= 2046 ? from_bits(static_cast<uint64_t>(e) << 52) * w
                   : (w * from_bits(static_cast<uint64_t>(e - 1) << 52)) * 2.0;
}

// ---- Hyperbolic cosine ---------------------------------------------------------------------
// cosh(x) with status 3 (and +infinity) from |x| = overflow on.
inline int32_t cosh_scalar(double x, double overflow, double& result) {
  if ((bits(x) & 0x7FF0000000000000ull) == 0x7FF0000000000000ull) {
    result = x * x;
    return 0;
  }
  const double v = from_bits(bits(x) & ~lanes::kSignBit64);
  if ((bits(v) >> 52) <= 969) {
    result = 1.0 + v;
    return 0;
  }
  if (!(v < overflow)) {
    result = kernels::overflowed_inf<double>(false);
    return ZAM_STATUS_OVERFLOW;
  }
  const Reduced p = reduce(v);
  if (v >= ks.one_exponential) {
    result = half_exponential(p);
    return 0;
  }
  const double a = table_hi(p.j) * power_of_two(p.m - 1);
  const double a_lo = table_lo(p.j) * power_of_two(p.m - 1);
  const double b = table_hi(64 - p.j) * power_of_two(-p.m - 2);
  const double b_lo = table_lo(64 - p.j) * power_of_two(-p.m - 2);
  const double r = p.r, r2 = r * r;
  const double s = a + b, d = a - b;
  const double err = (a - s) + b;
  const double q = (((((a_lo + (a_lo - b_lo) * r) + b_lo) + (((ks.c5 * r2 + ks.c3) * r2) * r) * d) + r * d) +
                    ((((ks.c6 * r2 + ks.c4) * r2) + 0.5) * r2) * s) +
                   err;
  result = s + q;
  return 0;
}

// ---- Hyperbolic sine ------------------------------------------------------------------------------
struct Pair {
  double hi, lo;
};
inline Pair two_sum(double a, double b) {
  const double s = a + b;
  const double bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}
inline Pair split(double v) {
  const double scaled = v * ks.split;
  const double h = scaled - (scaled - v);
  return {h, v - h};
}

// sinh(x) with status 3 (and an infinity of x's sign) from |x| = overflow on.
// ForFloat combines the two products with the low part of the cosine's sum
// into one, as the float routine does.
template <bool ForFloat>
inline int32_t sinh_scalar(double x, double overflow, double& result) {
  const uint32_t e = static_cast<uint32_t>(bits(x) >> 52) & 0x7FF;
  const uint64_t sign = bits(x) & lanes::kSignBit64;
  if (e == 2047) {
    result = x + x;
    return 0;
  }
  if (e == 0) {
    result = x + x * g_tiny;
    return 0;
  }
  if (e <= 969) {
    result = (1.0 + g_tiny) * x;
    return 0;
  }
  const double v = from_bits(bits(x) & ~lanes::kSignBit64);
  if (v >= overflow) {
    result = kernels::overflowed_inf<double>(sign != 0);
    return ZAM_STATUS_OVERFLOW;
  }
  if (v >= ks.one_exponential) {
    result = from_bits(bits(half_exponential(reduce(v))) | sign);
    return 0;
  }
  if (v >= ks.small_sine) {
    const Reduced p = reduce(v);
    const Pair r = two_sum(v - p.n_real * ks.ln2_64_hi, -p.n_real * ks.ln2_64_lo);
    const double a = table_hi(p.j) * power_of_two(p.m - 1);
    const double a_lo = table_lo(p.j) * power_of_two(p.m - 1);
    const double b = table_hi(64 - p.j) * power_of_two(-p.m - 2);
    const double b_lo = table_lo(64 - p.j) * power_of_two(-p.m - 2);
    // sinh(N ln2/64) and cosh(N ln2/64) as unevaluated sums.
    const double d_hi = a - b;
    const double d_lo = ((a - d_hi) - b) + (a_lo - b_lo);
    const double s_hi = a + b;
    const double s_lo = ((a - s_hi) + b) + (a_lo + b_lo);
    const double r2 = r.hi * r.hi;
    const double ch = ((ks.c6 * r2 + ks.c4) * r2 + 0.5) * r2;
    const double sh = ((ks.c5 * r2 + ks.c3) * r2) * r.hi;
    const Pair rs = split(r.hi), ss = split(s_hi);
    const Pair t1 = two_sum(s_hi * sh, d_hi * ch);
    const Pair t2 = two_sum(t1.hi, ss.hi * rs.hi);
    const Pair h = two_sum(d_hi, t2.hi);
    double c = ch * d_lo + d_lo;
    c = c + s_hi * r.lo;
    c = c + r.lo * s_lo;
    if constexpr (ForFloat) {
      c = c + (r.hi + sh) * s_lo;
    } else {
      c = c + sh * s_lo;
      c = c + r.hi * s_lo;
    }
    c = c + t1.lo;
    c = c + ss.hi * rs.lo;
    c = c + ss.lo * rs.hi;
    c = c + ss.lo * rs.lo;
    c = c + t2.lo;
    c = c + h.lo;
    result = from_bits(bits(h.hi + c) | sign);
    return 0;
  }
  const double x2 = x * x;
  const double poly = ((ks.t9 * x2 + ks.t7) * x2 + ks.t5) * x2 + ks.t3;
  result = from_bits(bits(v + ((v * v) * poly) * v) | sign);
  return 0;
}

}  // namespace qor_vm::hyp
