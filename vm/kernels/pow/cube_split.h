// The cube split of the float cube-root, inverse cube-root and two-thirds
// power kernels, four lanes at a time and with integer work only.
//
// For |x| = m*2^(E-127) with the biased exponent E in 1..254 and m in [1, 2),
// k = floor(E/3) and the digit r = E mod 3 (127 = 3*42 + 1):
//   x^(1/3) = S*F[r]*m^(1/3),  S = 2^(k-43) for r = 0, 2^(k-42) otherwise,
//   F = {2^(2/3), 1, 2^(1/3)}.
// E*64 is the masked exponent field shifted right by 17; one 16-bit
// multiply-high by 0xAAAB gives q = floor(128*E/3) = 128k + {0, 42, 85}, so
// (q + 0x2A60) >> 7 is the exponent field of S and the low seven bits of q
// are 0x00, 0x2A or 0x55 for r = 0, 1, 2: distinct low nibbles (0, 10, 5)
// that, with 0..3 added, index the F[r] of a byte-shuffle table directly.
// The inverse cube root applies the same split to 254 - E.
#pragma once

#include <bit>
#include <cstdint>

#include "vm/core/lanes/operands.h"
#include "vm/kernels/pow/float_lanes.h"

namespace qor_vm::powk {

using lanes::D2;

// The factors F[r] (or their squares), as floats and as doubles.
struct CubeFactors {
  float f[4];   // F[0], F[1], F[2], unused
  double d[3];  // the same as the doubles nearest to the exact values
};
inline constexpr CubeFactors kCubeRootFactors{
    {std::bit_cast<float>(0x3FCB2FF5u), 1.0f, std::bit_cast<float>(0x3FA14518u), 0.0f},
    {std::bit_cast<double>(0x3FF965FEA53D6E3Dull), 1.0, std::bit_cast<double>(0x3FF428A2F98D728Bull)}};
inline constexpr CubeFactors kTwoThirdsFactors{
    {std::bit_cast<float>(0x40214518u), 1.0f, std::bit_cast<float>(0x3FCB2FF5u), 0.0f}, {0.0, 0.0, 0.0}};

struct CubeSplit {
  F4 m;       // mantissa in [1, 2)
  U4 select;  // q AND 0x7F: 0x00, 0x2A or 0x55, selects F[r]
  F4 scale;   // S, without sign
};

// The split of w = E*64 (or (254 - E)*64), taken from the low 16 bits of
// each lane: the multiplier's upper half-word is 0, so the upper half-word
// of the product is 0 too. The exponent field of S is bits 7..14 of
// q + 0x2A60, moved to bits 23..30 by one shift and one mask. The selector
// drops bit 7 (k odd), which would make a byte shuffle write zeros.
inline void split_exponent(U4 w, CubeSplit& s) {
  const U4 q = reinterpret_cast<U4>(_mm_mulhi_epu16(reinterpret_cast<__m128i>(w), _mm_set1_epi32(0x0000AAAB)));
  s.select = q & 0x7Fu;
  s.scale = lanes::from_bits(((q + 0x2A60u) << 16) & 0x7F800000u);
}

// |x| split for the cube root (inverse: for the inverse cube root).
template <bool Inverse>
inline CubeSplit cube_split(F4 x) {
  const U4 xb = lanes::bits(x);
  CubeSplit s;
  s.m = lanes::from_bits((xb & 0x007FFFFFu) | 0x3F800000u);
  // 254 - E formed on the field in place and shifted as 32 bits: for
  // infinite and NaN lanes (E = 255) the 15 bits of the wrapped difference,
  // 511*64, which the multiply-high splits like any other exponent.
  const U4 e = xb & 0x7F800000u;
  split_exponent((Inverse ? splat4u(0x7F000000u) - e : e) >> 17, s);
  return s;
}

// A byte-shuffle table holding three 32-bit words where the selectors of
// r = 0, 1, 2 pick them: at bytes 0..3, 10..13 and 5..8.
inline __m128i selector_table(uint32_t w0, uint32_t w1, uint32_t w2) {
  const auto byte = [](uint32_t w, int b) { return static_cast<char>((w >> (8 * b)) & 0xFFu); };
  return _mm_setr_epi8(byte(w0, 0), byte(w0, 1), byte(w0, 2), byte(w0, 3), 0, byte(w2, 0), byte(w2, 1), byte(w2, 2),
                       byte(w2, 3), 0, byte(w1, 0), byte(w1, 1), byte(w1, 2), byte(w1, 3), 0, 0);
}
// The byte indices of the word selected in each lane: the selector byte in
// all four bytes of its lane, plus 0, 1, 2, 3.
inline __m128i selector_index(U4 select) {
  const __m128i spread = _mm_shuffle_epi8(reinterpret_cast<__m128i>(select),
                                          _mm_setr_epi8(0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12));
  return _mm_add_epi8(spread, _mm_setr_epi8(0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3));
}

// F[r] per lane, from a register table by byte shuffle.
inline F4 factor_float(U4 select, const CubeFactors& table) {
  const __m128i lanes = selector_table(std::bit_cast<uint32_t>(table.f[0]), std::bit_cast<uint32_t>(table.f[1]),
                                       std::bit_cast<uint32_t>(table.f[2]));
  return reinterpret_cast<F4>(_mm_shuffle_epi8(lanes, selector_index(select)));
}

// F[r] as doubles for lanes 0, 1 (low) and 2, 3 (high): the low and the
// high halves of the three doubles are two register tables, read by byte
// shuffles.
inline void factor_double(U4 select, const CubeFactors& table, D2& low, D2& high) {
  auto half = [&](int shift) {
    uint32_t w[3];
    for (int r = 0; r < 3; ++r) w[r] = static_cast<uint32_t>(std::bit_cast<uint64_t>(table.d[r]) >> shift);
    return selector_table(w[0], w[1], w[2]);
  };
  const __m128i index = selector_index(select);
  const __m128i lo = _mm_shuffle_epi8(half(0), index), hi = _mm_shuffle_epi8(half(32), index);
  low = reinterpret_cast<D2>(_mm_unpacklo_epi32(lo, hi));
  high = reinterpret_cast<D2>(_mm_unpackhi_epi32(lo, hi));
}

// Widening and narrowing of four lanes.
inline void widen(F4 x, D2& low, D2& high) {
  low = reinterpret_cast<D2>(_mm_cvtps_pd(x));
  high = reinterpret_cast<D2>(_mm_cvtps_pd(_mm_movehl_ps(x, x)));
}
inline F4 narrow(D2 low, D2 high) {
  return _mm_movelh_ps(_mm_cvtpd_ps(reinterpret_cast<__m128d>(low)), _mm_cvtpd_ps(reinterpret_cast<__m128d>(high)));
}

// c[Count-1]*t^(Count-1) + ... + c[0] by Horner's rule from the top.
template <typename V, typename C, int Count>
inline V horner_from_top(const C (&c)[Count], V t) {
  V p = c[Count - 1] * t + c[Count - 2];
  for (int i = Count - 3; i >= 0; --i) p = p * t + c[i];
  return p;
}

// Coefficients each in both lanes of a pair, read by the polynomial as
// memory operands: a kernel then does not broadcast them, nor keep the
// broadcasts on its stack, before its first element.
template <int Count>
struct PairCoefficients {
  D2 c[Count];
};
template <int Count>
constexpr PairCoefficients<Count> pair_coefficients(const double (&d)[Count]) {
  PairCoefficients<Count> p{};
  lanes::every_lane(d, p.c);
  return p;
}

// float(P(m)*F[r]) with P evaluated in double on the widened mantissa (the
// coefficients as doubles or as pairs).
template <typename C, int Count>
inline F4 double_polynomial(const C (&d)[Count], const CubeSplit& s, const CubeFactors& factors) {
  D2 m_low, m_high, f_low, f_high;
  widen(s.m, m_low, m_high);
  factor_double(s.select, factors, f_low, f_high);
  return narrow(horner_from_top(d, m_low) * f_low, horner_from_top(d, m_high) * f_high);
}
// The same with the pairs read where they are at each use: the address is
// hidden from the compiler (`opaque`), which would otherwise load every pair
// into a register (or its stack) before the first element of a call.
template <int Count>
inline F4 double_polynomial(const PairCoefficients<Count>& pairs, const CubeSplit& s, const CubeFactors& factors) {
  return double_polynomial(lanes::opaque(&pairs)->c, s, factors);
}

// Lanes whose magnitude is zero or subnormal (below 0x00800000) or infinite
// or NaN (above 0x7F7FFFFF), by integer work; all ones per lane. The sign
// is shifted out and the offset takes the doubled normal encodings
// 0x01000000..0xFEFFFFFE to the signed values from INT32_MIN up to
// 0x7DFFFFFE, and every other encoding above them, so that one signed
// comparison decides. cube_moved(x) is that moved encoding;
// cube_special_of_moved(v) its comparison: the larger of several moved
// vectors tells whether any lane of them is special.
inline I4 cube_moved(F4 x) { return lanes::as_signed((lanes::bits(x) << 1) + 0x7F000000u); }
inline I4 cube_special_of_moved(I4 moved) {
  return reinterpret_cast<I4>(lanes_above(reinterpret_cast<__m128i>(moved), 0x7DFFFFFF));
}
inline I4 cube_special(F4 x) { return cube_special_of_moved(cube_moved(x)); }
inline I4 larger(I4 a, I4 b) {
  return reinterpret_cast<I4>(_mm_max_epi32(reinterpret_cast<__m128i>(a), reinterpret_cast<__m128i>(b)));
}

// The sign bit of x over the bits of v.
inline F4 with_sign_of(F4 v, F4 x) {
  return lanes::from_bits(lanes::bits(v) | (lanes::bits(x) & 0x80000000u));
}
inline F4 magnitude_of(F4 x) { return lanes::from_bits(lanes::bits(x) & 0x7FFFFFFFu); }

}  // namespace qor_vm::powk
