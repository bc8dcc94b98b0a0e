// What the float sine and cosine kernels share: their constants, the odd
// polynomials of the fast paths (in float) and of the high-accuracy path (in
// double), their tests, and the large-argument route (every element of a
// block reduced modulo 2pi against the 256-row float table; the kernels then
// send each infinity or NaN of the block through the special-value routine).
#pragma once

#include <bit>
#include <cstdint>

#include "vm/shared/sincos/trig_lanes.h"

namespace qor_vm::trig_lanes {

struct FloatSinCosConstants {
  float half_pi, inv_pi, shifter, half, bound;
  // Enhanced performance: pi in three parts (8, 11 bits, rest); on
  // [-pi/2, pi/2], sin p = ((e5 p^2 + e3) p^2) p + p within about 1.4e-4.
  float ep_p1, ep_p2, ep_p3, ep_e3, ep_e5;
  // Low accuracy: pi in four parts (8, 11, 11 bits, rest); degree 9.
  float la_p1, la_p2, la_p3, la_p4, la_s1, la_s2, la_s3, la_s4;
  // High accuracy, in double: pi in two parts (the head with 18 low zero
  // bits) and the odd polynomial (((c9 q + c7) q + c5) q + c3) q + c1, times r.
  float ha_half_pi, ha_inv_pi;
  double ha_pi_hi, ha_pi_lo;
  double ha_c1, ha_c3, ha_c5, ha_c7, ha_c9;
  int32_t ha_bound_bits;
};

inline constexpr FloatSinCosConstants kFloatSinCos{
    .half_pi = std::bit_cast<float>(0x3FC90FDBu),
    .inv_pi = std::bit_cast<float>(0x3EA2F983u),
    .shifter = std::bit_cast<float>(0x4B400000u),
    .half = 0.5f,
    .bound = std::bit_cast<float>(0x461C4000u),
    .ep_p1 = std::bit_cast<float>(0x40490000u),
    .ep_p2 = std::bit_cast<float>(0x3A7DA000u),
    .ep_p3 = std::bit_cast<float>(0x34222169u),
    .ep_e3 = std::bit_cast<float>(0xBE2A1DC5u),
    .ep_e5 = std::bit_cast<float>(0x3BFAE3C1u),
    .la_p1 = std::bit_cast<float>(0x40490000u),
    .la_p2 = std::bit_cast<float>(0x3A7DA000u),
    .la_p3 = std::bit_cast<float>(0x34222000u),
    .la_p4 = std::bit_cast<float>(0x2CB4611Au),
    .la_s1 = std::bit_cast<float>(0xBE2AAAA6u),
    .la_s2 = std::bit_cast<float>(0x3C08876Au),
    .la_s3 = std::bit_cast<float>(0xB94FB7FFu),
    .la_s4 = std::bit_cast<float>(0x362EDEF8u),
    .ha_half_pi = 1.5707964f,
    .ha_inv_pi = 0.31830987f,
    .ha_pi_hi = 3.1415926535846666,
    .ha_pi_lo = 5.126688303189038e-12,
    .ha_c1 = 1.000000002,
    .ha_c3 = -0.166666589,
    .ha_c5 = 0.008333075,
    .ha_c7 = -0.000198107,
    .ha_c9 = 2.608e-06,
    .ha_bound_bits = 0x461C4000,
};

template <typename V>
inline V magnitude_f(V x) {
  return as_value<V>(bits(x) & kAbsMaskF);
}

// ---- Fast paths -----------------------------------------------------------------------------
// (-1)^N sin rho for the remainder rho, the parity of N in the sign position.
template <typename V>
inline V ep_sine_of(V rho, UWord<V> parity) {
  const FloatSinCosConstants& k = kFloatSinCos;
  const V rho2 = rho * rho;
  const V rhos = as_value<V>(bits(rho) ^ parity);
  return ((k.ep_e5 * rho2 + k.ep_e3) * rho2) * rhos + rhos;
}
template <typename V>
inline V la_sine_of(V rho, UWord<V> parity) {
  const FloatSinCosConstants& k = kFloatSinCos;
  const V rho2 = rho * rho;
  const V rhos = as_value<V>(bits(rho) ^ parity);
  const V p = (((k.la_s4 * rho2 + k.la_s3) * rho2 + k.la_s2) * rho2 + k.la_s1) * rho2;
  return p * rhos + rhos;
}

// High accuracy: k = rint(u/pi) in float for u = x (sine) or x + pi/2
// (cosine, where k - 1/2 is the multiple of pi taken), r = x - y pi and the
// polynomial in double, rounded once; the sign of (-1)^k last.
template <typename Vd>
inline Vd ha_odd(Vd x, Vd y) {
  const FloatSinCosConstants& k = kFloatSinCos;
  const Vd r = (x + y * (-k.ha_pi_hi)) - y * k.ha_pi_lo;
  const Vd q = r * r;
  return ((((k.ha_c9 * q + k.ha_c7) * q + k.ha_c5) * q + k.ha_c3) * q + k.ha_c1) * r;
}

template <bool Cosine>
inline float ha_sin_or_cos(float x) {
  const FloatSinCosConstants& k = kFloatSinCos;
  const int32_t kk = nearest_int((Cosine ? x + k.ha_half_pi : x) * k.ha_inv_pi);
  const double y = static_cast<double>(kk) - (Cosine ? 0.5 : 0.0);
  const auto p = static_cast<float>(ha_odd(static_cast<double>(x), y));
  return as_value<float>(bits(p) ^ (static_cast<uint32_t>(kk) << 31));
}
template <bool Cosine>
inline F4 ha_sin_or_cos(F4 x) {
  const FloatSinCosConstants& k = kFloatSinCos;
  const I4 kk = nearest_int((Cosine ? x + k.ha_half_pi : x) * k.ha_inv_pi);
  D2 x_lo, x_hi, k_lo, k_hi;
  widen(x, x_lo, x_hi);
  widen(kk, k_lo, k_hi);
  const double half = Cosine ? 0.5 : 0.0;
  const F4 p = narrow(ha_odd(x_lo, k_lo - half), ha_odd(x_hi, k_hi - half));
  return as_value<F4>(bits(p) ^ (as_unsigned(kk) << 31));
}

// ---- Tests -------------------------------------------------------------------------------------
// |x| above 10000 (never a NaN; always an infinity): the large-argument route.
template <typename V>
inline auto above_float_bound(V x) {
  return magnitude_above(x, kFloatSinCos.bound);
}
// The pattern of |x| above that of 10000: also every NaN.
template <typename V>
inline auto outside_float_ha(V x) {
  return as_signed(bits(x) & kAbsMaskF) > kFloatSinCos.ha_bound_bits;
}
template <typename V>
inline auto exponent_all_ones(V x) {
  return as_signed(bits(x) & kAbsMaskF) >= as_signed(0x7F800000u);
}

// ---- Large-argument route ------------------------------------------------------------------
// sin x, or cos x from the row a quarter turn on, by the large-argument
// path on x itself (its sign travels through the fraction).
template <bool Cosine, typename V>
inline V large_sin_or_cos(V x) {
  UWord<V> row;
  V r, r_lo;
  float_large_reduce<true>(x, row, r, r_lo);
  if constexpr (Cosine) row = row + 64u;
  return float_large_eval_at<FloatLargeSum::kSinOrCos>(row, r, r_lo);
}

}  // namespace qor_vm::trig_lanes
