// The lane formulas of the double power kernels, shared by the array-exponent
// and the scalar-exponent families and by the float kernels that compute in
// double.
//
// High and low accuracy: log2 x as a double-double from one 1025-entry
// reciprocal table and its (hi, lo) logarithms with a degree-6 series, the
// product with y from split parts, and 2^(y*log2 x) from 128 pairs of
// 2^(j/128) with a degree-5 series; they differ only in the last step.
// Enhanced performance: natural logarithms from the reciprocal estimate, a
// 513-entry table and a cubic, then linear interpolation between powers
// 2^(j/2048). A lane is plain when its base is a positive normal number, |y|
// is below 2^1017 and the product is below the formula's bound (a parameter:
// each family has its own); other lanes are recomputed by a scalar routine.
//
// Every formula exists for one lane (the tails) and for P packed lane pairs
// side by side (the blocks), with the same operations in the same order.
#pragma once

#include <smmintrin.h>

#include <cstdint>

#include "vm/core/frame.h"
#include "vm/core/loops/settle.h"
#include "vm/kernels/pow/pow_common.h"
#include "vm/kernels/pow/pow_tables.h"
#include "vm/shared/log/ln_tables.h"

namespace qor_vm::powk {

struct PowConstants {
  double lambda = 1.442694902420044;  // log2(e) to 23 significant bits
  // p(u) ~ log2(1 + u/lambda) - u on |u| <= 2^-11 (table spacing 2^-10).
  double c1 = 9.597935033233511e-08;
  double c2 = -0.3465736568077919;
  double c3 = 0.16015105075297303;
  double c4 = -0.08325619496072671;
  double c5 = 0.04616704187202374;
  double c6 = -0.026667131649815552;
  double shifter = 52776558133248.0;  // 1.5*2^45
  // 2^r - 1 ~ r*(e1 + r*(e2 + ...)) on |r| <= 2^-8.
  double e1 = 0.6931471805599453;
  double e2 = 0.2402265069591007;
  double e3 = 0.055504108664821576;
  double e4 = 0.009618129107628477;
  double e5 = 0.0013333558146428443;
};
inline constexpr PowConstants kPowC;

struct PowEpConstants {
  double ln2 = 0.6931471805599453;
  // ln(1+t) ~ t + t^2*(a2 + a3*t) on |t| <= 2^-8.
  double a2 = -0.49999999999988803;
  double a3 = 0.33333333333308374;
  double split_point = 724.0;
  double inv_step = 2954.639443740597;  // 2048/ln2
  double half = 0.5;
  double shifter = 6755399441055744.0;  // 1.5*2^52
  double step = 0.00033850805268231294;  // 2^(1/2048) - 1
};
inline constexpr PowEpConstants kPowEpC;

// Bounds of the products, as the high word of |product| that is no longer
// plain: the array-exponent kernels flag |y*log2 x| >= 999.99951171875, the
// scalar-exponent kernels |y*log2 x| >= 1021.99951171875; the enhanced
// kernels flag |y*ln x| >= 708.39599609375; the float kernels that compute in
// double flag |y*ln x| >= 103.97210693359375 (results beyond the float range
// are still formed exactly enough to narrow to infinity or zero).
inline constexpr uint32_t kPowLog2Bound = 0x408F3FFFu;
inline constexpr uint32_t kPowxLog2Bound = 0x408FEFFFu;
inline constexpr uint32_t kPowLnBound = 0x4086232Bu;
inline constexpr uint32_t kFloatPowLnBound = 0x4059FE37u;

// Lane tests shared by the kernels: base not a positive normal number, or
// |y| >= 2^1017, infinite or NaN.
inline bool plain_arguments(double x, double y) {
  return static_cast<int32_t>(high_word(x) + 0x00100000u) >= 0x00200000 &&
         (high_word(y) & 0x7FFFFFFFu) < 0x7F800000u;
}

// ---- High and low accuracy, one lane --------------------------------------------------
// y*log2 x = N/128 + rho; returns false when |y*log2 x| is too large for the
// vector formula.
template <uint32_t Bound>
inline bool log2_product(double x, double y, int32_t& N, double& rho) {
  const uint32_t hx = high_word(x);
  const uint32_t idx = ((hx & 0x000FFE00u) + 0x200u) >> 10;
  const int32_t k = static_cast<int32_t>(hx - 0x3FE7FE00u) >> 20;
  const double m = with_exponent_field(x, 1023);
  const double T = pow_tables::kPowRecip[idx];
  const double P = m * T;
  const double mh = clear_low_bits(m, 27);
  const double ml = m - mh;
  const double err = ml * T + (mh * T - P);
  const double u0 = P - kPowC.lambda;
  const double K = static_cast<double>(k) + pow_tables::kPowLog2[idx].hi;
  const double s1 = K + u0;
  const double s2 = s1 + err;
  const double lo1 = (K - s1) + u0;
  const double lo2 = (s1 - s2) + err;
  const double u = u0 + err;
  const double p =
      u * (kPowC.c1 + u * (kPowC.c2 + u * (kPowC.c3 + u * (kPowC.c4 + u * (kPowC.c5 + u * kPowC.c6)))));
  const double t = p + ((lo2 + lo1) + pow_tables::kPowLog2[idx].lo);
  const double V = s2 + t;
  const double v_lo = t - (V - s2);
  const double yh = clear_low_bits(y, 27);
  const double yl = y - yh;
  const double vh = clear_low_bits(V, 27);
  const double vl = V - vh;
  const double H = yh * vh;
  const double W = H + kPowC.shifter;
  N = static_cast<int32_t>(static_cast<uint32_t>(bits(W)));
  rho = ((yl * vh + (yh * vl + yl * vl)) + v_lo * y) + (H - (W - kPowC.shifter));
  return (high_word(H) & 0x7FFFFFFFu) < Bound;
}

inline double scale_of(int32_t N) { return power_of_two_field(static_cast<uint32_t>(1023 + (N >> 7))); }

template <uint32_t Bound>
inline bool pow_lane_ha(double x, double y, double& out) {
  int32_t N;
  double rho;
  const bool plain = log2_product<Bound>(x, y, N, rho);
  const pow_tables::HiLo c = pow_tables::kExp2Pairs[static_cast<uint32_t>(N) & 127u];
  const double rho2 = rho * rho;
  const double rho4 = rho2 * rho2;
  const double z = (((((kPowC.e5 * rho + kPowC.e4) * rho4) * c.hi + c.lo) +
                     ((kPowC.e3 * rho + kPowC.e2) * rho2) * c.hi) +
                    (rho * kPowC.e1) * c.hi) +
                   c.hi;
  out = z * scale_of(N);
  return plain;
}

// The low-accuracy series of 2^rho - 1 over rho, e1 + rho (e2 + ...) (the
// result is series * (rho G) + G, G = 2^N's part); P pairs further down.
QOR_ALWAYS_INLINE double la_series(double rho) {
  return kPowC.e1 + rho * (kPowC.e2 + rho * (kPowC.e3 + rho * (kPowC.e4 + rho * kPowC.e5)));
}

template <uint32_t Bound>
inline bool pow_lane_la(double x, double y, double& out) {
  int32_t N;
  double rho;
  const bool plain = log2_product<Bound>(x, y, N, rho);
  const double G = scale_of(N) * pow_tables::kExp2Pairs[static_cast<uint32_t>(N) & 127u].hi;
  out = la_series(rho) * (rho * G) + G;
  return plain;
}

// Under flush-to-zero the low-accuracy correction (rho*G and its product
// with the series) of a result below 2^-960 can fall below the normal range
// and be flushed, an error of up to 2^-1022. There the formula runs on G
// times 2^64 and its result is scaled back, exactly: a plain lane's result
// is normal (from 2^-1000 up for the array exponent, from 2^-1022 for the
// scalar one).
inline constexpr int32_t kPowLaFlushLow = -960;
inline constexpr double kPowLaFlushUp = 0x1p64, kPowLaFlushDown = 0x1p-64;

template <uint32_t Bound>
inline bool pow_lane_la_flush(double x, double y, double& out) {
  int32_t N;
  double rho;
  const bool plain = log2_product<Bound>(x, y, N, rho);
  const bool low = (N >> 7) < kPowLaFlushLow;
  const double c_hi = pow_tables::kExp2Pairs[static_cast<uint32_t>(N) & 127u].hi;
  const double G = scale_of(N) * (low ? kPowLaFlushUp : 1.0) * c_hi;
  out = la_series(rho) * (rho * G) + G;
  if (low) out *= kPowLaFlushDown;
  return plain;
}

// ---- Enhanced performance, one lane --------------------------------------------------------
template <uint32_t Bound>
inline bool pow_lane_ep(double x, double y, double& out) {
  const double m = with_exponent_field(x, 1013);  // 1.f * 2^-10
  const double estimate = static_cast<double>(reciprocal_estimate(static_cast<float>(m)));
  const double R = (estimate + kPowEpC.shifter) - kPowEpC.shifter;  // nearest integer, 512..1024
  const double t = m * R - 1.0;
  const int32_t ri = static_cast<int32_t>(R);
  const int32_t k = static_cast<int32_t>(exponent_field(x)) - (R > kPowEpC.split_point ? 1023 : 1022);
  // Lanes the formula does not cover (x not positive finite) can give an
  // index outside the table; they are recomputed by the scalar routine, so
  // any entry serves them, but the read must stay inside the table.
  const uint32_t row = static_cast<uint32_t>(ri - 512) <= 512u ? static_cast<uint32_t>(ri - 512) : 0u;
  const double l = ((t + (kPowEpC.a3 * t + kPowEpC.a2) * (t * t)) + shared_log::neg_ln_512_to_1024[row]) +
                   static_cast<double>(k) * kPowEpC.ln2;
  const double v = l * y;
  const double w = v * kPowEpC.inv_step;
  const double shifted = (w - kPowEpC.half) + kPowEpC.shifter;
  const int32_t N = static_cast<int32_t>(static_cast<uint32_t>(bits(shifted)));
  const double n_value = shifted - kPowEpC.shifter;
  const double te = pow_tables::kPowExp2048[static_cast<uint32_t>(N) & 2047u];
  const double z = te * ((w - n_value) * kPowEpC.step) + te;
  out = from_bits(bits(z) + (static_cast<uint64_t>(static_cast<int64_t>(N >> 11)) << 52));
  return (high_word(v) & 0x7FFFFFFFu) < Bound;
}

// ---- Packed pairs ------------------------------------------------------------------------------
// The same operations in the same order on packed pairs; the integer work on
// the bit patterns is packed too, and only the table reads are per lane.
using v2d = double __attribute__((vector_size(16)));
using v2u = uint64_t __attribute__((vector_size(16)));

inline v2d splat(double c) { return v2d{c, c}; }
inline v2d clear_low_27(v2d v) { return reinterpret_cast<v2d>(reinterpret_cast<v2u>(v) & 0xFFFFFFFFF8000000ull); }
inline __m128i as_int(v2d v) { return _mm_castpd_si128(reinterpret_cast<__m128d>(v)); }
inline v2d as_v2d(__m128d v) { return reinterpret_cast<v2d>(v); }
// The high 32 bits of both lanes, in the two low 32-bit lanes.
inline __m128i high_words(v2d v) { return _mm_shuffle_epi32(as_int(v), _MM_SHUFFLE(3, 1, 3, 1)); }

// The bits of a lane pair that pass the argument tests of plain_arguments.
inline int plain_arguments_pair(v2d x, v2d y) {
  const __m128i hx = _mm_add_epi32(high_words(x), _mm_set1_epi32(0x00100000));
  const __m128i hy = _mm_and_si128(high_words(y), _mm_set1_epi32(0x7FFFFFFF));
  const __m128i ok = _mm_and_si128(_mm_cmpgt_epi32(hx, _mm_set1_epi32(0x001FFFFF)),
                                   _mm_cmplt_epi32(hy, _mm_set1_epi32(0x7F800000)));
  return _mm_movemask_ps(_mm_castsi128_ps(ok)) & 3;
}

// Several lane pairs side by side: each operation runs on every pair before
// the next one starts, so the pairs' dependency chains overlap.
template <int P>
struct Pairs {
  v2d v[P];
};
#define QOR_POW_PAIRS_OP(op)                                          \
  template <int P>                                                    \
  inline Pairs<P> operator op(const Pairs<P>& a, const Pairs<P>& b) { \
    Pairs<P> r;                                                       \
    for (int q = 0; q < P; ++q) r.v[q] = a.v[q] op b.v[q];            \
    return r;                                                         \
  }
QOR_POW_PAIRS_OP(+)
QOR_POW_PAIRS_OP(-)
QOR_POW_PAIRS_OP(*)
#undef QOR_POW_PAIRS_OP
template <int P>
inline Pairs<P> all(double c) {
  Pairs<P> r;
  for (int q = 0; q < P; ++q) r.v[q] = splat(c);
  return r;
}
template <int P>
inline Pairs<P> clear_low_27(const Pairs<P>& a) {
  Pairs<P> r;
  for (int q = 0; q < P; ++q) r.v[q] = clear_low_27(a.v[q]);
  return r;
}
// Bits 2q and 2q+1 for pair q: lanes whose |value| has a high word below Bound.
template <int P, uint32_t Bound>
inline uint32_t below_bound(const Pairs<P>& v) {
  uint32_t plain = 0;
  for (int q = 0; q < P; ++q) {
    const __m128i h = _mm_and_si128(high_words(v.v[q]), _mm_set1_epi32(0x7FFFFFFF));
    const __m128i small = _mm_cmplt_epi32(h, _mm_set1_epi32(static_cast<int>(Bound)));
    plain |= static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(small)) & 3) << (2 * q);
  }
  return plain;
}

