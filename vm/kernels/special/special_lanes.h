// Lane helpers of the special-function kernels, on top of the core's lane
// types (D2: two doubles, F4: four floats): reads of
// per-lane table rows, heads of values by clearing low bits, and the
// double <-> float widening of a group.
#pragma once

#include <emmintrin.h>
#include <smmintrin.h>

#include <cstdint>

#include "vm/core/lanes/lanes.h"
#include "vm/core/lanes/operands.h"

namespace qor_vm::special {

using namespace qor_vm::lanes;

// ---- Table rows of two double lanes ---------------------------------------------------
// The rows of the two lanes of a D2, Stride doubles apart.
struct Rows2 {
  const double* lane[2];
};

template <int32_t Stride>
inline Rows2 rows_of(const double* table, uint64_t k0, uint64_t k1) {
  return {{table + k0 * Stride, table + k1 * Stride}};
}
template <int32_t Stride>
inline Rows2 rows_of(const double* table, U2 k) {
  return rows_of<Stride>(table, k[0], k[1]);
}

// Column j of the rows: one double from each.
inline D2 column(const Rows2& rows, int32_t j) {
  return _mm_loadh_pd(_mm_load_sd(rows.lane[0] + j), rows.lane[1] + j);
}

// Columns j and j + 1 with one 16-byte load per lane.
inline void columns(const Rows2& rows, int32_t j, D2& first, D2& second) {
  const D2 p0 = _mm_loadu_pd(rows.lane[0] + j);
  const D2 p1 = _mm_loadu_pd(rows.lane[1] + j);
  first = _mm_unpacklo_pd(p0, p1);
  second = _mm_unpackhi_pd(p0, p1);
}

// ---- Table rows of four float lanes ---------------------------------------------------
struct Rows4 {
  const float* lane[4];
};

// For a power-of-two stride the byte offsets are formed in the vector and
// read out two lanes per move; the addresses are the same.
template <int32_t Stride>
inline Rows4 rows_of(const float* table, U4 k) {
  if constexpr ((Stride & (Stride - 1)) == 0) {
    constexpr int32_t kShift = __builtin_ctz(static_cast<uint32_t>(Stride) * 4u);
    const __m128i offset = _mm_slli_epi32(reinterpret_cast<__m128i>(k), kShift);
    const auto low = static_cast<uint64_t>(_mm_cvtsi128_si64(offset));
    const auto high = static_cast<uint64_t>(_mm_extract_epi64(offset, 1));
    const char* base = reinterpret_cast<const char*>(table);
    return {{reinterpret_cast<const float*>(base + static_cast<uint32_t>(low)),
             reinterpret_cast<const float*>(base + (low >> 32)),
             reinterpret_cast<const float*>(base + static_cast<uint32_t>(high)),
             reinterpret_cast<const float*>(base + (high >> 32))}};
  } else {
    return {{table + k[0] * Stride, table + k[1] * Stride, table + k[2] * Stride,
             table + k[3] * Stride}};
  }
}

// Columns j .. j + 3 of the four rows, one 16-byte load per row and a transpose.
inline void columns4(const Rows4& rows, int32_t j, F4& c0, F4& c1, F4& c2, F4& c3) {
  __m128 r0 = _mm_loadu_ps(rows.lane[0] + j);
  __m128 r1 = _mm_loadu_ps(rows.lane[1] + j);
  __m128 r2 = _mm_loadu_ps(rows.lane[2] + j);
  __m128 r3 = _mm_loadu_ps(rows.lane[3] + j);
  _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
  c0 = r0;
  c1 = r1;
  c2 = r2;
  c3 = r3;
}

// Columns j and j + 1 of the four rows, one 8-byte load per row.
inline void columns2(const Rows4& rows, int32_t j, F4& c0, F4& c1) {
  const __m128 r01 =
      _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(rows.lane[0] + j)),
                   reinterpret_cast<const __m64*>(rows.lane[1] + j));
  const __m128 r23 =
      _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(rows.lane[2] + j)),
                   reinterpret_cast<const __m64*>(rows.lane[3] + j));
  c0 = _mm_shuffle_ps(r01, r23, _MM_SHUFFLE(2, 0, 2, 0));
  c1 = _mm_shuffle_ps(r01, r23, _MM_SHUFFLE(3, 1, 3, 1));
}

// ---- Heads ---------------------------------------------------------------------------------
// v with the low bits of its encoding cleared: 0xFFFFFFFFF8000000 keeps 26
// significant bits of a double, 0xFFFFF000 12 of a float.
inline constexpr uint64_t kHead26 = 0xFFFFFFFFF8000000ull;
inline constexpr uint32_t kHead12 = 0xFFFFF000u;

inline D2 clear_low(D2 v, uint64_t mask) { return from_bits(bits(v) & mask); }
inline double clear_low(double v, uint64_t mask) { return from_bits(bits(v) & mask); }
inline F4 clear_low(F4 v, uint32_t mask) { return from_bits(bits(v) & mask); }
inline float clear_low(float v, uint32_t mask) { return from_bits(bits(v) & mask); }

// ---- Widening -------------------------------------------------------------------------------
inline D2 widen_low(F4 x) { return _mm_cvtps_pd(x); }
inline D2 widen_high(F4 x) { return _mm_cvtps_pd(_mm_movehl_ps(x, x)); }
inline F4 narrow(D2 lo, D2 hi) { return _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi)); }

// The upper 32 bits of each double, as 64-bit integers 0 .. 2^32 - 1.
inline I2 upper_words(D2 x) { return as_signed(bits(x) >> 32); }

}  // namespace qor_vm::special

namespace qor_vm::special {

// A value in every lane.
inline D2 splat2(double x) { return D2{x, x}; }
inline F4 splat4(float x) { return F4{x, x, x, x}; }

}  // namespace qor_vm::special

namespace qor_vm::special {

// x + y with x's NaN the one that comes through when both are NaN: the
// compiler may not commute it.
inline D2 add_first(D2 x, D2 y) {
  __asm__("addpd %1, %0" : "+x"(x) : "x"(y));
  return x;
}
inline F4 add_first(F4 x, F4 y) {
  __asm__("addps %1, %0" : "+x"(x) : "x"(y));
  return x;
}

}  // namespace qor_vm::special
