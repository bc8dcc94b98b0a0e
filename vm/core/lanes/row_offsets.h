// Table reads at byte offsets formed in the general registers: each lane's
// word is moved out of the vector once and its offset computed there, where
// the table reads need it anyway and which the vector arithmetic of the
// kernels leaves idle (the vector units are what their loops wait on). The
// loads themselves are tables.h's. The one-element forms take the word and
// the offset as they are, so that both give the same bits.
#pragma once

#include <emmintrin.h>
#include <smmintrin.h>

#include <cstdint>

#include "vm/core/lanes/lanes.h"
#include "vm/core/lanes/tables.h"

namespace qor_vm::lanes {

// The byte offsets of the two lanes of a vector.
struct LaneOffsets {
  uint64_t at[2];
  uint64_t operator[](int lane) const { return at[lane]; }
};

// offset(word) of each lane's 64-bit word.
template <typename Offset>
inline uint64_t lane_offsets(uint64_t word, Offset&& offset) {
  return offset(word);
}
template <typename Offset>
inline LaneOffsets lane_offsets(U2 words, Offset&& offset) {
  const __m128i w = reinterpret_cast<__m128i>(words);
  return {{offset(static_cast<uint64_t>(_mm_cvtsi128_si64(w))), offset(static_cast<uint64_t>(_mm_extract_epi64(w, 1)))}};
}

// Field f of the row at a byte offset, and the pair of fields (f, f + 1).
inline const double* row_address(const double* table, uint64_t offset, int f) {
  return reinterpret_cast<const double*>(reinterpret_cast<const char*>(table + f) + offset);
}
inline double row_field(const double* table, uint64_t offset, int f) { return *row_address(table, offset, f); }
inline D2 row_field(const double* table, LaneOffsets offset, int f) {
  return field_at_offsets(table, offset[0], offset[1], f);
}
inline void row_pair(const double* table, uint64_t offset, int f, double& first, double& second) {
  first = row_field(table, offset, f);
  second = row_field(table, offset, f + 1);
}
inline void row_pair(const double* table, LaneOffsets offset, int f, D2& first, D2& second) {
  pair_at_offsets(table, offset[0], offset[1], f, first, second);
}

// Rows of two floats: the byte offsets of the four lanes from the lanes'
// 32-bit words (two 64-bit moves), and the pair (first, second) of each row
// with one 8-byte load per lane.
struct FourOffsets {
  uint64_t at[4];
};
template <typename Offset>
inline uint64_t lane_offsets(uint32_t word, Offset&& offset) {
  return offset(word);
}
template <typename Offset>
inline FourOffsets lane_offsets(U4 words, Offset&& offset) {
  const __m128i w = reinterpret_cast<__m128i>(words);
  const auto low = static_cast<uint64_t>(_mm_cvtsi128_si64(w));
  const auto high = static_cast<uint64_t>(_mm_extract_epi64(w, 1));
  return {{offset(static_cast<uint32_t>(low)), offset(static_cast<uint32_t>(low >> 32)),
           offset(static_cast<uint32_t>(high)), offset(static_cast<uint32_t>(high >> 32))}};
}
inline void float_row_pair(const float* table, uint64_t offset, float& first, float& second) {
  const float* row = reinterpret_cast<const float*>(reinterpret_cast<const char*>(table) + offset);
  first = row[0];
  second = row[1];
}
inline void float_row_pair(const float* table, FourOffsets offset, F4& first, F4& second) {
  float_pairs_at(table, offset.at[0], offset.at[1], offset.at[2], offset.at[3], first, second);
}

// Rows of four floats: each lane's row at its byte offset, transposed into
// four vectors of fields.
inline void float_rows_of_four(const float* table, FourOffsets offset, F4 (&field)[4]) {
  const char* base = reinterpret_cast<const char*>(table);
  __m128 r0 = _mm_load_ps(reinterpret_cast<const float*>(base + offset.at[0]));
  __m128 r1 = _mm_load_ps(reinterpret_cast<const float*>(base + offset.at[1]));
  __m128 r2 = _mm_load_ps(reinterpret_cast<const float*>(base + offset.at[2]));
  __m128 r3 = _mm_load_ps(reinterpret_cast<const float*>(base + offset.at[3]));
  _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
  field[0] = r0;
  field[1] = r1;
  field[2] = r2;
  field[3] = r3;
}

}  // namespace qor_vm::lanes