// y*log2 x = N/128 + rho for P lane pairs (N of pair q in the two low
// 32-bit lanes of n[q]); returns the lanes whose product is small enough for
// the vector formula (bits 2q and 2q+1 for pair q).
template <int P, uint32_t Bound>
inline uint32_t log2_product_pairs(const Pairs<P>& xv, const Pairs<P>& yv, __m128i n[P], Pairs<P>& rho) {
  Pairs<P> m, T, b_hi, b_lo, kd;
  for (int q = 0; q < P; ++q) {
    const __m128i hx = high_words(xv.v[q]);
    // Indices 0..1024 whatever the lane holds.
    const __m128i idx = _mm_srli_epi32(
        _mm_add_epi32(_mm_and_si128(hx, _mm_set1_epi32(0x000FFE00)), _mm_set1_epi32(0x200)), 10);
    const __m128i k = _mm_srai_epi32(_mm_sub_epi32(hx, _mm_set1_epi32(0x3FE7FE00)), 20);
    const uint32_t i0 = static_cast<uint32_t>(_mm_cvtsi128_si32(idx));
    const uint32_t i1 = static_cast<uint32_t>(_mm_extract_epi32(idx, 1));
    m.v[q] = reinterpret_cast<v2d>((reinterpret_cast<v2u>(xv.v[q]) & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
    T.v[q] = as_v2d(_mm_loadh_pd(_mm_load_sd(&pow_tables::kPowRecip[i0]), &pow_tables::kPowRecip[i1]));
    const __m128d b0 = _mm_loadu_pd(&pow_tables::kPowLog2[i0].hi), b1 = _mm_loadu_pd(&pow_tables::kPowLog2[i1].hi);
    b_hi.v[q] = as_v2d(_mm_unpacklo_pd(b0, b1));
    b_lo.v[q] = as_v2d(_mm_unpackhi_pd(b0, b1));
    kd.v[q] = as_v2d(_mm_cvtepi32_pd(k));
  }
  const Pairs<P> Pm = m * T;
  const Pairs<P> mh = clear_low_27(m);
  const Pairs<P> ml = m - mh;
  const Pairs<P> err = ml * T + (mh * T - Pm);
  const Pairs<P> u0 = Pm - all<P>(kPowC.lambda);
  const Pairs<P> K = kd + b_hi;
  const Pairs<P> s1 = K + u0;
  const Pairs<P> s2 = s1 + err;
  const Pairs<P> lo1 = (K - s1) + u0;
  const Pairs<P> lo2 = (s1 - s2) + err;
  const Pairs<P> u = u0 + err;
  const Pairs<P> p =
      u * (all<P>(kPowC.c1) +
           u * (all<P>(kPowC.c2) +
                u * (all<P>(kPowC.c3) + u * (all<P>(kPowC.c4) + u * (all<P>(kPowC.c5) + u * all<P>(kPowC.c6))))));
  const Pairs<P> t = p + ((lo2 + lo1) + b_lo);
  const Pairs<P> V = s2 + t;
  const Pairs<P> v_lo = t - (V - s2);
  const Pairs<P> yh = clear_low_27(yv);
  const Pairs<P> yl = yv - yh;
  const Pairs<P> vh = clear_low_27(V);
  const Pairs<P> vl = V - vh;
  const Pairs<P> H = yh * vh;
  const Pairs<P> W = H + all<P>(kPowC.shifter);
  rho = ((yl * vh + (yh * vl + yl * vl)) + v_lo * yv) + (H - (W - all<P>(kPowC.shifter)));
  for (int q = 0; q < P; ++q) n[q] = _mm_shuffle_epi32(as_int(W.v[q]), _MM_SHUFFLE(2, 2, 2, 0));
  return below_bound<P, Bound>(H);
}

// 2^(N >> 7) for both lanes (the exponent field from the low 12 bits of
// 1023 + (N >> 7), as in scale_of).
inline v2d scale_pair(__m128i n) {
  const __m128i field = _mm_add_epi32(_mm_srai_epi32(n, 7), _mm_set1_epi32(1023));
  return reinterpret_cast<v2d>(_mm_castsi128_pd(_mm_slli_epi64(_mm_unpacklo_epi32(field, _mm_setzero_si128()), 52)));
}

template <int P, uint32_t Bound>
inline uint32_t pow_pairs_ha(const Pairs<P>& x, const Pairs<P>& y, Pairs<P>& result) {
  __m128i n[P];
  Pairs<P> rho, c_hi, c_lo, scale;
  const uint32_t plain = log2_product_pairs<P, Bound>(x, y, n, rho);
  for (int q = 0; q < P; ++q) {
    const __m128i j = _mm_and_si128(n[q], _mm_set1_epi32(127));
    const __m128d c0 = _mm_loadu_pd(&pow_tables::kExp2Pairs[_mm_cvtsi128_si32(j)].hi);
    const __m128d c1 = _mm_loadu_pd(&pow_tables::kExp2Pairs[_mm_extract_epi32(j, 1)].hi);
    c_hi.v[q] = as_v2d(_mm_unpacklo_pd(c0, c1));
    c_lo.v[q] = as_v2d(_mm_unpackhi_pd(c0, c1));
    scale.v[q] = scale_pair(n[q]);
  }
  const Pairs<P> rho2 = rho * rho;
  const Pairs<P> rho4 = rho2 * rho2;
  const Pairs<P> z = (((((all<P>(kPowC.e5) * rho + all<P>(kPowC.e4)) * rho4) * c_hi + c_lo) +
                       ((all<P>(kPowC.e3) * rho + all<P>(kPowC.e2)) * rho2) * c_hi) +
                      (rho * all<P>(kPowC.e1)) * c_hi) +
                     c_hi;
  result = z * scale;
  return plain;
}

// la_series on P pairs.
template <int P>
QOR_ALWAYS_INLINE Pairs<P> la_series(const Pairs<P>& rho) {
  return all<P>(kPowC.e1) +
         rho * (all<P>(kPowC.e2) + rho * (all<P>(kPowC.e3) + rho * (all<P>(kPowC.e4) + rho * all<P>(kPowC.e5))));
}

template <int P, uint32_t Bound>
inline uint32_t pow_pairs_la(const Pairs<P>& x, const Pairs<P>& y, Pairs<P>& result) {
  __m128i n[P];
  Pairs<P> rho, c_hi, scale;
  const uint32_t plain = log2_product_pairs<P, Bound>(x, y, n, rho);
  for (int q = 0; q < P; ++q) {
    const __m128i j = _mm_and_si128(n[q], _mm_set1_epi32(127));
    c_hi.v[q] = as_v2d(_mm_loadh_pd(_mm_load_sd(&pow_tables::kExp2Pairs[_mm_cvtsi128_si32(j)].hi),
                                    &pow_tables::kExp2Pairs[_mm_extract_epi32(j, 1)].hi));
    scale.v[q] = scale_pair(n[q]);
  }
  const Pairs<P> G = scale * c_hi;
  result = la_series(rho) *
               (rho * G) +
           G;
  return plain;
}

// pow_pairs_la under flush-to-zero (as pow_lane_la_flush).
template <int P, uint32_t Bound>
inline uint32_t pow_pairs_la_flush(const Pairs<P>& x, const Pairs<P>& y, Pairs<P>& result) {
  __m128i n[P];
  Pairs<P> rho, c_hi, scale, back;
  const uint32_t plain = log2_product_pairs<P, Bound>(x, y, n, rho);
  for (int q = 0; q < P; ++q) {
    const __m128i j = _mm_and_si128(n[q], _mm_set1_epi32(127));
    c_hi.v[q] = as_v2d(_mm_loadh_pd(_mm_load_sd(&pow_tables::kExp2Pairs[_mm_cvtsi128_si32(j)].hi),
                                    &pow_tables::kExp2Pairs[_mm_extract_epi32(j, 1)].hi));
    const __m128i low = _mm_cmplt_epi32(_mm_srai_epi32(n[q], 7), _mm_set1_epi32(kPowLaFlushLow));
    const __m128d low_lanes = _mm_castsi128_pd(_mm_unpacklo_epi32(low, low));
    const __m128d one = _mm_andnot_pd(low_lanes, _mm_set1_pd(1.0));
    const __m128d up = _mm_or_pd(_mm_and_pd(low_lanes, _mm_set1_pd(kPowLaFlushUp)), one);
    back.v[q] = as_v2d(_mm_or_pd(_mm_and_pd(low_lanes, _mm_set1_pd(kPowLaFlushDown)), one));
    scale.v[q] = scale_pair(n[q]) * as_v2d(up);
  }
  const Pairs<P> G = scale * c_hi;
  result = (la_series(rho) *
                (rho * G) +
            G) *
           back;
  return plain;
}

// Enhanced performance on P lane pairs.
template <int P, uint32_t Bound>
inline uint32_t pow_pairs_ep(const Pairs<P>& x, const Pairs<P>& y, Pairs<P>& result) {
  Pairs<P> m, estimate, kd, ln_row;
  for (int q = 0; q < P; ++q) {
    const v2u xb = reinterpret_cast<v2u>(x.v[q]);
    m.v[q] = reinterpret_cast<v2d>((xb & 0x800FFFFFFFFFFFFFull) | (uint64_t{1013} << 52));  // 1.f * 2^-10
    const __m128 single = _mm_cvtpd_ps(reinterpret_cast<__m128d>(m.v[q]));
    estimate.v[q] = as_v2d(_mm_cvtps_pd(_mm_rcp_ps(single)));
  }
  const Pairs<P> R = (estimate + all<P>(kPowEpC.shifter)) - all<P>(kPowEpC.shifter);  // nearest integer, 512..1024
  const Pairs<P> t = m * R - all<P>(1.0);
  for (int q = 0; q < P; ++q) {
    const __m128d Rq = reinterpret_cast<__m128d>(R.v[q]);
    const __m128i ri = _mm_cvttpd_epi32(Rq);
    // exponent_field(x) - 1022, one less where R > 724.
    const __m128i field = _mm_and_si128(high_words(x.v[q]), _mm_set1_epi32(0x7FF00000));
    const __m128i above = _mm_shuffle_epi32(_mm_castpd_si128(_mm_cmpgt_pd(Rq, _mm_set1_pd(kPowEpC.split_point))),
                                            _MM_SHUFFLE(2, 2, 2, 0));
    const __m128i k = _mm_add_epi32(_mm_sub_epi32(_mm_srli_epi32(field, 20), _mm_set1_epi32(1022)), above);
    kd.v[q] = as_v2d(_mm_cvtepi32_pd(k));
    // Lanes the formula does not cover (x not positive finite) can give an
    // index outside the table; they are recomputed by the scalar routine, so
    // any entry serves them, but the read must stay inside the table.
    const __m128i row = _mm_sub_epi32(ri, _mm_set1_epi32(512));
    const __m128i flip = _mm_set1_epi32(static_cast<int>(0x80000000u));
    const __m128i outside = _mm_cmpgt_epi32(_mm_xor_si128(row, flip), _mm_xor_si128(_mm_set1_epi32(512), flip));
    const __m128i safe = _mm_andnot_si128(outside, row);
    ln_row.v[q] = as_v2d(
        _mm_loadh_pd(_mm_load_sd(&shared_log::neg_ln_512_to_1024[static_cast<uint32_t>(_mm_cvtsi128_si32(safe))]),
                     &shared_log::neg_ln_512_to_1024[static_cast<uint32_t>(_mm_extract_epi32(safe, 1))]));
  }
  const Pairs<P> l =
      ((t + (all<P>(kPowEpC.a3) * t + all<P>(kPowEpC.a2)) * (t * t)) + ln_row) + kd * all<P>(kPowEpC.ln2);
  const Pairs<P> v = l * y;
  const Pairs<P> w = v * all<P>(kPowEpC.inv_step);
  const Pairs<P> shifted = (w - all<P>(kPowEpC.half)) + all<P>(kPowEpC.shifter);
  const Pairs<P> n_value = shifted - all<P>(kPowEpC.shifter);
  Pairs<P> te;
  __m128i nq[P];
  for (int q = 0; q < P; ++q) {
    nq[q] = _mm_shuffle_epi32(as_int(shifted.v[q]), _MM_SHUFFLE(2, 2, 2, 0));
    const __m128i j = _mm_and_si128(nq[q], _mm_set1_epi32(2047));
    te.v[q] = as_v2d(_mm_loadh_pd(_mm_load_sd(&pow_tables::kPowExp2048[_mm_cvtsi128_si32(j)]),
                                  &pow_tables::kPowExp2048[_mm_extract_epi32(j, 1)]));
  }
  const Pairs<P> z = te * ((w - n_value) * all<P>(kPowEpC.step)) + te;
  for (int q = 0; q < P; ++q) {
    // 2^(N >> 11) added to the exponent as a 64-bit integer.
    const __m128i exponent = _mm_slli_epi64(_mm_cvtepi32_epi64(_mm_srai_epi32(nq[q], 11)), 52);
    result.v[q] = as_v2d(_mm_castsi128_pd(_mm_add_epi64(as_int(z.v[q]), exponent)));
  }
  return below_bound<P, Bound>(v);
}

// ---- The loop of the double kernels ----------------------------------------------------------
// Blocks of eight from the start of the arrays, then single elements. Lanes
// the vector formula does not cover are recomputed by the scalar routine in
// ascending order, from copies of their arguments; a non-zero status is
// reported under `name` with the arrays a and a2 (the exponent array, or a
// again for a scalar exponent). Exponent gives the exponent of element i as
// one double (one(i)) and as the pair at i (pair(i)).
constexpr int kPairsPerBlock = 4;
using DoubleCallout = int32_t (*)(const double*, const double*, double*);

struct ExponentArray {
  const double* b;
  double one(int32_t i) const { return b[i]; }
  v2d pair(int32_t i) const { return as_v2d(_mm_loadu_pd(b + i)); }
};
struct ExponentScalar {
  double b;
  double one(int32_t) const { return b; }
  v2d pair(int32_t) const { return splat(b); }
};

template <bool (*Lane)(double, double, double&),
          uint32_t (*Block)(const Pairs<kPairsPerBlock>&, const Pairs<kPairsPerBlock>&, Pairs<kPairsPerBlock>&),
          typename Exponent>
void pow_kernel(int32_t n, const double* a, const Exponent& exponent, const double* a2, double* r,
                DoubleCallout callout, const char* name, RoutineFlags* flags = nullptr) {
  const auto policy = qor_vm::settle::through_reporter(callout, a, a2, r, name);
  // With flags: a lane that stays on the vector path has |y*log2 x| below
  // the bound, so its result is far inside the double range and its
  // formula raises neither invalid nor overflow; a lane that leaves it
  // (an infinite or huge exponent, a product beyond the bound) can make
  // inf - inf or overflow in the formula. Those flags are cleared before
  // the scalar routine (RoutineFlags), which raises the element's own.
  const auto fix = [&](int32_t index, double x, double y, double& result) {
    if (flags != nullptr) flags->take_back();
    policy.fix(index, x, y, result);
    if (flags != nullptr) flags->mark();
  };
  qor_vm::loops::walk<qor_vm::loops::Blocks<2 * kPairsPerBlock>, qor_vm::loops::Elements>(n, by_unit<2 * kPairsPerBlock>(
      [&](int32_t i) {
        Pairs<kPairsPerBlock> x, y, out;
        for (int q = 0; q < kPairsPerBlock; ++q) {
          x.v[q] = as_v2d(_mm_loadu_pd(a + i + 2 * q));
          y.v[q] = exponent.pair(i + 2 * q);
        }
        // Every lane is computed (table indices come from masked bits and
        // stay in range whatever the arguments); flagged ones are replaced.
        uint32_t plain = Block(x, y, out);
        for (int q = 0; q < kPairsPerBlock; ++q)
          plain &= ~(static_cast<uint32_t>(plain_arguments_pair(x.v[q], y.v[q]) ^ 3) << (2 * q));
        const uint32_t flagged = plain ^ ((1u << (2 * kPairsPerBlock)) - 1u);
        if (flagged != 0) {
          double xs[2 * kPairsPerBlock], ys[2 * kPairsPerBlock], outs[2 * kPairsPerBlock];
          for (int q = 0; q < kPairsPerBlock; ++q) {
            _mm_storeu_pd(xs + 2 * q, reinterpret_cast<__m128d>(x.v[q]));
            _mm_storeu_pd(ys + 2 * q, reinterpret_cast<__m128d>(y.v[q]));
            _mm_storeu_pd(outs + 2 * q, reinterpret_cast<__m128d>(out.v[q]));
          }
          qor_vm::for_each_lane(flagged, [&](int32_t lane) { fix(i + lane, xs[lane], ys[lane], outs[lane]); });
          for (int lane = 0; lane < 2 * kPairsPerBlock; ++lane) r[i + lane] = outs[lane];
        } else {
          for (int q = 0; q < kPairsPerBlock; ++q) _mm_storeu_pd(r + i + 2 * q, reinterpret_cast<__m128d>(out.v[q]));
        }
      },
      [&](int32_t i) {
        const double x = a[i], y = exponent.one(i);
        double value;
        if (plain_arguments(x, y) && Lane(x, y, value)) r[i] = value;
        else fix(i, x, y, r[i]);
      }));
}

}  // namespace qor_vm::powk
