// The formulas of the float complementary error function and the careful
// path of its three kernels (serfc.cpp holds the kernels and the
// description of all three).
#pragma once

#include <bit>
#include <cstdint>

#include "vm/core/lanes/held.h"
#include "vm/core/lanes/raise.h"
#include "vm/kernels/special/double_halves.h"
#include "vm/kernels/special/exp128.h"
#include "vm/kernels/special/exp128_tables.h"
#include "vm/kernels/special/serfc_tables.h"
#include "vm/kernels/special/special_lanes.h"

namespace qor_vm::serfc {
namespace {


using namespace qor_vm::special;
namespace tables = qor_vm::special_tables;

struct SErfcConstants {
  // Enhanced performance: R(a) = sum c_i (a - 5)^i, one polynomial of
  // degree 13 up to the gate (the slot's bound in kBounds below), and
  // e^rho by its series to 1/24 for -ln 2/2 <= rho <= ln 2/2.
  float c[14];
  float log2e, ln2, shifter, two_m20, c24, c6;
  // High and low accuracy: e^rho by its series to 1/24 beside 2^(j/128);
  // R from the interval records of serfc_tables.h (degree 6 in a - z on 23
  // quarter octaves, degree 3 in a on 150 sixteenth octaves).
  double inv_ln2_128, ln2_128, shifter_d, d24, d6;
  float top;        // 10.054195404052734: above it +0, status 4
  float saturate;   // below minus it 2 (high and low accuracy: from -3.8325...)
  float two_limit;  // -3.8325066566467285: from it down 2 exactly (high and low accuracy)
};

constexpr SErfcConstants k{
    .c = {0.11072559654712677f, -0.021310918033123016f, 0.003952242434024811f,
          -0.0007702101138420403f, 0.00019686296582221985f, -2.3253605831996538e-05f,
          -9.63324691838352e-06f, -1.9875965051596722e-07f, 1.661456053625443e-06f,
          -1.4515673285586672e-07f, -7.412090496927703e-08f, 7.518818456730969e-09f,
          1.7233910964975507e-09f, -2.1661035465303513e-10f},
    .log2e = 1.4426950216293335f,
    .ln2 = 0.6931471824645996f,
    .shifter = 12582912.0f,
    .two_m20 = 9.5367431640625e-07f,
    .c24 = 0.0416666679084301f,
    .c6 = 0.1666666716337204f,
    .inv_ln2_128 = exp128::k.inv_ln2_128,
    .ln2_128 = exp128::k.ln2_128,
    .shifter_d = exp128::k.shifter,
    .d24 = exp128::k.c24,
    .d6 = exp128::k.c6,
    .top = 10.054195404052734f,
    .saturate = 10.054195404052734f,
    .two_limit = -3.8325066566467285f,
};

constexpr uint32_t kSign = 0x80000000u;
constexpr uint32_t kAbs = 0x7FFFFFFFu;
constexpr uint64_t kSignD = uint64_t{0x8000000000000000};
constexpr uint64_t kAbsD = uint64_t{0x7FFFFFFFFFFFFFFF};

enum class Accuracy { Low, High, Enhanced };

// ---- The formulas -------------------------------------------------------------------------
// The enhanced-performance constants in every lane, built from k; the fast
// path reads them through an unhoisted() pointer once for the vectors of a
// step, so that none is lifted out of the loop and spilled before the first
// element.
struct SErfcEnhancedLanes {
  U4 sign, abs;
  I4 bias;  // 147: the biased exponent of 2^20
  F4 five, log2e, shifter, ln2, c24, c6, half, one, two_m20, two;
  F4 c[14];
};

constexpr SErfcEnhancedLanes enhanced_lanes(const SErfcConstants& c) {
  SErfcEnhancedLanes l{};
  l.sign = every_lane(kSign);
  l.abs = every_lane(kAbs);
  l.bias = I4{147, 147, 147, 147};
  l.five = every_lane(5.0f);
  l.log2e = every_lane(c.log2e);
  l.shifter = every_lane(c.shifter);
  l.ln2 = every_lane(c.ln2);
  l.c24 = every_lane(c.c24);
  l.c6 = every_lane(c.c6);
  l.half = every_lane(0.5f);
  l.one = every_lane(1.0f);
  l.two_m20 = every_lane(c.two_m20);
  l.two = every_lane(2.0f);
  for (int32_t i = 0; i < 14; ++i) l.c[i] = every_lane(c.c[i]);
  return l;
}

alignas(16) constexpr SErfcEnhancedLanes kEnhanced = enhanced_lanes(k);

// m: the magnitude bits of x.
[[gnu::always_inline]] inline F4 enhanced_formula_of(F4 x, U4 m, const SErfcEnhancedLanes& c) {
  const U4 sign = bits(x) & c.sign;
  const F4 a = from_bits(m);
  const F4 t = a - c.five;
  const F4 u = t * t;
  const F4 q = x * x;
  const F4 kk = (q * c.log2e + c.shifter) - c.shifter;
  const F4 rho = kk * c.ln2 - q;
  const F4 E = (((rho * c.c24 + c.c6) * rho + c.half) * rho + c.one) * rho + c.one;
  // 2^-k as 2^(20 - k) (biased exponent 147 - k) times 2^-20, with x's sign.
  const I4 ki = to_int(kk);
  const F4 s = from_bits(as_unsigned((c.bias - ki) << 23) | sign) * c.two_m20;
  const F4 odd =
      ((((((c.c[13] * u + c.c[11]) * u + c.c[9]) * u + c.c[7]) * u + c.c[5]) * u + c.c[3]) * u +
       c.c[1]);
  const F4 even =
      ((((((c.c[12] * u + c.c[10]) * u + c.c[8]) * u + c.c[6]) * u + c.c[4]) * u + c.c[2]) * u +
       c.c[0]);
  const F4 P = odd * t + even;
  // beta = 2 for a set sign bit: the sign bit moved down onto 2's exponent.
  const F4 beta = from_bits(sign >> 1);
  return P * (E * s) + beta;
}

[[gnu::always_inline]] inline F4 enhanced_formula(F4 x, const SErfcEnhancedLanes& c) {
  return enhanced_formula_of(x, bits(x) & c.abs, c);
}

template <Accuracy A>
inline D2 double_half(D2 x, uint64_t row0, uint64_t row1) {
  const U2 sign = bits(x) & kSignD;
  const D2 a = from_bits(bits(x) & kAbsD);
  const D2 v = -a * a;
  const D2 shifted = v * k.inv_ln2_128 + k.shifter_d;
  const D2 m = shifted - k.shifter_d;
  const U2 j = bits(shifted) & 127u;
  const D2 rho = v - m * k.ln2_128;
  // 2^e with x's sign, e = (m - j)/128 from the low bits of the shifted sum.
  const U2 field = ((bits(shifted) >> 7) << 52) & uint64_t{0x7FF0000000000000};
  const D2 scale = from_bits(((field + uint64_t{0x3FF0000000000000}) & kAbsD) | sign);
  const D2 E = (((((rho * k.d24 + k.d6) * rho + 0.5) * rho + 1.0) * rho + 1.0) * scale) *
               lookup(tables::exp128, j);
  D2 R;
  if constexpr (A == Accuracy::High) {
    const Rows2 rows = rows_of<8>(tables::serfc_ha, row0, row1);
    D2 c0, c1, c2, c3, c4, c5, c6, z;
    columns(rows, 0, c0, c1);
    columns(rows, 2, c2, c3);
    columns(rows, 4, c4, c5);
    columns(rows, 6, c6, z);
    const D2 tau = a - z;
    R = (((((c6 * tau + c5) * tau + c4) * tau + c3) * tau + c2) * tau + c1) * tau + c0;
  } else {
    const Rows2 rows = rows_of<4>(tables::serfc_la, row0, row1);
    D2 c0, c1, c2, c3;
    columns(rows, 0, c0, c1);
    columns(rows, 2, c2, c3);
    R = ((c3 * a + c2) * a + c1) * a + c0;
  }
  const D2 beta = from_bits(bits(splat2(2.0)) & as_unsigned(as_signed(sign) < 0));
  return R * E + beta;
}

// Records from the encoding: ((b & mask) - base) >> shift, 0 when negative.
template <Accuracy A>
inline U4 record(F4 x) {
  const I4 b = as_signed(bits(x));
  const I4 i = A == Accuracy::High ? ((b & 0x7FE00000) - 0x3E600000) >> 21
                                   : ((b & 0x7FF80000) - 0x3C780000) >> 19;
  return as_unsigned(i & ~(i >> 31));
}

template <Accuracy A>
inline F4 formula(F4 x) {
  if constexpr (A == Accuracy::Enhanced) {
    return enhanced_formula(x, kEnhanced);
  } else {
    const U4 i = record<A>(x);
    return qor_vm::special::narrow(double_half<A>(widen_low(x), i[0], i[1]),
                                   double_half<A>(widen_high(x), i[2], i[3]));
  }
}

// ---- High and low accuracy, off the gate -----------------------------------------------------
// The double formula on the halves of K float vectors in lockstep (each
// operation applied to all 2K halves side by side, so that their dependent
// chains overlap), the same roundings in the same order: x^2 carries the
// exponent reduction with the sign folded into the constants
// (-(a^2) c = a^2 (-c), and the series in rho = -w alternates the signs of
// its partial sums, the last one giving -E), 2^e is built from the shifted
// sum's low bits by one shift, beta is the sign bit moved down onto 2.0's
// exponent, and the rows come from the encodings by vector operations.

// A constant of the prologue: held in a register (one load for all halves)
// or left to the compiler, which folds its load into the instructions that
// use it; which is faster depends on the registers the rest of the formula
// needs.
template <bool InRegister, typename V>
[[gnu::always_inline]] inline V held(V v) {
  if constexpr (InRegister) {
    return qor_vm::lanes::held(v);
  } else {
    return v;
  }
}

template <int32_t N>
struct Halves {
  __m128d a[N];     // |x| of each half
  __m128i sign[N];  // its sign bits
  __m128d e[N];     // -e^(-x^2)
};

// 2^(j/128) of both lanes, j the low seven bits of each 64-bit word of s:
// the words moved out whole and masked in the general registers, where the
// loads need them anyway (no vector operation besides the two moves and the
// load into the high lane).
[[gnu::always_inline]] inline __m128d power_of_j(__m128i s) {
  const auto low = static_cast<uint64_t>(_mm_cvtsi128_si64(s));
  const auto high = static_cast<uint64_t>(_mm_extract_epi64(s, 1));
  return _mm_loadh_pd(_mm_load_sd(tables::exp128 + (low & 127u)), tables::exp128 + (high & 127u));
}

template <bool InRegister, int32_t K>
[[gnu::always_inline]] inline Halves<2 * K> minus_gauss(const F4 (&x)[K]) {
  using namespace halves;
  constexpr int32_t N = 2 * K;
  Halves<N> h;
  const __m128d abs_mask =
      held<InRegister>(_mm_castsi128_pd(_mm_set1_epi64x(static_cast<int64_t>(kAbsD))));
  __m128d q[N], sh[N], w[N], scale[N], e[N];
#pragma GCC unroll 8
  for (int32_t i = 0; i < K; ++i) {
    const __m128d lo = _mm_cvtps_pd(x[i]);
    const __m128d hi = _mm_cvtps_pd(_mm_movehl_ps(x[i], x[i]));
    h.a[2 * i] = _mm_and_pd(lo, abs_mask);
    h.a[2 * i + 1] = _mm_and_pd(hi, abs_mask);
    h.sign[2 * i] = _mm_castpd_si128(_mm_xor_pd(lo, h.a[2 * i]));
    h.sign[2 * i + 1] = _mm_castpd_si128(_mm_xor_pd(hi, h.a[2 * i + 1]));
  }
#pragma GCC unroll 8
  for (int32_t i = 0; i < N; ++i) q[i] = _mm_mul_pd(h.a[i], h.a[i]);
  // shifted = -(a^2) / (ln2/128) + shifter, m = shifted - shifter, w = -rho.
  const __m128d neg_inv = held<InRegister>(_mm_set1_pd(-k.inv_ln2_128));
  const __m128d shifter = held<InRegister>(_mm_set1_pd(k.shifter_d));
#pragma GCC unroll 8
  for (int32_t i = 0; i < N; ++i) sh[i] = _mm_add_pd(_mm_mul_pd(q[i], neg_inv), shifter);
  const __m128d ln2_128 = held<InRegister>(_mm_set1_pd(k.ln2_128));
#pragma GCC unroll 8
  for (int32_t i = 0; i < N; ++i) {
    w[i] = _mm_add_pd(q[i], _mm_mul_pd(_mm_sub_pd(sh[i], shifter), ln2_128));
  }
  // 2^e with x's sign.
#pragma GCC unroll 8
  for (int32_t i = 0; i < N; ++i) scale[i] = signed_power(sh[i], h.sign[i]);
  // The series of e^rho, rho = -w: partial sums of alternating sign.
  const __m128d neg_d24 = held<InRegister>(_mm_set1_pd(-k.d24));
  const __m128d d6 = held<InRegister>(_mm_set1_pd(k.d6));
  const __m128d half = held<InRegister>(_mm_set1_pd(0.5));
  const __m128d one = held<InRegister>(_mm_set1_pd(1.0));
#pragma GCC unroll 8
  for (int32_t i = 0; i < N; ++i) e[i] = _mm_add_pd(_mm_mul_pd(w[i], neg_d24), d6);
#pragma GCC unroll 8
  for (int32_t i = 0; i < N; ++i) e[i] = _mm_sub_pd(_mm_mul_pd(e[i], w[i]), half);
#pragma GCC unroll 8
  for (int32_t i = 0; i < N; ++i) e[i] = _mm_add_pd(_mm_mul_pd(e[i], w[i]), one);
#pragma GCC unroll 8
  for (int32_t i = 0; i < N; ++i) e[i] = _mm_sub_pd(_mm_mul_pd(e[i], w[i]), one);
  // -e^(-x^2): the last partial sum carries the minus sign. 2^(j/128) is
  // read at j taken from the shifted sum's words in the general registers.
#pragma GCC unroll 8
  for (int32_t i = 0; i < N; ++i) {
    h.e[i] = _mm_mul_pd(_mm_mul_pd(e[i], scale[i]), power_of_j(_mm_castpd_si128(sh[i])));
  }
  return h;
}

// Columns j and j + 1 of the two rows of half i (lanes 2(i mod 2) and
// 2(i mod 2) + 1 of vector i / 2): one 16-byte load a row, unpacked.
[[gnu::always_inline]] inline void half_columns(const halves::Rows4d* row, int32_t i, int32_t j,
                                                __m128d& first, __m128d& second) {
  halves::row_columns(row[i / 2].lane[2 * (i % 2)], row[i / 2].lane[2 * (i % 2) + 1], j, first,
                      second);
}

// Column j of the two rows of half i, one 8-byte load a row: twice the
// loads of half_columns, but no unpacking and one register less a column
// pair, which the seven columns of the high-accuracy rows need.
[[gnu::always_inline]] inline __m128d half_column(const halves::Rows4d* row, int32_t i,
                                                  int32_t j) {
  return _mm_loadh_pd(_mm_load_sd(row[i / 2].lane[2 * (i % 2)] + j),
                      row[i / 2].lane[2 * (i % 2) + 1] + j);
}

// beta - R (-E) on every half, beta = 2 for a set sign bit of x (the sign
// bit moved onto 2.0's exponent), narrowed to floats. -E has the opposite
// sign of x (its scale carries x's sign, the series' last partial sum is
// negative and nothing underflows), so with SignFromE beta is -E's clear
// sign bit moved down instead: x's sign bits need not be held through the
// polynomial (a gain for the high accuracy's long one only).
template <bool SignFromE, int32_t K>
[[gnu::always_inline]] inline void finish(const Halves<2 * K>& h, __m128d (&r)[2 * K],
                                          F4 (&y)[K]) {
#pragma GCC unroll 8
  for (int32_t i = 0; i < 2 * K; ++i) {
    const __m128i sign =
        SignFromE ? _mm_castpd_si128(_mm_andnot_pd(h.e[i], _mm_set1_pd(-0.0))) : h.sign[i];
    r[i] = _mm_sub_pd(_mm_castsi128_pd(_mm_srli_epi64(sign, 1)), _mm_mul_pd(r[i], h.e[i]));
  }
#pragma GCC unroll 8
  for (int32_t i = 0; i < K; ++i) {
    y[i] = _mm_movelh_ps(_mm_cvtpd_ps(r[2 * i]), _mm_cvtpd_ps(r[2 * i + 1]));
  }
}

// The table rows of K float vectors: row max(((b & Mask) - Base) >> Shift, 0)
// of 2^RowBits bytes for each encoding b.
template <uint32_t Mask, uint32_t Base, int Shift, int RowBits, int32_t K>
[[gnu::always_inline]] inline void clamped_rows(const F4 (&x)[K], const double* table,
                                                halves::Rows4d (&row)[K]) {
  using namespace halves;
#pragma GCC unroll 8
  for (int32_t i = 0; i < K; ++i) {
    const __m128i k_row = _mm_srai_epi32(field_from(x[i], Mask, Base), Shift);
    row[i] = rows_at(table, _mm_slli_epi32(_mm_max_epi32(k_row, _mm_setzero_si128()), RowBits));
  }
}

// High accuracy on K float vectors x whose table rows are given.
template <int32_t K>
[[gnu::always_inline]] inline void high_fast_on_rows(const F4 (&x)[K], const halves::Rows4d (&row)[K],
                                                     F4 (&y)[K]) {
  using namespace halves;
  constexpr int32_t N = 2 * K;
  const Halves<N> h = minus_gauss<false>(x);
  // R on the rows c0 .. c6, each column read where it is used; z is the
  // rows' last column.
  __m128d t[N], r[N];
#pragma GCC unroll 8
  for (int32_t i = 0; i < N; ++i) t[i] = _mm_sub_pd(h.a[i], half_column(row, i, 7));
#pragma GCC unroll 8
  for (int32_t i = 0; i < N; ++i) {
    r[i] = _mm_add_pd(_mm_mul_pd(half_column(row, i, 6), t[i]), half_column(row, i, 5));
  }
#pragma GCC unroll 8
  for (int32_t j = 4; j >= 0; --j) {
#pragma GCC unroll 8
    for (int32_t i = 0; i < N; ++i) r[i] = _mm_add_pd(_mm_mul_pd(r[i], t[i]), half_column(row, i, j));
  }
  finish<true, K>(h, r, y);
}

// Rows of 64 bytes: record max(((b & mask) - base) >> 21, 0) of each
// encoding b, its byte offset formed in the general registers from the
// lanes' words (two 64-bit moves a vector). The low 21 bits of
// (b & mask) - base are zero, so the offset (record << 6) is the clamped
// difference shifted right by 15.
[[gnu::always_inline]] inline const double* high_row(uint32_t b) {
  const int32_t d = static_cast<int32_t>(b & 0x7FE00000u) - 0x3E600000;
  const auto offset = static_cast<uint32_t>(d < 0 ? 0 : d) >> 15;
  return reinterpret_cast<const double*>(reinterpret_cast<const char*>(tables::serfc_ha) + offset);
}

template <int32_t K>
[[gnu::always_inline]] inline void high_fast(const F4 (&x)[K], F4 (&y)[K]) {
  halves::Rows4d row[K];
#pragma GCC unroll 8
  for (int32_t i = 0; i < K; ++i) {
    const auto low = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_castps_si128(x[i])));
    const auto high = static_cast<uint64_t>(_mm_extract_epi64(_mm_castps_si128(x[i]), 1));
    row[i] = {{high_row(static_cast<uint32_t>(low)), high_row(static_cast<uint32_t>(low >> 32)),
               high_row(static_cast<uint32_t>(high)), high_row(static_cast<uint32_t>(high >> 32))}};
  }
  high_fast_on_rows<K>(x, row, y);
}

