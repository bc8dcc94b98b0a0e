// Lane tests on encodings, for lanes that may hold quiet NaNs.
//
// The ordered floating-point comparisons of SSE (cmplt/cmple/cmpnlt/cmpnle,
// comis*) and the SSE minimum and maximum raise the invalid flag for a quiet
// NaN, which a caller would take for a real invalid operation. The tests
// here read the bit patterns as integers instead and raise nothing. A range
// [lo, hi] of unsigned words is moved so that lo lands on the most negative
// signed word; a word then lies in the range exactly when its moved word is
// at most the moved hi: one addition and one signed comparison (pcmpgtd,
// pcmpgtq). For magnitudes (sign bit clear) the integer order of the
// patterns is the order of the values, and a NaN's pattern lies above that
// of +inf.
#pragma once

#include <smmintrin.h>

#include <cstdint>

#include "vm/core/lanes/helpers.h"

namespace qor_vm::lanes {

inline constexpr uint64_t kInfinityBits64 = 0x7FF0000000000000ull;
inline constexpr uint32_t kInfinityBits32 = 0x7F800000u;

// The pattern read as signed words: negative exactly where the sign bit is set.
template <typename V>
QOR_ALWAYS_INLINE IWord<V> signed_bits(V v) {
  return as_signed(bits(v));
}

// Lanes whose word lies outside [Lo, Hi] in unsigned order (all ones there).
template <uint64_t Lo, uint64_t Hi>
QOR_ALWAYS_INLINE I2 outside_words(U2 w) {
  static_assert(Lo <= Hi);
  return as_signed(w + (kSignBit64 - Lo)) > static_cast<int64_t>(kSignBit64 + (Hi - Lo));
}
template <uint32_t Lo, uint32_t Hi>
QOR_ALWAYS_INLINE I4 outside_words(U4 w) {
  static_assert(Lo <= Hi);
  return as_signed(w + (kSignBit32 - Lo)) > static_cast<int32_t>(kSignBit32 + (Hi - Lo));
}

// Lanes whose word lies in [Lo, Hi] in unsigned order.
template <uint64_t Lo, uint64_t Hi>
QOR_ALWAYS_INLINE I2 inside_words(U2 w) {
  return ~outside_words<Lo, Hi>(w);
}
template <uint32_t Lo, uint32_t Hi>
QOR_ALWAYS_INLINE I4 inside_words(U4 w) {
  return ~outside_words<Lo, Hi>(w);
}

// lo <= encoding of v <= hi (lo <= hi, both read as unsigned), with the
// ends as values: the same moved word compared the other way round, so that
// the selected lanes come out set without a complement.
QOR_ALWAYS_INLINE I4 encoding_within(F4 v, uint32_t lo, uint32_t hi) {
  const I4 moved = as_signed(bits(v) + (kSignBit32 - lo));
  return as_signed(kSignBit32 + (hi - lo) + 1u) > moved;
}
QOR_ALWAYS_INLINE I2 encoding_within(D2 v, uint64_t lo, uint64_t hi) {
  const I2 moved = as_signed(bits(v) + (kSignBit64 - lo));
  return as_signed(kSignBit64 + (hi - lo) + 1u) > moved;
}

// a <= b for magnitudes (sign bits clear), false where either is a NaN,
// exactly as the ordered comparison but quiet: the larger encoding (a NaN's
// lies above +inf's) compared equal with b, an equality that fails for a NaN.
QOR_ALWAYS_INLINE I4 ordered_at_most(F4 a, F4 b) {
  const F4 larger = reinterpret_cast<F4>(_mm_max_epi32(reinterpret_cast<__m128i>(a), reinterpret_cast<__m128i>(b)));
  return larger == b;
}

// x where |x| is a normal float below 2^-100, else r: for a function that is
// x (1 + O(x^2)) there, whose formula (a slope or constant term a little
// under 1) puts the results of arguments just above 2^-126 below the normal
// range, where flush-to-zero would make them zeros. A subnormal x reads as
// zero under that mode and keeps r.
QOR_ALWAYS_INLINE F4 tiny_normals_as_results(F4 x, F4 r) {
  constexpr uint32_t kBelow2ToMinus100 = 0x0D7FFFFFu;
  return pick(encoding_within(magnitude(x), 0x00800000u, kBelow2ToMinus100), x, r);
}

}  // namespace qor_vm::lanes
