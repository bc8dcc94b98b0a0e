// Pieces of the float kernels that compute in double on the two halves of a
// float vector at once: a constant held in a register for both halves, four
// table rows from byte offsets computed in a vector, and two columns of two
// rows read by whole 16-byte loads.
#pragma once

#include <cstdint>

#include "vm/core/lanes/held.h"
#include "vm/kernels/special/special_lanes.h"

namespace qor_vm::special::halves {


// The four rows of a table at the byte offsets in the lanes of `offset`.
struct Rows4d {
  const double *lane[4];
};

[[gnu::always_inline]] inline Rows4d rows_at(const double *table, __m128i offset) {
  const auto low = static_cast<uint64_t>(_mm_cvtsi128_si64(offset));
  const auto high = static_cast<uint64_t>(_mm_extract_epi64(offset, 1));
  const char *base = reinterpret_cast<const char *>(table);
  return {{reinterpret_cast<const double *>(base + static_cast<uint32_t>(low)),
           reinterpret_cast<const double *>(base + (low >> 32)),
           reinterpret_cast<const double *>(base + static_cast<uint32_t>(high)),
           reinterpret_cast<const double *>(base + (high >> 32))}};
}

// (b & mask) - base of the float encodings b of x.
[[gnu::always_inline]] inline __m128i field_from(F4 x, uint32_t mask, uint32_t base) {
  return _mm_sub_epi32(
      _mm_and_si128(_mm_castps_si128(x), _mm_set1_epi32(static_cast<int32_t>(mask))),
      _mm_set1_epi32(static_cast<int32_t>(base)));
}

// Columns j and j + 1 of rows p0 and p1 (16-byte aligned at j): one load a
// row, unpacked in registers.
[[gnu::always_inline]] inline void row_columns(const double *p0, const double *p1, int32_t j,
                                               __m128d &first, __m128d &second) {
  const __m128d q0 = qor_vm::lanes::held(_mm_load_pd(p0 + j));
  const __m128d q1 = qor_vm::lanes::held(_mm_load_pd(p1 + j));
  first = _mm_unpacklo_pd(q0, q1);
  second = _mm_unpackhi_pd(q0, q1);
}

// table[s & 127] for the two lanes' words s.
[[gnu::always_inline]] inline __m128d lookup128(const double *table, __m128i s) {
  const __m128i j = _mm_and_si128(s, _mm_set1_epi64x(127));
  const __m128d lo = _mm_load_sd(table + _mm_cvtsi128_si64(j));
  return _mm_loadh_pd(lo, table + _mm_extract_epi64(j, 1));
}

// 2^e with the sign bits `sign`, e = s >> 7 taken from the low word of the
// shifted sum `shifted` (the table index in its low seven bits):
// ((s << 45) + 1023 << 52) & (2047 << 52) is the exponent field of
// (e << 52) plus the bias.
[[gnu::always_inline]] inline __m128d signed_power(__m128d shifted, __m128i sign) {
  const __m128i bias = qor_vm::lanes::held(_mm_set1_epi64x(0x3FF0000000000000));
  const __m128i field = qor_vm::lanes::held(_mm_set1_epi64x(0x7FF0000000000000));
  return _mm_castsi128_pd(_mm_or_si128(
      _mm_and_si128(_mm_add_epi64(_mm_slli_epi64(_mm_castpd_si128(shifted), 45), bias), field), sign));
}

}  // namespace qor_vm::special::halves
