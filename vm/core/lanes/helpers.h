// Lane helpers beyond lanes.h: broadcasts and first lanes, square roots and
// the processor's estimates, widening and narrowing, magnitudes and sign
// bits, blends, table rows per lane and partial vectors. A file that
// includes lanes.h alone does not see them, so that helpers of the same
// names in a group's own namespace keep resolving as they do.
#pragma once

#include <emmintrin.h>
#include <smmintrin.h>

#include <cstdint>
#include <type_traits>

#include "vm/core/lanes/lanes.h"

// Lane formulas are inlined wherever they are used, so that the vectors of
// a step interleave; QOR_LANES_FN passes one to a loop template as a
// callable type rather than a function pointer.
#define QOR_ALWAYS_INLINE inline __attribute__((always_inline))
#define QOR_LANES_FN(f) ([](auto... v) { return f(v...); })

namespace qor_vm::lanes {

// ---- Lane helpers ----------------------------------------------------------------------
// Encodings written as unsigned long long literals (0x...ull) read as doubles.
inline double from_bits(unsigned long long u) { return from_bits(static_cast<uint64_t>(u)); }

inline D2 broadcast(double x) { return _mm_set1_pd(x); }
inline F4 broadcast(float x) { return _mm_set1_ps(x); }
inline double first_lane(D2 v) { return _mm_cvtsd_f64(v); }
inline float first_lane(F4 v) { return _mm_cvtss_f32(v); }

inline D2 square_root(D2 x) { return _mm_sqrt_pd(x); }
inline F4 square_root(F4 x) { return _mm_sqrt_ps(x); }

// The processor's single-precision reciprocal-square-root estimate; doubles
// are rounded to float first and the estimate widened back.
inline F4 reciprocal_sqrt_estimate(F4 x) { return _mm_rsqrt_ps(x); }
inline D2 reciprocal_sqrt_estimate_via_float(D2 x) { return _mm_cvtps_pd(_mm_rsqrt_ps(_mm_cvtpd_ps(x))); }

// Four floats widened to two pairs of doubles, and back (rounded to nearest).
inline void widen(F4 x, D2& low, D2& high) {
  low = _mm_cvtps_pd(x);
  high = _mm_cvtps_pd(_mm_movehl_ps(x, x));
}
inline F4 narrow(D2 low, D2 high) { return _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high)); }

// Magnitude and sign bit.
inline constexpr uint64_t kSignBit64 = 0x8000000000000000ull;
inline constexpr uint32_t kSignBit32 = 0x80000000u;
inline D2 magnitude(D2 x) { return from_bits(bits(x) & ~kSignBit64); }
inline F4 magnitude(F4 x) { return from_bits(bits(x) & ~kSignBit32); }
inline U2 sign_of(D2 x) { return bits(x) & kSignBit64; }
inline U4 sign_of(F4 x) { return bits(x) & kSignBit32; }
// x with its sign bit OR-ed or exclusive-ored with a sign word.
inline D2 or_sign(D2 x, U2 sign) { return from_bits(bits(x) | sign); }
inline F4 or_sign(F4 x, U4 sign) { return from_bits(bits(x) | sign); }
inline D2 xor_sign(D2 x, U2 sign) { return from_bits(bits(x) ^ sign); }
inline F4 xor_sign(F4 x, U4 sign) { return from_bits(bits(x) ^ sign); }

// Integers of magnitude below 2^51 in 64-bit lanes as doubles (exact): the
// integer added to the encoding of 1.5 2^52, the shifter subtracted.
inline D2 to_double(I2 v) { return from_bits(as_unsigned(v + 0x4338000000000000)) - 6755399441055744.0; }

// m ? a : b, lane by lane, with one blend instruction (m all ones or all
// zeros per lane; the blend reads its sign bit).
QOR_ALWAYS_INLINE D2 pick(I2 m, D2 a, D2 b) { return _mm_blendv_pd(b, a, reinterpret_cast<D2>(m)); }
QOR_ALWAYS_INLINE F4 pick(I4 m, F4 a, F4 b) { return _mm_blendv_ps(b, a, reinterpret_cast<F4>(m)); }

