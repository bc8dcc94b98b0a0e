// The reduction shared by the cube-root, inverse cube-root and two-thirds
// power kernels: for a normal x = +-f*2^(E-1023), the fraction f in [1, 2)
// is divided by the midpoint c_j = (65 + 2j)/64 of one of 32 intervals
// (t = f/c_j - 1, |t| <= 1/65), and the exponent by 3 with remainder
// (E = 3q + rem), so that a table indexed by 32*rem + j holds (c_j*2^rem)^p.
#pragma once

#include <smmintrin.h>

#include <cstdint>

#include "vm/kernels/pow/pow_common.h"
#include "vm/kernels/pow/pow_tables.h"

namespace qor_vm::powk {

struct CbrtReduction {
  uint32_t index;  // 32*rem + j
  uint32_t j;
  uint32_t q;      // floor(E/3)
  double t;        // f/c_j - 1, formed as ((-f) - (-c_j)) * table_value
};

// -f and -c_j as bit patterns of -1.0 with the fraction bits (all of them,
// or the six leading ones with the sixth forced to 1) OR-ed in; their
// difference c_j - f is exact. neg_recip[j] is -1/c_j.
inline CbrtReduction cbrt_reduce(double x, const double* neg_recip) {
  const uint64_t xb = bits(x);
  CbrtReduction out;
  out.j = static_cast<uint32_t>(xb >> 47) & 31u;
  const uint32_t e = static_cast<uint32_t>(xb >> 52) & 0x7FFu;
  out.q = (e * 5462u) >> 14;
  out.index = 32u * (e - 3u * out.q) + out.j;
  const double minus_f = from_bits(0xBFF0000000000000ull | (xb & 0x000FFFFFFFFFFFFFull));
  const double minus_c = from_bits(0xBFF0000000000000ull | (xb & 0x000FC00000000000ull) | 0x0000400000000000ull);
  out.t = (minus_f - minus_c) * neg_recip[out.j];
  return out;
}

// Normal finite (exponent field 1..2046), either sign.
inline bool normal_finite(double x) {
  return ((high_word(x) & 0x7FF00000u) - 0x00100000u) < 0x7FE00000u;
}

// ---- Four lanes at once (two packed pairs) ----------------------------------------------
// cbrt_reduce for lanes 0..3 of x[0], x[1]: the same integer work and the
// same operations for t, so every lane gets the bits of its scalar form.
// Indices come from masked bits and stay in range whatever the lanes hold.
struct CbrtReduction4 {
  __m128d t[2];
  __m128i q;       // floor(E/3) per lane
  uint32_t index[4];
};

inline __m128i high_words4(const __m128d x[2]) {
  return _mm_castps_si128(_mm_shuffle_ps(_mm_castpd_ps(x[0]), _mm_castpd_ps(x[1]), _MM_SHUFFLE(3, 1, 3, 1)));
}
inline __m128d pair_of(double lo, double hi) { return _mm_set_pd(hi, lo); }
inline __m128i splat32(uint32_t v) { return _mm_set1_epi32(static_cast<int>(v)); }
inline __m128i splat64(uint64_t v) { return _mm_set1_epi64x(static_cast<int64_t>(v)); }
// The four 32-bit lanes of v as exponent fields of doubles (low 11 bits),
// over the signs of x.
inline void fields_to_scales(__m128i field, const __m128d x[2], __m128d scale[2]) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i f = _mm_and_si128(field, splat32(0x7FFu));
  const __m128i sign = splat64(0x8000000000000000ull);
  scale[0] = _mm_castsi128_pd(_mm_or_si128(_mm_and_si128(_mm_castpd_si128(x[0]), sign),
                                           _mm_slli_epi64(_mm_unpacklo_epi32(f, zero), 52)));
  scale[1] = _mm_castsi128_pd(_mm_or_si128(_mm_and_si128(_mm_castpd_si128(x[1]), sign),
                                           _mm_slli_epi64(_mm_unpackhi_epi32(f, zero), 52)));
}

