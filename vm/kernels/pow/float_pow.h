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

#include "vm/core/lanes/row_offsets.h"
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

// The tests give all ones in the lanes that leave the vector path; a kernel
// combines them and reads the mask once.
// Lanes whose base is not in [0x00800000, 0x7F7FFFFE] (zero, negative,
// subnormal, the largest float, infinite, NaN).
inline I4 base_off_path(F4 x) { return lanes::as_signed(lanes::bits(x) - 0x80800000u) >= -16777217; }
// Lanes whose exponent is infinite or NaN.
inline I4 exponent_off_path(F4 y) { return lanes::as_signed(lanes::bits(y) & 0x7FFFFFFFu) >= 0x7F800000; }
// Lanes whose |v| has bits above the bound (NaN included).
inline I4 beyond(F4 v, uint32_t bound) {
  return lanes::as_signed(lanes::bits(v) & 0x7FFFFFFFu) > static_cast<int32_t>(bound);
}
// q with n added to its exponent, n from the low bits of the shifted s.
inline F4 scaled_by_shift(F4 q, F4 s) { return lanes::from_bits(lanes::bits(q) + (lanes::bits(s) << 23)); }

// ---- Enhanced performance --------------------------------------------------------------
// y = b*ln x; q(rho) = ((q3*rho + q2)*rho + q1)*rho + q0 ~ e^rho. The two
// halves (the logarithm up to y, then e^y) are also run apart by the held
// steps of long calls (float_pow_held_steps.h).
QOR_ALWAYS_INLINE F4 pow_ep_log(F4 x, F4 b) {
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
  return L * b;
}
QOR_ALWAYS_INLINE F4 pow_ep_exp(F4 y, const float (&q)[4]) {
  const F4 s = y * kFloatPow.inv_ln2 + kFloatPow.shifter;
  const F4 n = s - kFloatPow.shifter;
  const F4 rho = y - n * kFloatPow.ln2;
  const F4 e = ((q[3] * rho + q[2]) * rho + q[1]) * rho + q[0];
  return scaled_by_shift(e, s);
}
inline F4 pow_lane_ep(F4 x, F4 b, const float (&q)[4], uint32_t bound, I4& flagged) {
  const F4 y = pow_ep_log(x, b);
  const F4 e = pow_ep_exp(y, q);
  flagged = beyond(y, bound);
  return e;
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

// The constants of the lane below, each in all four lanes: a family keeps
// one constant record of them, which the lane reads as memory operands, so
// that a call does not broadcast them into registers (and onto the stack)
// before its first block.
struct PowLaneLaConstants {
  U4 row_field, row_round, fraction, one_bits, m_head, near_offset, magnitude, exponent_bias;
  I4 near_limit, bound;
  F4 one, ln2_hi, ln2_lo, c2, c3, c4, split, inv_ln2, shifter, exp_ln2_hi, exp_ln2_lo;
  F4 q[6];
};

constexpr F4 all_lanes(float c) { return F4{c, c, c, c}; }
constexpr U4 all_lanes(uint32_t c) { return U4{c, c, c, c}; }
constexpr I4 all_lanes(int32_t c) { return I4{c, c, c, c}; }

// The record for the exponential polynomial q and the bound on |P_h|.
constexpr PowLaneLaConstants pow_lane_la_constants(const float (&q)[6], uint32_t bound) {
  const FloatPowConstants& k = kFloatPow;
  return {all_lanes(0x007F0000u), all_lanes(0x00010000u), all_lanes(0x007FFFFFu), all_lanes(0x3F800000u),
          all_lanes(0x7FFFC000u), all_lanes(0x407E0000u), all_lanes(0x7FFFFFFFu), all_lanes(127u),
          all_lanes(0x7FFC0000), all_lanes(static_cast<int32_t>(bound)),
          all_lanes(1.0f), all_lanes(k.la_ln2_hi), all_lanes(k.la_ln2_lo), all_lanes(k.la_c2), all_lanes(k.la_c3),
          all_lanes(k.la_c4), all_lanes(k.split), all_lanes(k.inv_ln2), all_lanes(k.shifter), all_lanes(k.ln2_hi),
          all_lanes(k.ln2_lo),
          {all_lanes(q[0]), all_lanes(q[1]), all_lanes(q[2]), all_lanes(q[3]), all_lanes(q[4]), all_lanes(q[5])}};
}

// q(rho) = ((((q5*rho + q4)*rho + q3)*rho + q2)*rho + q1)*rho + q0 ~ e^rho;
// the bound applies to the high part of the product.
inline F4 pow_lane_la(F4 x, const SplitExponent& b, const PowLaneLaConstants& c, I4& flagged) {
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
  L_hi = lanes::choose(near, L_hi + rho_lo, L_hi);
  F4 L_lo = (rho * rho) * (c.c2 + rho * (c.c3 + c.c4 * rho)) + (k * c.ln2_lo + lo);
  L_lo = lanes::choose(near, L_lo, L_lo + rho_lo);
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

// ---- High accuracy ------------------------------------------------------------------------
// The lane's four results in double before the narrowing, and (where the
// kernel sets it) the lanes that leave the vector path.
struct WideLanes {
  v2d r0, r1;
  I4 off;
};

// The enhanced lane of the double power (pow_lanes.h) on the widened
// arguments, narrowed once, with the same operations on the same values;
// only the steps that are exact in single precision run there: the fraction
// scaled to [2^-10, 2^-9) is a float, so one estimate serves four lanes and
// its rounding to an integer (512..1024) by the float shifter is the double
// one; the exponent and the table indices are integer work.
//
// With ExponentHeld, a lane whose exponent is infinite or NaN is computed
// with b = 0, since such a b would form inf - inf.
template <bool ExponentHeld>
inline WideLanes pow_lane_ha_wide(F4 x, F4 b_given, I4& flagged) {
  F4 b = b_given;
  if constexpr (ExponentHeld) b = lanes::from_bits(lanes::bits(b_given) & ~reinterpret_cast<U4>(exponent_off_path(b_given)));
  const U4 xb = lanes::bits(x);
  const F4 m = lanes::from_bits((xb & 0x007FFFFFu) | 0x3A800000u);  // 1.f * 2^-10
  const F4 R = (rcp_estimate(m) + kFloatPow.shifter) - kFloatPow.shifter;
  const I4 above = R > static_cast<float>(kPowEpC.split_point);
  // The biased exponent of the widened x less 1022, one less where R > 724.
  const I4 k = lanes::as_signed(xb >> 23) - 126 + above;
  // The logarithm's rows (0..512) here and the exponential's entries
  // (0..2047) below leave the vector as two 64-bit moves and are split in
  // the general registers, where the loads take them as indices (one movq
  // and one pextrq where four words took one movd and three pextrd).
  const auto index = [](uint32_t i) { return uint64_t{i}; };
  const lanes::FourOffsets row = lanes::lane_offsets(
      reinterpret_cast<U4>(_mm_sub_epi32(_mm_cvttps_epi32(R), _mm_set1_epi32(512))), index);
  Pairs<2> md, Rd, kd, ln_row, y;
  widen(m, md.v[0], md.v[1]);
  widen(R, Rd.v[0], Rd.v[1]);
  widen(b, y.v[0], y.v[1]);
  kd.v[0] = as_v2d(_mm_cvtepi32_pd(reinterpret_cast<__m128i>(k)));
  kd.v[1] = as_v2d(_mm_cvtepi32_pd(_mm_unpackhi_epi64(reinterpret_cast<__m128i>(k), reinterpret_cast<__m128i>(k))));
  ln_row.v[0] = v2d{shared_log::neg_ln_512_to_1024[row.at[0]], shared_log::neg_ln_512_to_1024[row.at[1]]};
  ln_row.v[1] = v2d{shared_log::neg_ln_512_to_1024[row.at[2]], shared_log::neg_ln_512_to_1024[row.at[3]]};
  const Pairs<2> t = md * Rd - all<2>(1.0);
  const Pairs<2> l =
      ((t + (all<2>(kPowEpC.a3) * t + all<2>(kPowEpC.a2)) * (t * t)) + ln_row) + kd * all<2>(kPowEpC.ln2);
  const Pairs<2> v = l * y;
  const Pairs<2> w = v * all<2>(kPowEpC.inv_step);
  const Pairs<2> shifted = (w - all<2>(kPowEpC.half)) + all<2>(kPowEpC.shifter);
  const Pairs<2> n_value = shifted - all<2>(kPowEpC.shifter);
  // N in the four low words, lanes 0..3.
  const __m128i N = _mm_castps_si128(
      _mm_shuffle_ps(_mm_castpd_ps(reinterpret_cast<__m128d>(shifted.v[0])),
                     _mm_castpd_ps(reinterpret_cast<__m128d>(shifted.v[1])), _MM_SHUFFLE(2, 0, 2, 0)));
  const lanes::FourOffsets j = lanes::lane_offsets(reinterpret_cast<U4>(_mm_and_si128(N, _mm_set1_epi32(2047))), index);
  Pairs<2> te;
  te.v[0] = v2d{pow_tables::kPowExp2048[j.at[0]], pow_tables::kPowExp2048[j.at[1]]};
  te.v[1] = v2d{pow_tables::kPowExp2048[j.at[2]], pow_tables::kPowExp2048[j.at[3]]};
  const Pairs<2> z = te * ((w - n_value) * all<2>(kPowEpC.step)) + te;
  // 2^(N >> 11) added to the exponent as a 64-bit integer.
  const __m128i scale = _mm_srai_epi32(N, 11);
  const __m128i e0 = _mm_slli_epi64(_mm_cvtepi32_epi64(scale), 52);
  const __m128i e1 = _mm_slli_epi64(_mm_cvtepi32_epi64(_mm_unpackhi_epi64(scale, scale)), 52);
  const v2d r0 = as_v2d(_mm_castsi128_pd(_mm_add_epi64(as_int(z.v[0]), e0)));
  const v2d r1 = as_v2d(_mm_castsi128_pd(_mm_add_epi64(as_int(z.v[1]), e1)));
  // The high words of |v| of the four lanes against the bound.
  const __m128i high = _mm_castps_si128(_mm_shuffle_ps(_mm_castpd_ps(reinterpret_cast<__m128d>(v.v[0])),
                                                       _mm_castpd_ps(reinterpret_cast<__m128d>(v.v[1])),
                                                       _MM_SHUFFLE(3, 1, 3, 1)));
  flagged = lanes::as_signed(reinterpret_cast<U4>(high) & 0x7FFFFFFFu) >= static_cast<int32_t>(kFloatPowLnBound);
  return {r0, r1, I4{}};
}

inline F4 pow_lane_ha(F4 x, F4 b, I4& flagged) {
  const WideLanes w = pow_lane_ha_wide<false>(x, b, flagged);
  return narrow(w.r0, w.r1);
}

// The narrowing of a unit that has lanes off the vector path (w.off). Such
// a lane can hold any double (an exponent field from the low bits of a huge
// product, the logarithm of a negative base); where it could overflow in
// the narrowing (from just below 2^128 less half a float ulp up, infinities
// and NaNs with it) it is taken as 1, by its bits. Every other value stays,
// and so do the flags of its narrowing; the scalar routine gives these
// lanes' results.
inline F4 narrow_held(const WideLanes& w) {
  const __m128i high_r = _mm_castps_si128(_mm_shuffle_ps(_mm_castpd_ps(reinterpret_cast<__m128d>(w.r0)),
                                                         _mm_castpd_ps(reinterpret_cast<__m128d>(w.r1)),
                                                         _MM_SHUFFLE(3, 1, 3, 1)));
  const __m128i high_magnitude = _mm_and_si128(high_r, _mm_set1_epi32(0x7FFFFFFF));
  const __m128i overflowing = _mm_and_si128(reinterpret_cast<__m128i>(w.off),
                                            _mm_cmpgt_epi32(high_magnitude, _mm_set1_epi32(0x47EFFFFE)));
  const __m128d one = _mm_set1_pd(1.0);
  const v2d held0 = as_v2d(_mm_blendv_pd(reinterpret_cast<__m128d>(w.r0), one,
                                         _mm_castsi128_pd(_mm_unpacklo_epi32(overflowing, overflowing))));
  const v2d held1 = as_v2d(_mm_blendv_pd(reinterpret_cast<__m128d>(w.r1), one,
                                         _mm_castsi128_pd(_mm_unpackhi_epi32(overflowing, overflowing))));
  return narrow(held0, held1);
}

}  // namespace qor_vm::powk