// Low accuracy: the cubic in a on rows of 32 bytes (c0, c1), (c2, c3),
// record max(((b & mask) - base) >> 19, 0); R E + beta is beta - R (-E),
// beta from -E's sign (no sign bits held through the cubic: a register a
// half, which the steps of three vectors need).
template <int32_t K>
[[gnu::always_inline]] inline void low_fast(const F4 (&x)[K], F4 (&y)[K]) {
  using namespace halves;
  constexpr int32_t N = 2 * K;
  Rows4d row[K];
  clamped_rows<0x7FF80000u, 0x3C780000u, 19, 5>(x, tables::serfc_la, row);
  const Halves<N> h = minus_gauss<true>(x);
  __m128d lo[N], hi[N], r[N];
#pragma GCC unroll 8
  for (int32_t i = 0; i < N; ++i) half_columns(row, i, 2, lo[i], hi[i]);
#pragma GCC unroll 8
  for (int32_t i = 0; i < N; ++i) r[i] = _mm_add_pd(_mm_mul_pd(hi[i], h.a[i]), lo[i]);
#pragma GCC unroll 8
  for (int32_t i = 0; i < N; ++i) half_columns(row, i, 0, lo[i], hi[i]);
#pragma GCC unroll 8
  for (int32_t i = 0; i < N; ++i) r[i] = _mm_add_pd(_mm_mul_pd(r[i], h.a[i]), hi[i]);
#pragma GCC unroll 8
  for (int32_t i = 0; i < N; ++i) r[i] = _mm_add_pd(_mm_mul_pd(r[i], h.a[i]), lo[i]);
  finish<true, K>(h, r, y);
}