// m ? a : b on integer lanes.
QOR_ALWAYS_INLINE I4 choose_words(I4 m, I4 a, I4 b) {
  return reinterpret_cast<I4>(
      _mm_blendv_ps(reinterpret_cast<F4>(b), reinterpret_cast<F4>(a), reinterpret_cast<F4>(m)));
}
QOR_ALWAYS_INLINE I2 choose_words(I2 m, I2 a, I2 b) {
  return reinterpret_cast<I2>(
      _mm_blendv_pd(reinterpret_cast<D2>(b), reinterpret_cast<D2>(a), reinterpret_cast<D2>(m)));
}

// The upper 32 bits of each double, as a signed number in a 64-bit lane.
inline I2 high_word(D2 x) { return as_signed(bits(x) >> 32); }

// Two table rows, one per lane of a pair of doubles: field f of both rows
// in one vector (one load and one load-high), the row addresses formed once.
struct RowPair {
  const double* lane0;
  const double* lane1;
  QOR_ALWAYS_INLINE D2 field(int f) const { return _mm_loadh_pd(_mm_load_sd(lane0 + f), lane1 + f); }
  // Fields f and f + 1 from one 16-byte load per row.
  QOR_ALWAYS_INLINE void fields(int f, D2& first, D2& second) const {
    const D2 p0 = _mm_loadu_pd(lane0 + f), p1 = _mm_loadu_pd(lane1 + f);
    first = _mm_unpacklo_pd(p0, p1);
    second = _mm_unpackhi_pd(p0, p1);
  }
};

// Four table rows of four floats, one per lane, as four vectors of fields
// (row k of the table at table + 4 k): four loads and a transpose.
QOR_ALWAYS_INLINE void rows_of_four(const float* table, U4 row, F4 (&field)[4]) {
  __m128 r0 = _mm_load_ps(table + 4 * row[0]), r1 = _mm_load_ps(table + 4 * row[1]);
  __m128 r2 = _mm_load_ps(table + 4 * row[2]), r3 = _mm_load_ps(table + 4 * row[3]);
  _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
  field[0] = r0;
  field[1] = r1;
  field[2] = r2;
  field[3] = r3;
}

// ---- Partial vectors ---------------------------------------------------------------------
// The first `count` elements at p (0 < count < lanes) in a vector, the other
// lanes `filler`; only the elements that exist are read.
inline D2 load_partial(const double* p, int32_t, double filler) { return _mm_setr_pd(p[0], filler); }
inline F4 load_partial(const float* p, int32_t count, float filler) {
  switch (count) {
    case 1:
      return _mm_setr_ps(p[0], filler, filler, filler);
    case 2:
      return _mm_setr_ps(p[0], p[1], filler, filler);
    default:
      return _mm_setr_ps(p[0], p[1], p[2], filler);
  }
}
// Stores the first `count` lanes only, straight from the register (a copy
// through the stack read back lane by lane costs more than the stores).
template <typename V, typename T>
inline void store_partial(T* p, V v, int32_t count) {
  if constexpr (std::is_same_v<V, D2> && std::is_same_v<T, double>) {
    if (count >= 2) {
      _mm_storeu_pd(p, v);
    } else if (count == 1) {
      _mm_store_sd(p, v);
    }
  } else if constexpr (std::is_same_v<V, F4> && std::is_same_v<T, float>) {
    if (count >= 4) {
      _mm_storeu_ps(p, v);
    } else if (count == 1) {
      _mm_store_ss(p, v);
    } else if (count > 1) {
      _mm_storel_pi(reinterpret_cast<__m64*>(p), v);
      if (count == 3) _mm_store_ss(p + 2, _mm_movehl_ps(v, v));
    }
  } else {
    constexpr int32_t lanes = Memory<V>::lanes;
    T out[lanes];
    Memory<V>::store(out, v);
#pragma GCC unroll 4
    for (int32_t k = 0; k < lanes; ++k) {
      if (k < count) p[k] = out[k];
    }
  }
}

}  // namespace qor_vm::lanes
