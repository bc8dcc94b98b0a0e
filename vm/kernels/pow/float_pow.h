// The lane formulas shared by the float power kernels with an exponent array
// and with a scalar exponent: exp(y*ln x) with y = b*ln x, on four lanes.
//
// Enhanced performance (single precision): x = 2^k*m with m in [2/3, 4/3),
// ln m from a polynomial of degree 7 in f = m - 1, ln 2 in two parts; the
// exponential from n = round(y/ln 2) and a cubic in the rest (each family
// has its own cubic).
// Low accuracy (single precision, split products): ln x from the 65-row
// table of 9-bit reciprocals with a (hi, lo) logarithm and a cubic carried
// as a high and a low sum, its product with b split with 4097, and a
// polynomial of degree 5 for the exponential (each family its own).
// High accuracy: the enhanced-performance lane of the double power
// (pow_lanes.h) on the widened arguments, narrowed once.
//
// A lane leaves the vector path when its base is not a positive normal
// float below the largest one, when b is infinite or NaN, or when the
// product is beyond the formula's bound (also when it is NaN).
#pragma once

#include <bit>
#include <cstdint>

#include "vm/kernels/pow/cube_split.h"
#include "vm/kernels/pow/pow_lanes.h"
#include "vm/kernels/pow/pow_tables.h"