// The fast formula of a slot on K float vectors computed together.
template <Accuracy A, int32_t K>
[[gnu::always_inline]] inline void fast_vectors(const F4 (&x)[K], F4 (&y)[K]) {
  if constexpr (A == Accuracy::High) {
    high_fast<K>(x, y);
  } else if constexpr (A == Accuracy::Low) {
    low_fast<K>(x, y);
  } else {
    const SErfcEnhancedLanes& c = unhoisted(kEnhanced, x[0]);
#pragma GCC unroll 8
    for (int32_t i = 0; i < K; ++i) y[i] = enhanced_formula(x[i], c);
  }
}

// Enhanced performance on K float vectors x with their magnitude bits m.
template <int32_t K>
[[gnu::always_inline]] inline void enhanced_fast_of(const F4 (&x)[K], const U4 (&m)[K], F4 (&y)[K]) {
  const SErfcEnhancedLanes& c = unhoisted(kEnhanced, x[0]);
#pragma GCC unroll 8
  for (int32_t i = 0; i < K; ++i) y[i] = enhanced_formula_of(x[i], m[i], c);
}

// The gate on the magnitude bits as signed integers: a lane is beyond it
// when its magnitude bits are above gate_bits<A>.
template <Accuracy A>
constexpr int32_t gate_bits = A == Accuracy::High ? 0x4120DDFB : 0x4120DDFC;

