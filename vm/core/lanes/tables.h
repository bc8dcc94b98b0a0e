// Lane operations beyond lanes.h:
// table reads that take their lane indices from an SSE register in as few
// transfers as possible (one 64-bit move carries two 32-bit indices, and
// neighbouring table fields come in one load per lane and are sorted into
// vectors by shuffles), and one-instruction lane selection.
#pragma once

#include <emmintrin.h>
#include <smmintrin.h>

#include <cstdint>

#include "vm/core/lanes/lanes.h"

namespace qor_vm::lanes {

// Pairs (first, second) of consecutive floats of a table with rows of two
// floats: one 8-byte load per lane. pair_at_offsets takes the rows' byte
// offsets (below 2^16: tables of up to 8192 rows), each 64-bit move of the
// vector carrying two of them; float_pair takes row indices.
inline void pair_at_offsets(const float* table, uint32_t offset, float& first, float& second) {
  const float* row = table + offset / 4;
  first = row[0];
  second = row[1];
}
// The four lanes' rows at byte offsets at0..at3 of the table, one 8-byte load
// each, sorted into the vector of firsts and the vector of seconds.
inline void float_pairs_at(const float* table, uint64_t at0, uint64_t at1, uint64_t at2, uint64_t at3,
                           F4& first, F4& second) {
  const char* base = reinterpret_cast<const char*>(table);
  const auto row = [base](uint64_t at) {
    return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(base + at)));
  };
  const __m128 p0 = row(at0), p1 = row(at1);
  const __m128 p2 = row(at2), p3 = row(at3);
  const __m128 a = _mm_unpacklo_ps(p0, p1);  // first0 first1 second0 second1
  const __m128 b = _mm_unpacklo_ps(p2, p3);  // first2 first3 second2 second3
  first = _mm_movelh_ps(a, b);
  second = _mm_movehl_ps(b, a);
}
inline void pair_at_offsets(const float* table, U4 offset, F4& first, F4& second) {
  const __m128i offsets = reinterpret_cast<__m128i>(offset);
  const auto low = static_cast<uint64_t>(_mm_cvtsi128_si64(offsets));
  const auto high = static_cast<uint64_t>(_mm_extract_epi64(offsets, 1));
  float_pairs_at(table, static_cast<uint16_t>(low), low >> 32, static_cast<uint16_t>(high), high >> 32, first,
                 second);
}
inline void float_pair(const float* table, uint32_t index, float& first, float& second) {
  first = table[2 * index];
  second = table[2 * index + 1];
}
inline void float_pair(const float* table, U4 index, F4& first, F4& second) {
  pair_at_offsets(table, index << 3, first, second);
}

// Rows of Width doubles: field f of row `index`, and the pair of fields
// (f, f + 1), with the rows' byte offsets formed in the vector (one shift for
// both lanes) and the field as an address displacement.
template <int Width>
inline double field_at(const double* table, uint64_t index, int f) {
  return table[index * Width + f];
}
// Field f of the two rows at byte offsets at0 and at1.
inline D2 field_at_offsets(const double* table, uint64_t at0, uint64_t at1, int f) {
  const char* base = reinterpret_cast<const char*>(table + f);
  return _mm_loadh_pd(_mm_load_sd(reinterpret_cast<const double*>(base + at0)),
                      reinterpret_cast<const double*>(base + at1));
}
// Fields (f, f + 1) of the two rows at byte offsets at0 and at1.
inline void pair_at_offsets(const double* table, uint64_t at0, uint64_t at1, int f, D2& first, D2& second) {
  const char* base = reinterpret_cast<const char*>(table + f);
  const D2 p0 = _mm_loadu_pd(reinterpret_cast<const double*>(base + at0));
  const D2 p1 = _mm_loadu_pd(reinterpret_cast<const double*>(base + at1));
  first = _mm_unpacklo_pd(p0, p1);
  second = _mm_unpackhi_pd(p0, p1);
}
template <int Width>
inline D2 field_at(const double* table, U2 index, int f) {
  const U2 offsets = index * static_cast<uint64_t>(Width * 8);
  return field_at_offsets(table, offsets[0], offsets[1], f);
}
template <int Width>
inline void pair_at(const double* table, uint64_t index, int f, double& first, double& second) {
  first = table[index * Width + f];
  second = table[index * Width + f + 1];
}
template <int Width>
inline void pair_at(const double* table, U2 index, int f, D2& first, D2& second) {
  const U2 offsets = index * static_cast<uint64_t>(Width * 8);
  pair_at_offsets(table, offsets[0], offsets[1], f, first, second);
}

// m ? a : b, lane by lane, with the SSE4.1 blend (m all ones or all zeros per
// lane, as comparisons give): the same bits as choose() in one instruction.
inline double select(bool m, double a, double b) { return m ? a : b; }
inline D2 select(I2 m, D2 a, D2 b) { return _mm_blendv_pd(b, a, reinterpret_cast<D2>(m)); }
inline float select(bool m, float a, float b) { return m ? a : b; }
inline F4 select(I4 m, F4 a, F4 b) { return _mm_blendv_ps(b, a, reinterpret_cast<F4>(m)); }

}  // namespace qor_vm::lanes
