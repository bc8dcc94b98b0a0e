// Order tests on the encodings, for lanes that may hold NaNs. The ordered
// floating-point comparisons and the SSE maximum and minimum raise the
// invalid flag for a quiet NaN; integer comparisons of the patterns raise
// nothing and, for every value that is not a NaN, select the same lanes.
#pragma once

#include <smmintrin.h>

#include "vm/core/lanes/lanes.h"
#include "vm/core/lanes/tables.h"

namespace qor_vm::encoding_order {

// 1 and x as larger = max_sse(1, x), smaller = min_sse(1, x) give them, for
// the error of the sum 1 + x (larger - (larger + smaller)) + smaller. x is
// above 1 exactly when its pattern, read as a signed integer, is above that
// of 1 (negative numbers read negative, -0 among them), and at x = 1 both
// are 1. A NaN x comes out as one of the two with 1 as the other, where the
// instructions give x for both: the sum is that NaN either way.
template <typename V>
inline void sorted_with_one(V x, V& larger, V& smaller) {
  using lanes::as_signed;
  using lanes::bits;
  const V one = V{} + 1;
  const auto above = as_signed(bits(x)) > as_signed(bits(one));
  larger = lanes::select(above, x, one);
  smaller = lanes::select(above, one, x);
}

// Floats: the same by the signed 32-bit maximum and minimum of the patterns.
inline void sorted_with_one(lanes::F4 x, lanes::F4& larger, lanes::F4& smaller) {
  const __m128i u = reinterpret_cast<__m128i>(x);
  const __m128i one = _mm_set1_epi32(0x3F800000);
  larger = reinterpret_cast<lanes::F4>(_mm_max_epi32(u, one));
  smaller = reinterpret_cast<lanes::F4>(_mm_min_epi32(u, one));
}

// magnitude < bound for a magnitude (sign bit clear, possibly a NaN, which
// is above every bound) and a positive bound.
template <typename V, typename T>
inline auto magnitude_below(V magnitude, T bound) {
  using lanes::as_signed;
  using lanes::bits;
  return as_signed(bits(magnitude)) < as_signed(bits(V{} + bound));
}

}  // namespace qor_vm::encoding_order