inline CbrtReduction4 cbrt_reduce4(const __m128d x[2], const double* neg_recip) {
  const __m128i h = high_words4(x);
  const __m128i j = _mm_and_si128(_mm_srli_epi32(h, 15), splat32(31u));
  const __m128i e = _mm_and_si128(_mm_srli_epi32(h, 20), splat32(0x7FFu));
  CbrtReduction4 out;
  out.q = _mm_srli_epi32(_mm_mullo_epi32(e, splat32(5462u)), 14);
  const __m128i rem = _mm_sub_epi32(e, _mm_add_epi32(out.q, _mm_add_epi32(out.q, out.q)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out.index), _mm_add_epi32(_mm_slli_epi32(rem, 5), j));
  uint32_t jl[4];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(jl), j);
  for (int q = 0; q < 2; ++q) {
    const __m128i xb = _mm_castpd_si128(x[q]);
    const __m128d minus_f =
        _mm_castsi128_pd(_mm_or_si128(_mm_and_si128(xb, splat64(0x000FFFFFFFFFFFFFull)), splat64(0xBFF0000000000000ull)));
    const __m128d minus_c =
        _mm_castsi128_pd(_mm_or_si128(_mm_and_si128(xb, splat64(0x000FC00000000000ull)), splat64(0xBFF0400000000000ull)));
    out.t[q] = _mm_mul_pd(_mm_sub_pd(minus_f, minus_c), pair_of(neg_recip[jl[2 * q]], neg_recip[jl[2 * q + 1]]));
  }
  return out;
}

// Lanes 0..3 that are normal finite numbers (exponent field 1..2046).
inline int normal_finite4(const __m128d x[2]) {
  const __m128i e = _mm_and_si128(_mm_srli_epi32(high_words4(x), 20), splat32(0x7FFu));
  const __m128i ok = _mm_andnot_si128(_mm_cmpeq_epi32(e, _mm_setzero_si128()), _mm_cmplt_epi32(e, splat32(0x7FFu)));
  return _mm_movemask_ps(_mm_castsi128_ps(ok));
}

// Four elements from i by the four-lane formula Normal4 when all four are
// normal finite numbers: true when they were, and then stored; false (and
// nothing stored) otherwise.
template <void (*Normal4)(const __m128d*, __m128d*)>
inline bool four_normal(int32_t i, const double* a, double* r) {
  const __m128d x[2] = {_mm_loadu_pd(a + i), _mm_loadu_pd(a + i + 2)};
  if (normal_finite4(x) != 15) return false;
  __m128d out[2];
  Normal4(x, out);
  _mm_storeu_pd(r + i, out[0]);
  _mm_storeu_pd(r + i + 2, out[1]);
  return true;
}

// c[0] + t*(c[1] + t*(... + t*c[Count-1])), on one value and on a packed pair.
template <int Count>
inline double horner(const double (&c)[Count], double t) {
  double p = c[Count - 1];
  for (int i = Count - 2; i >= 0; --i) p = c[i] + t * p;
  return p;
}
template <int Count>
inline __m128d horner_pair(const double (&c)[Count], __m128d t) {
  __m128d p = _mm_set1_pd(c[Count - 1]);
  for (int i = Count - 2; i >= 0; --i) p = _mm_add_pd(_mm_set1_pd(c[i]), _mm_mul_pd(t, p));
  return p;
}

// A (hi, lo) table entry times its scale, times 1 + t*series(t), as
// ((series * (t*hi)) + lo) + hi; on one value and on four lanes.
template <int Count>
inline double pair_series(const pow_tables::HiLo& p, double scale, double t, const double (&c)[Count]) {
  const double th = p.hi * scale;
  const double tl = p.lo * scale;
  return ((horner(c, t) * (th * t)) + tl) + th;
}
template <int Count>
inline void pair_series4(const pow_tables::HiLo* pairs, const CbrtReduction4& red, const __m128d scale[2],
                         const double (&c)[Count], __m128d out[2]) {
  for (int q = 0; q < 2; ++q) {
    const __m128d p0 = _mm_loadu_pd(&pairs[red.index[2 * q]].hi);
    const __m128d p1 = _mm_loadu_pd(&pairs[red.index[2 * q + 1]].hi);
    const __m128d th = _mm_mul_pd(_mm_unpacklo_pd(p0, p1), scale[q]);
    const __m128d tl = _mm_mul_pd(_mm_unpackhi_pd(p0, p1), scale[q]);
    const __m128d prod = _mm_mul_pd(horner_pair(c, red.t[q]), _mm_mul_pd(th, red.t[q]));
    out[q] = _mm_add_pd(_mm_add_pd(prod, tl), th);
  }
}

}  // namespace qor_vm::powk