namespace qor_vm::powk {

inline constexpr float fbits(uint32_t u) { return std::bit_cast<float>(u); }

struct FloatPowConstants {
  // ln(1 + f) = f + f^2*(l2 + f*(l3 + ...)), f in [-1/3, 1/3).
  float l2 = fbits(0xBF000000u), l3 = fbits(0x3EAAAD03u), l4 = fbits(0xBE7F0F0Fu), l5 = fbits(0x3E4B62C0u),
        l6 = fbits(0xBE424B46u), l7 = fbits(0x3E2B350Cu);
  float ln2_hi = fbits(0x3F317200u), ln2_lo = fbits(0x35BFBE8Eu);  // 0.693145752, 1.42860677e-06
  float ln2 = fbits(0x3F317218u);                                  // 0.693147182
  float inv_ln2 = fbits(0x3FB8AA3Bu);                              // 1.44269502
  float shifter = 12582912.0f;                                     // 1.5*2^23
  // Low accuracy: ln 2 in the table's two parts, and the cubic of ln(1 + rho).
  float la_ln2_hi = fbits(0x3F317000u), la_ln2_lo = fbits(0x3805FDF4u);  // 0.693115234375, 3.19461833e-05
  float la_c2 = fbits(0xBF000000u), la_c3 = fbits(0x3EAAAAABu), la_c4 = fbits(0xBE800000u);
  float split = 4097.0f;
  uint32_t mid = 0x3F2AAAABu;  // 2/3
};
inline constexpr FloatPowConstants kFloatPow;

// Lanes whose base is not in [0x00800000, 0x7F7FFFFE] (zero, negative,
// subnormal, the largest float, infinite, NaN).
inline uint32_t base_off_path(F4 x) {
  return lanes::lane_mask(lanes::as_signed(lanes::bits(x) - 0x80800000u) >= -16777217);
}
// Lanes whose |v| has bits above the bound (NaN included).
inline uint32_t beyond(F4 v, uint32_t bound) {
  return lanes::lane_mask(lanes::as_signed(lanes::bits(v) & 0x7FFFFFFFu) > static_cast<int32_t>(bound));
}
// q with n added to its exponent, n from the low bits of the shifted s.
inline F4 scaled_by_shift(F4 q, F4 s) { return lanes::from_bits(lanes::bits(q) + (lanes::bits(s) << 23)); }

// ---- Enhanced performance --------------------------------------------------------------
// y = b*ln x; q(rho) = ((q3*rho + q2)*rho + q1)*rho + q0 ~ e^rho.
inline F4 pow_lane_ep(F4 x, F4 b, const float (&q)[4], uint32_t bound, uint32_t& flagged) {
  const U4 t = lanes::bits(x) - kFloatPow.mid;
  const F4 k = lanes::to_float(lanes::as_signed(t) >> 23);
  const F4 m = lanes::from_bits((t & 0x007FFFFFu) + kFloatPow.mid);
  const F4 f = m - 1.0f;
  F4 u = kFloatPow.l6 + f * kFloatPow.l7;
  u = kFloatPow.l5 + f * u;
  u = kFloatPow.l4 + f * u;
  u = kFloatPow.l3 + f * u;
  u = kFloatPow.l2 + f * u;
  const F4 p = f + (f * f) * u;
  const F4 L = k * kFloatPow.ln2_hi + (k * kFloatPow.ln2_lo + p);
  const F4 y = L * b;
  const F4 s = y * kFloatPow.inv_ln2 + kFloatPow.shifter;
  const F4 n = s - kFloatPow.shifter;
  const F4 rho = y - n * kFloatPow.ln2;
  const F4 e = ((q[3] * rho + q[2]) * rho + q[1]) * rho + q[0];
  flagged = beyond(y, bound);
  return scaled_by_shift(e, s);
}

// ---- Low accuracy -----------------------------------------------------------------------
// b split once per exponent: b_h with 12 significant bits, b_l the rest.
struct SplitExponent {
  F4 hi, lo;
};
inline SplitExponent split_exponent_la(F4 b) {
  const F4 big = kFloatPow.split * b;
  SplitExponent s;
  s.hi = big - (big - b);
  s.lo = b - s.hi;
  return s;
}

// q(rho) = ((((q5*rho + q4)*rho + q3)*rho + q2)*rho + q1)*rho + q0 ~ e^rho;
// the bound applies to the high part of the product.
inline F4 pow_lane_la(F4 x, const SplitExponent& b, const float (&q)[6], uint32_t bound, uint32_t& flagged) {
  const U4 xb = lanes::bits(x);
  const U4 j = ((xb & 0x007F0000u) + 0x00010000u) >> 17;
  F4 hi, lo, rc;
  for (int l = 0; l < 4; ++l) {
    const pow_tables::LnRow& row = pow_tables::kLnHiLoRcp65[j[l]];
    hi[l] = row.hi;
    lo[l] = row.lo;
    rc[l] = row.rc;
  }
  const F4 k = lanes::to_float(lanes::as_signed((xb >> 23) - 127u));
  const F4 m = lanes::from_bits((xb & 0x007FFFFFu) | 0x3F800000u);
  const F4 m_hi = lanes::from_bits(lanes::bits(m) & 0x7FFFC000u);
  const F4 m_lo = m - m_hi;
  const F4 rho_hi = m_hi * rc - 1.0f;
  const F4 rho_lo = m_lo * rc;
  const F4 rho = rho_hi + rho_lo;
  const I4 near = lanes::as_signed(xb + 0x407E0000u) > 0x7FFC0000;
  F4 L_hi = k * kFloatPow.la_ln2_hi + (hi + rho_hi);
  L_hi = lanes::choose(near, L_hi + rho_lo, L_hi);
  F4 L_lo = (rho * rho) * (kFloatPow.la_c2 + rho * (kFloatPow.la_c3 + kFloatPow.la_c4 * rho)) +
            (k * kFloatPow.la_ln2_lo + lo);
  L_lo = lanes::choose(near, L_lo, L_lo + rho_lo);
  const F4 L = L_hi + L_lo;
  const F4 L_big = kFloatPow.split * L;
  const F4 L_h = (L + L_big) - L_big;
  const F4 L_l = L_lo + (L_hi - L_h);
  const F4 P_h = b.hi * L_h;
  const F4 P_l = L_l * b.hi + (L_h * b.lo + b.lo * L_l);
  const F4 s = P_h * kFloatPow.inv_ln2 + kFloatPow.shifter;
  const F4 n = s - kFloatPow.shifter;
  const F4 r = ((P_h - n * kFloatPow.ln2_hi) - n * kFloatPow.ln2_lo) + P_l;
  const F4 e = ((((q[5] * r + q[4]) * r + q[3]) * r + q[2]) * r + q[1]) * r + q[0];
  flagged = beyond(P_h, bound);
  return scaled_by_shift(e, s);
}

// ---- High accuracy ------------------------------------------------------------------------
inline F4 pow_lane_ha(F4 x, F4 b, uint32_t& flagged) {
  Pairs<2> xd, bd, out;
  widen(x, xd.v[0], xd.v[1]);
  widen(b, bd.v[0], bd.v[1]);
  const uint32_t plain = pow_pairs_ep<2, kFloatPowLnBound>(xd, bd, out);
  flagged = ~plain & 15u;
  return narrow(out.v[0], out.v[1]);
}

}  // namespace qor_vm::powk
