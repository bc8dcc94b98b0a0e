// Lane-generic pieces shared by the trigonometric and complex kernels: table rows read
// lane by lane, the reduction of any double modulo 2pi against the 512-row
// table (with its 192-bit windows of 1/pi), and the float reduction modulo
// 2pi against the 256-row float table (with its 96-bit windows of 2/pi).
// Each is written once over its lane type (double or D2, float or F4) with
// the vector types of vm/core/lanes/lanes.h, so that one-element and vector
// paths give the same bits.
#pragma once

#include <emmintrin.h>
#include <smmintrin.h>

#include <bit>
#include <cstdint>
#include <type_traits>

#include "vm/core/lanes/helpers.h"
#include "vm/core/lanes/lanes.h"
#include "vm/shared/sincos/sincos_tables.h"
#include "vm/shared/sincos/strig_tables.h"
#include "vm/shared/sincos/trig_reduce_tables.h"

namespace qor_vm::trig_lanes {

using namespace qor_vm::lanes;

inline constexpr uint64_t kAbsMask = 0x7FFFFFFFFFFFFFFFull;
inline constexpr uint64_t kSignBit = 0x8000000000000000ull;
inline constexpr uint32_t kAbsMaskF = 0x7FFFFFFFu;
inline constexpr uint32_t kSignBitF = 0x80000000u;

// ---- Rows of four ---------------------------------------------------------------------------
// The four fields of row `index` of a table with rows of four doubles or
// four floats: for one element (the index a word of the value's width), for
// two double lanes (two 16-byte loads per lane) and for four float lanes
// (one load per lane).
template <typename T, int N>
  requires std::is_floating_point_v<T>
inline void row4(const T (&table)[N][4], std::conditional_t<sizeof(T) == 8, uint64_t, uint32_t> index, T& f0,
                 T& f1, T& f2, T& f3) {
  const T* row = table[index];
  f0 = row[0];
  f1 = row[1];
  f2 = row[2];
  f3 = row[3];
}
template <int N>
inline void row4(const double (&table)[N][4], U2 index, D2& f0, D2& f1, D2& f2, D2& f3) {
  const double* p = table[index[0]];
  const double* q = table[index[1]];
  const D2 a0 = _mm_load_pd(p), a1 = _mm_load_pd(q);
  const D2 b0 = _mm_load_pd(p + 2), b1 = _mm_load_pd(q + 2);
  f0 = _mm_unpacklo_pd(a0, a1);
  f1 = _mm_unpackhi_pd(a0, a1);
  f2 = _mm_unpacklo_pd(b0, b1);
  f3 = _mm_unpackhi_pd(b0, b1);
}
template <int N>
inline void row4(const float (&table)[N][4], U4 index, F4& f0, F4& f1, F4& f2, F4& f3) {
  __m128 p0 = _mm_load_ps(table[index[0]]);
  __m128 p1 = _mm_load_ps(table[index[1]]);
  __m128 p2 = _mm_load_ps(table[index[2]]);
  __m128 p3 = _mm_load_ps(table[index[3]]);
  _MM_TRANSPOSE4_PS(p0, p1, p2, p3);
  f0 = p0;
  f1 = p1;
  f2 = p2;
  f3 = p3;
}

// ---- Words by lane ---------------------------------------------------------------------------
// value, or 0 where the comparison result m holds.
inline uint64_t zero_where(bool m, uint64_t value) { return m ? 0 : value; }
inline U2 zero_where(I2 m, U2 value) { return value & ~reinterpret_cast<U2>(m); }
inline uint32_t zero_where(bool m, uint32_t value) { return m ? 0 : value; }
inline U4 zero_where(I4 m, U4 value) { return value & ~reinterpret_cast<U4>(m); }

// ---- Quiet range tests -----------------------------------------------------------------------
// The lanes where |x| > bound (bound finite and not negative): the lanes the
// ordered comparison selects, a NaN never among them and an infinity always,
// without its invalid flag for a quiet NaN.
//   One element: a comparison of bit patterns. For patterns without the sign
//   bit integer order is float order and every NaN lies above +inf, so the
//   element is selected when its |x| pattern u lies in (bound, inf]: u -
//   bound - 1 is then below inf - bound without sign, and adding the sign bit
//   turns that unsigned test into one signed comparison.
//   A vector: bound - |x| per lane, as its bit pattern, whose sign bit is set
//   exactly in those lanes (a NaN lane gives |x|'s NaN, without sign; a lane
//   equal to the bound gives +0 under the kernels' rounding to nearest). Only
//   the sign bits are meant to be read (lanes::lane_mask), and arithmetic on
//   a quiet NaN raises nothing.
template <typename V>
inline auto magnitude_above(V x, double bound) {
  constexpr bool wide = std::is_same_v<V, double> || std::is_same_v<V, D2>;
  using W = std::conditional_t<wide, uint64_t, uint32_t>;
  constexpr W sign = static_cast<W>(wide ? kSignBit : uint64_t{kSignBitF});
  if constexpr (std::is_same_v<V, double> || std::is_same_v<V, float>) {
    const W low = wide ? static_cast<W>(std::bit_cast<uint64_t>(bound))
                       : static_cast<W>(std::bit_cast<uint32_t>(static_cast<float>(bound)));
    const W top = wide ? static_cast<W>(0x7FF0000000000000ull) : static_cast<W>(0x7F800000u);
    const W u = bits(x) & static_cast<W>(~sign);
    return as_signed(static_cast<W>(u + (sign - low - 1))) < as_signed(static_cast<W>(sign + (top - low)));
  } else {
    using E = std::conditional_t<wide, double, float>;
    const V ax = as_value<V>(bits(x) & static_cast<W>(~sign));
    return as_signed(bits((V{} + static_cast<E>(bound)) - ax));
  }
}

// ---- Blends by the sign bit -----------------------------------------------------------------
// if_set in the lanes of m whose sign bit is set, if_clear in the others.
// blendvpd reads only those bits; written as the instruction itself, so that
// the compiler does not first turn m into a full mask by a comparison.
inline D2 blend_by_sign(D2 m, D2 if_set, D2 if_clear) {
  __asm__("blendvpd %%xmm0, %1, %0" : "+x"(if_clear) : "xm"(if_set), "Yz"(m));
  return if_clear;
}

// ---- Floats through double -------------------------------------------------------------------
// Four integer lanes widened to two pairs of doubles; the float lanes are
// widened and narrowed by the core's widen and narrow (lanes/helpers.h).
using lanes::narrow;
using lanes::widen;
inline void widen(I4 x, D2& lo, D2& hi) {
  const __m128i w = reinterpret_cast<__m128i>(x);
  lo = _mm_cvtepi32_pd(w);
  hi = _mm_cvtepi32_pd(_mm_shuffle_epi32(w, 0xEE));
}

// Floats to the nearest integer under the frame's rounding (cvtss2si, cvtps2dq).
inline int32_t nearest_int(float x) { return _mm_cvtss_si32(_mm_set_ss(x)); }
inline I4 nearest_int(F4 x) { return reinterpret_cast<I4>(_mm_cvtps_epi32(x)); }

// ---- 32 x 32 -> 64-bit products -------------------------------------------------------------
// The low 32 bits of a times the low 32 bits of b (pmuludq for two lanes).
inline uint64_t mul32(uint64_t a, uint64_t b) { return (a & 0xFFFFFFFFu) * (b & 0xFFFFFFFFu); }
inline U2 mul32(U2 a, U2 b) {
  return reinterpret_cast<U2>(
      _mm_mul_epu32(reinterpret_cast<__m128i>(a), reinterpret_cast<__m128i>(b)));
}

// The 192-bit window of 1/pi of each lane's exponent.
inline void inv_two_pi_window(uint64_t e, uint64_t& w0, uint64_t& w1, uint64_t& w2) {
  const uint64_t* row = trig_tables::ZamTrigInvTwoPiBits[e];
  w0 = row[0];
  w1 = row[1];
  w2 = row[2];
}
inline void inv_two_pi_window(U2 e, U2& w0, U2& w1, U2& w2) {
  const uint64_t* p = trig_tables::ZamTrigInvTwoPiBits[e[0]];
  const uint64_t* q = trig_tables::ZamTrigInvTwoPiBits[e[1]];
  w0 = U2{p[0], q[0]};
  w1 = U2{p[1], q[1]};
  w2 = U2{p[2], q[2]};
}

// ---- Reduction modulo 2pi against the 512-row table -------------------------------------------
struct TableReduceConstants {
  double shifter;      // 1.5 2^43: its unit in the last place is 2^-9
  double two_pi;
  double c1, c2;       // 2pi in two parts (27 bits, rest)
  double bypass;       // |x| up to 2^-20 is its own remainder
};
inline constexpr TableReduceConstants kTableReduce{
    .shifter = 13194139533312.0,
    .two_pi = 6.2831853071795862,
    .c1 = 6.2831853032112122,
    .c2 = 3.9683743187221617e-09,
    .bypass = 9.5367431640625e-07,
};

// x = k pi/256 + b + l (mod 2pi), k in 0 .. 511, |b + l| <= about pi/512,
// for any finite x (values for infinities and NaNs are not used). The
// fraction of x/2pi comes from the 53-bit significand times the exponent's
// 192-bit window, from 32 x 32-bit partial products (the lowest one and the
// carries from below 2^64 are not formed), as three exact doubles F + G + H
// with the sign of x. With QuietNaN the bypass test compares bit patterns
// (the same lanes, no invalid flag for a NaN lane); otherwise it is the
// ordered comparison.
template <bool QuietNaN = false, typename V>
inline void table_reduce(V x, UWord<V>& k, V& b, V& l) {
  using U = UWord<V>;
  constexpr uint64_t lo32 = 0xFFFFFFFFu;
  const U xb = bits(x);
  const U sign = xb & kSignBit;
  const U e = (xb >> 52) & 0x7FFu;
  const U m = (xb & 0x000FFFFFFFFFFFFFull) | 0x0010000000000000ull;
  const U mh = m >> 32;
  U w0, w1, w2;
  inv_two_pi_window(e, w0, w1, w2);
  const U w0h = w0 >> 32, w1h = w1 >> 32, w2h = w2 >> 32;
  const U ml_w1l = mul32(m, w1);
  const U ml_w1h = mul32(m, w1h);
  const U ml_w0l = mul32(m, w0);
  const U s1 = mul32(mh, w2h) + (mul32(m, w2h) >> 32) + (mul32(mh, w2) >> 32) + (ml_w1l & lo32);
  const U s2 = (s1 >> 32) + (ml_w1h & lo32) + mul32(mh, w1) + (ml_w1l >> 32);
  const U s3 = (s2 >> 32) + (ml_w0l & lo32) + mul32(mh, w1h) + (ml_w1h >> 32);
  const U s4 = (s3 >> 32) + (mul32(m, w0h) & lo32) + mul32(mh, w0) + (ml_w0l >> 32);
  const U p = (s4 << 32) + (s3 & lo32);
  const U q = (s2 << 32) + (s1 & lo32);

  const U one = sign | 0x3FF0000000000000ull;
  const U unit52 = sign | (uint64_t{0x3FF - 52} << 52);
  const U unit104 = sign | (uint64_t{0x3FF - 104} << 52);
  const V F = as_value<V>(one | (p >> 12));
  const V G = as_value<V>(unit52 | ((p & 0xFFFu) << 40) | (q >> 24)) - as_value<V>(unit52);
  const V H = as_value<V>(unit104 | ((q & 0xFFFFFFu) << 28)) - as_value<V>(unit104);

  const V s = F + kTableReduce.shifter;
  const V Fp = F - (s - kTableReduce.shifter);
  const V h = Fp + G;
  const V hT = as_value<V>(bits(h) & ~uint64_t{0x7FFFFFF});
  const V hB = h - hT;
  const V lo = ((Fp - h) + G) + H;
  const V z = (kTableReduce.c1 * hB + kTableReduce.c2 * hT) +
              (kTableReduce.two_pi * lo + kTableReduce.c2 * hB);
  const V head = kTableReduce.c1 * hT;
  const V bb = head + z;
  const V ll = (head - bb) + z;

  if constexpr (QuietNaN) {
    const auto small = as_signed(xb & kAbsMask) <= as_signed(std::bit_cast<uint64_t>(kTableReduce.bypass));
    b = choose(small, x, bb);
    l = choose(small, V{}, ll);
    k = zero_where(small, bits(s) & 0x1FFu);
  } else {
    const auto small = as_value<V>(xb & kAbsMask) <= kTableReduce.bypass;
    b = choose(small, x, bb);
    l = choose(small, V{}, ll);
    k = zero_where(small, bits(s) & 0x1FFu);
  }
}

// ---- Reconstruction from the 512-row table ------------------------------------------------------
// Short polynomials of the high-accuracy kernels and the table method.
struct ReconstructConstants {
  double s1, s2;  // sin b - b = (s2 q + s1) q b
  double c2, c3;  // cos b - 1 = ((c3 q + c2) q - 0.5) q
};
inline constexpr ReconstructConstants kReconstruct{
    .s1 = -0.1666666666665455,
    .s2 = 0.0083333229326095146,
    .c2 = 0.041666666666651524,
    .c3 = -0.0013888875887985619,
};

// sin(theta + b + l) from the row (CT, CL, SH, SL) of theta: the leading sum
// SH + b CL + b CT with its rounding errors, the polynomials for sin b - b and
// cos b - 1, and l to first order.
template <typename V>
inline V reconstruct512(V b, V l, V CT, V CL, V SH, V SL) {
  const V q = b * b;
  const V A1 = SH + b * CL;
  const V A = A1 + b * CT;
  const V eps = ((A1 - A) + b * CT) + ((SH - A1) + b * CL);
  const V ps = (((kReconstruct.s2 * q + kReconstruct.s1) * q) * b) * (CT + CL) + eps;
  const V pc = ((((kReconstruct.c3 * q + kReconstruct.c2) * q) - 0.5) * q) * SH + ps;
  const V w = l * ((CT + CL) - b * SH) + SL;
  return A + (pc + w);
}

// The same at row k of ZamSinCosTable512 (k + 128 for a cosine).
template <typename V>
inline V reconstruct512_at(UWord<V> row, V b, V l) {
  V CT, CL, SH, SL;
  row4(trig_tables::ZamSinCosTable512, row & 0x1FFu, CT, CL, SH, SL);
  return reconstruct512(b, l, CT, CL, SH, SL);
}

// ---- Float reduction modulo 2pi against the 256-row float table ---------------------------------
struct FloatLargeConstants {
  float shifter;    // 1.5 2^15: its unit in the last place is 2^-8
  float two_pi_hi;  // 12 significant bits
  float two_pi_lo;
  float two_pi;
  float bypass;     // 2^-20
  float s1, s2;     // sin r - r = ((s2 r^2 + s1) r^2) r
  float c1, c2;     // cos r - 1 = (c2 r^2 + c1) r^2
};
inline constexpr FloatLargeConstants kFloatLarge{
    .shifter = 49152.0f,
    .two_pi_hi = 6.283203125f,
    .two_pi_lo = -1.78178198e-05f,
    .two_pi = 6.28318548f,
    .bypass = 9.53674316e-07f,
    .s1 = -0.166666672f,
    .s2 = 0.00833329186f,
    .c1 = -0.5f,
    .c2 = 0.0416664928f,
};

// The 96-bit window of 2/pi of each lane's exponent.
inline void two_over_pi_window(uint32_t e, uint32_t& w0, uint32_t& w1, uint32_t& w2) {
  const uint32_t* row = trig_tables::TwoOverPiBits[e];
  w0 = row[0];
  w1 = row[1];
  w2 = row[2];
}
inline void two_over_pi_window(U4 e, U4& w0, U4& w1, U4& w2) {
  const uint32_t* p0 = trig_tables::TwoOverPiBits[e[0]];
  const uint32_t* p1 = trig_tables::TwoOverPiBits[e[1]];
  const uint32_t* p2 = trig_tables::TwoOverPiBits[e[2]];
  const uint32_t* p3 = trig_tables::TwoOverPiBits[e[3]];
  w0 = U4{p0[0], p1[0], p2[0], p3[0]};
  w1 = U4{p0[1], p1[1], p2[1], p3[1]};
  w2 = U4{p0[2], p1[2], p2[2], p3[2]};
}

// x = 2pi j/256 + r + r_lo (mod 2pi), j in 0 .. 255, |r| <= about pi/256,
// in 32-bit integer and float arithmetic only: the upper 64 bits of the
// fraction of x/2pi from ten 16 x 16-bit products of the significand with
// the exponent's 96-bit window (carries from below bit 32 of the fraction
// are dropped), the sign of x carried through the fraction's floats. With
// QuietNaN the bypass test compares bit patterns (the same lanes, no invalid
// flag for a NaN lane); otherwise it is the ordered comparison.
template <bool QuietNaN = false, typename V>
inline void float_large_reduce(V x, UWord<V>& j, V& r, V& r_lo) {
  using U = UWord<V>;
  const U b = bits(x);
  const U e = (b >> 23) & 0xFFu;
  const U m = (b & 0x7FFFFFu) + 0x800000u;
  const U s = b & kSignBitF;
  U W0, W1, W2;
  two_over_pi_window(e, W0, W1, W2);
  const U w5 = W0 >> 16, w4 = W0 & 0xFFFFu, w3 = W1 >> 16, w2 = W1 & 0xFFFFu;
  const U w1 = W2 >> 16, w0 = W2 & 0xFFFFu;
  const U mH = m >> 16, mL = m & 0xFFFFu;
  const U mL_w2 = mL * w2, mL_w3 = mL * w3, mL_w4 = mL * w4;
  const U K1 = ((mH * w0) >> 16) + ((mL * w1) >> 16) + (mL_w2 & 0xFFFFu) + mH * w1;
  const U K2 = (K1 >> 16) + (mL_w2 >> 16) + (mL_w3 & 0xFFFFu) + mH * w2;
  const U K3 = (K2 >> 16) + (mL_w3 >> 16) + (mL_w4 & 0xFFFFu) + mH * w3;
  const U K4 = (K3 >> 16) + (mL_w4 >> 16) + ((mL * w5) & 0xFFFFu) + mH * w4;
  const U R0 = (K4 << 16) + (K3 & 0xFFFFu);
  const U R1 = (K2 << 16) + (K1 & 0xFFFFu);

  const V y = as_value<V>(s | 0x3F800000u | (R0 >> 9));
  const V t = y + kFloatLarge.shifter;
  const V yr = t - kFloatLarge.shifter;
  j = bits(t) & 0xFFu;
  const V t_hi = y - yr;
  const U unit23 = s | 0x34000000u;
  const U unit46 = s | 0x28800000u;
  const V mid = as_value<V>(unit23 | ((R0 & 0x1FFu) << 14) | (R1 >> 18)) - as_value<V>(unit23);
  const V low = as_value<V>(unit46 | ((R1 & 0x3FFFFu) << 5)) - as_value<V>(unit46);
  const V sigma = t_hi + mid;
  const V sigma_hi = as_value<V>(bits(sigma) & 0xFFFFF000u);
  const V sigma_lo = sigma - sigma_hi;
  const V eps = (mid + (t_hi - sigma)) + low;
  const V P = kFloatLarge.two_pi_hi * sigma_hi;
  const V corr = (kFloatLarge.two_pi_hi * sigma_lo + kFloatLarge.two_pi_lo * sigma_hi) +
                 (kFloatLarge.two_pi * eps + kFloatLarge.two_pi_lo * sigma_lo);
  const V rr = P + corr;
  const V rl = (P - rr) + corr;
  if constexpr (QuietNaN) {
    const auto small = as_signed(b & kAbsMaskF) <= as_signed(std::bit_cast<uint32_t>(kFloatLarge.bypass));
    r = choose(small, x, rr);
    r_lo = choose(small, V{}, rl);
  } else {
    const auto small = as_value<V>(b & kAbsMaskF) <= kFloatLarge.bypass;
    r = choose(small, x, rr);
    r_lo = choose(small, V{}, rl);
  }
}

// The two groupings of the final sum.
enum class FloatLargeSum { kSinOrCos, kSinCos };

// sin(a_j + r + r_lo) from the row (f0, f1, f2, f3) of a_j.
template <FloatLargeSum Grouping, typename V>
inline V float_large_eval(V f0, V f1, V f2, V f3, V r, V r_lo) {
  const V r2 = r * r;
  const V p = ((kFloatLarge.s2 * r2 + kFloatLarge.s1) * r2) * r;
  const V Z = r * f3;
  const V H = f1 + Z;
  const V eps1 = (f1 - H) + Z;
  const V D = (f0 + f3) - r * f1;
  const V Fr = f0 * r;
  const V S = Fr + H;
  const V eps2 = (H - S) + Fr;
  const V eps = eps2 + eps1;
  const V T = ((kFloatLarge.c2 * r2 + kFloatLarge.c1) * r2) * f1 + (r_lo * D + f2);
  if constexpr (Grouping == FloatLargeSum::kSinOrCos) {
    return S + (T + (p * D + eps));
  } else {
    return S + ((p * D + T) + eps);
  }
}

// The same at row j of sTrigSinTable (j + 64 for a cosine).
template <FloatLargeSum Grouping, typename V>
inline V float_large_eval_at(UWord<V> row, V r, V r_lo) {
  V f0, f1, f2, f3;
  row4(trig_tables::sTrigSinTable, row & 0xFFu, f0, f1, f2, f3);
  return float_large_eval<Grouping>(f0, f1, f2, f3, r, r_lo);
}

}  // namespace qor_vm::trig_lanes
