// The low-accuracy lane of the float power with an exponent array: the
// operations of pow_lane_la (float_pow.h) in the same order on the same
// values; only the two selections on the near-one lanes are issued as single
// blends (one instruction where the and, and-not and or took three), which
// pick the same bits since the masks are all ones or all zeros per lane.
#pragma once

#include <smmintrin.h>

#include <cstdint>

#include "vm/kernels/pow/float_pow.h"
#include "vm/kernels/pow/pow_tables.h"

namespace qor_vm::powk {

// m ? a : b by the mask's sign bits (m all ones or all zeros per lane).
QOR_ALWAYS_INLINE F4 blend_by_mask(I4 m, F4 a, F4 b) { return _mm_blendv_ps(b, a, reinterpret_cast<__m128>(m)); }

inline F4 pow_lane_la_blended(F4 x, const SplitExponent& b, const PowLaneLaConstants& c, I4& flagged) {
  const U4 xb = lanes::bits(x);
  const U4 j = ((xb & c.row_field) + c.row_round) >> 17;
  // One row per lane, transposed into the columns hi, lo and rc.
  __m128 hi = _mm_load_ps(&pow_tables::kLnHiLoRcp65[j[0]].hi), lo = _mm_load_ps(&pow_tables::kLnHiLoRcp65[j[1]].hi),
         rc = _mm_load_ps(&pow_tables::kLnHiLoRcp65[j[2]].hi), unused = _mm_load_ps(&pow_tables::kLnHiLoRcp65[j[3]].hi);
  _MM_TRANSPOSE4_PS(hi, lo, rc, unused);
  const F4 k = lanes::to_float(lanes::as_signed((xb >> 23) - c.exponent_bias));
  const F4 m = lanes::from_bits((xb & c.fraction) | c.one_bits);
  const F4 m_hi = lanes::from_bits(lanes::bits(m) & c.m_head);
  const F4 m_lo = m - m_hi;
  const F4 rho_hi = m_hi * rc - c.one;
  const F4 rho_lo = m_lo * rc;
  const F4 rho = rho_hi + rho_lo;
  const I4 near = lanes::as_signed(xb + c.near_offset) > c.near_limit;
  F4 L_hi = k * c.ln2_hi + (hi + rho_hi);
  L_hi = blend_by_mask(near, L_hi + rho_lo, L_hi);
  F4 L_lo = (rho * rho) * (c.c2 + rho * (c.c3 + c.c4 * rho)) + (k * c.ln2_lo + lo);
  L_lo = blend_by_mask(near, L_lo, L_lo + rho_lo);
  const F4 L = L_hi + L_lo;
  const F4 L_big = c.split * L;
  const F4 L_h = (L + L_big) - L_big;
  const F4 L_l = L_lo + (L_hi - L_h);
  const F4 P_h = b.hi * L_h;
  const F4 P_l = L_l * b.hi + (L_h * b.lo + b.lo * L_l);
  const F4 s = P_h * c.inv_ln2 + c.shifter;
  const F4 n = s - c.shifter;
  const F4 r = ((P_h - n * c.exp_ln2_hi) - n * c.exp_ln2_lo) + P_l;
  const F4 e = ((((c.q[5] * r + c.q[4]) * r + c.q[3]) * r + c.q[2]) * r + c.q[1]) * r + c.q[0];
  flagged = lanes::as_signed(lanes::bits(P_h) & c.magnitude) > c.bound;
  return scaled_by_shift(e, s);
}

}  // namespace qor_vm::powk
