// Table reads at byte offsets formed in the general registers: each lane's
// word is moved out of the vector once and its offset computed there, where
// the table reads need it anyway and which the vector arithmetic of the
// kernels leaves idle (the vector units are what their loops wait on).
// The one-element forms take the word and the offset as they are, so that
// both give the same bits.
#pragma once

#include <emmintrin.h>
#include <smmintrin.h>

#include <cstdint>

#include "vm/core/lanes/lanes.h"

namespace qor_vm::exp_rows {

using lanes::D2;
using lanes::U2;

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
  return _mm_loadh_pd(_mm_load_sd(row_address(table, offset[0], f)), row_address(table, offset[1], f));
}
inline void row_pair(const double* table, uint64_t offset, int f, double& first, double& second) {
  first = row_field(table, offset, f);
  second = row_field(table, offset, f + 1);
}
inline void row_pair(const double* table, LaneOffsets offset, int f, D2& first, D2& second) {
  const D2 p0 = _mm_loadu_pd(row_address(table, offset[0], f));
  const D2 p1 = _mm_loadu_pd(row_address(table, offset[1], f));
  first = _mm_unpacklo_pd(p0, p1);
  second = _mm_unpackhi_pd(p0, p1);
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
inline FourOffsets lane_offsets(lanes::U4 words, Offset&& offset) {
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
inline void float_row_pair(const float* table, FourOffsets offset, lanes::F4& first, lanes::F4& second) {
  const char* base = reinterpret_cast<const char*>(table);
  const auto row = [base](uint64_t at) {
    return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(base + at)));
  };
  const __m128 p0 = row(offset.at[0]), p1 = row(offset.at[1]);
  const __m128 p2 = row(offset.at[2]), p3 = row(offset.at[3]);
  const __m128 a = _mm_unpacklo_ps(p0, p1);  // first0 first1 second0 second1
  const __m128 b = _mm_unpacklo_ps(p2, p3);  // first2 first3 second2 second3
  first = _mm_movelh_ps(a, b);
  second = _mm_movehl_ps(b, a);
}

}  // namespace qor_vm::exp_rows
