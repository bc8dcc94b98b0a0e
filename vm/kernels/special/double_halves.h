// Pieces of the float kernels that compute in double on the two halves of a
// float vector at once: a constant held in a register for both halves, the
// byte offsets of four table rows from the float encodings, and two columns
// of two rows read by whole 16-byte loads.
#pragma once

#include <cstdint>

#include "vm/kernels/special/special_lanes.h"

namespace qor_vm::special::halves {

// v in a register of its own: one load serves both halves (the compiler
// would otherwise fold a load of the constant into every use).
template <typename V>
[[gnu::always_inline]] inline V in_register(V v) {
  asm("" : "+x"(v));
  return v;
}

// Row of the float encoding b: max(((b & Mask) - Base) >> Shift, 0), as a
// byte offset of Row-byte rows; the four rows of x in lane order.
struct Rows4d {
  const double *lane[4];
};

template <uint32_t Mask, uint32_t Base, int Shift, int RowBytesLog2>
[[gnu::always_inline]] inline Rows4d rows_from_bits(const double *table, F4 x) {
  const __m128i b = _mm_castps_si128(x);
  const __m128i k =
      _mm_srai_epi32(_mm_sub_epi32(_mm_and_si128(b, _mm_set1_epi32(static_cast<int32_t>(Mask))),
                                   _mm_set1_epi32(static_cast<int32_t>(Base))),
                     Shift);
  const __m128i offset = _mm_slli_epi32(_mm_max_epi32(k, _mm_setzero_si128()), RowBytesLog2);
  const auto low = static_cast<uint64_t>(_mm_cvtsi128_si64(offset));
  const auto high = static_cast<uint64_t>(_mm_extract_epi64(offset, 1));
  const char *base = reinterpret_cast<const char *>(table);
  return {{reinterpret_cast<const double *>(base + static_cast<uint32_t>(low)),
           reinterpret_cast<const double *>(base + (low >> 32)),
           reinterpret_cast<const double *>(base + static_cast<uint32_t>(high)),
           reinterpret_cast<const double *>(base + (high >> 32))}};
}

// Columns j and j + 1 of rows p0 and p1 (16-byte aligned at j): one load a
// row, unpacked in registers.
[[gnu::always_inline]] inline void row_columns(const double *p0, const double *p1, int32_t j,
                                               __m128d &first, __m128d &second) {
  const __m128d q0 = in_register(_mm_load_pd(p0 + j));
  const __m128d q1 = in_register(_mm_load_pd(p1 + j));
  first = _mm_unpacklo_pd(q0, q1);
  second = _mm_unpackhi_pd(q0, q1);
}

// table[s & 127] for the two lanes' words s.
[[gnu::always_inline]] inline __m128d lookup128(const double *table, __m128i s) {
  const __m128i j = _mm_and_si128(s, _mm_set1_epi64x(127));
  const __m128d lo = _mm_load_sd(table + _mm_cvtsi128_si64(j));
  return _mm_loadh_pd(lo, table + _mm_extract_epi64(j, 1));
}

}  // namespace qor_vm::special::halves