template <Accuracy A>
inline I4 beyond_gate(F4 x) {
  const I4 m = as_signed(bits(x) & kAbs);
  return m > gate_bits<A>;
}

// ---- The careful path
// ----------------------------------------------------------------------- The
// formula on stand-ins where it could leave its tables, then the fix-ups.
// The range tests compare encodings, which raise no flag for a NaN: x > c
// for a positive c is the signed encoding above c's, x < c for a negative c
// the encoding above c's as unsigned (the sign bit flipped, then signed). A
// NaN lane may pass either; its result is set last.
inline I4 above_positive(F4 x, float c) {
  return as_signed(bits(x)) > as_signed(every_lane(std::bit_cast<uint32_t>(c)));
}
inline I4 below_negative(F4 x, float c) {
  return as_signed(bits(x) ^ kSign) > as_signed(every_lane(std::bit_cast<uint32_t>(c) ^ kSign));
}

// A vector of infinities and NaNs only has exact results (+0, 2, the NaN):
// high accuracy and enhanced performance do not run the formula on it, whose
// stand-in 0 would raise inexact. The top bound's +0 in high accuracy comes
// from the fix-ups, not from arithmetic: its underflow is raised here.

template <Accuracy A>
inline F4 careful(F4 x) {
  const I4 gate = beyond_gate<A>(x);
  I4 stand_in = gate;
  if constexpr (A == Accuracy::High) stand_in |= as_signed(bits(x) & kAbs) < 0x32000000;
  F4 y;
  if constexpr (A == Accuracy::Low) {
    // The low-accuracy formula is exact on the stand-in 0: a finite lane
    // beyond the gate, whose result +0 or 2 is rounded, raises inexact here.
    if (lane_mask(gate & (as_signed(bits(x) & kAbs) < 0x7F800000)) != 0) qor_vm::kernels::raise_inexact();
    y = formula<A>(from_bits(bits(x) & ~as_unsigned(stand_in)));
  } else {
    const I4 finite = as_signed(bits(x) & kAbs) < 0x7F800000;
    y = lane_mask(finite) != 0 ? formula<A>(from_bits(bits(x) & ~as_unsigned(stand_in)))
                               : splat4(0.0f);
  }
  if constexpr (A == Accuracy::High) {
    if (lane_mask(as_signed(bits(x)) == as_signed(every_lane(std::bit_cast<uint32_t>(k.top)))) != 0) {
      qor_vm::kernels::raise_underflow();
    }
  }
  const I4 nan = x != x;
  const I4 high = above_positive(x, k.top);
  const I4 low = below_negative(x, -k.saturate);
  if constexpr (A == Accuracy::Enhanced) {
    y = choose(high, splat4(0.0f), y);
    y = choose(low, splat4(2.0f), y);
    y = choose(nan, x, y);
  } else {
    y = choose(high | (x == k.top), splat4(0.0f), y);
    // From the limit down, the limit itself included, the result is 2
    // exactly; the equality is taken on the encodings like the range tests.
    const I4 at_two_limit = as_signed(bits(x)) == as_signed(every_lane(std::bit_cast<uint32_t>(k.two_limit)));
    y = choose(below_negative(x, k.two_limit) | at_two_limit, splat4(2.0f), y);
    // x * 2 quiets a NaN lane. A finite lane of magnitude 2^127 or more
    // would overflow there: its factors become 1 + 2^-23, whose inexact
    // square keeps the inexact flag of its result (+0 or 2, both rounded)
    // without the overflow.
    const I4 m = as_signed(bits(x) & kAbs);
    const F4 huge = from_bits(as_unsigned((m > 0x7EFFFFFF) & (m < 0x7F800000)));
    const F4 nearly_one = splat4(1.00000012f);
    const F4 doubled = _mm_blendv_ps(x, nearly_one, huge) * _mm_blendv_ps(splat4(2.0f), nearly_one, huge);
    y = choose(nan, doubled, y);
  }
  return y;
}

// Finite arguments above the top bound: their results are +0 and reported.
inline uint32_t reported_lanes(F4 x) {
  const I4 m = as_signed(bits(x) & kAbs);
  return lane_mask(above_positive(x, k.top) & (m < 0x7F800000));
}
}  // namespace

}  // namespace qor_vm::serfc
