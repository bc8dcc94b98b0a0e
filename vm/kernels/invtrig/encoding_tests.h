// Lane tests of the inverse trigonometric kernels on encodings read as
// signed integers. An ordered floating-point comparison (or minimum) raises
// invalid for a quiet NaN, which a caller's NaN must not do; these raise no
// flag, and each kernel uses them where they select exactly the lanes the
// ordered comparison did, wherever the selection decides a result.
#pragma once

#include <cstdint>

#include "vm/core/lanes/helpers.h"

namespace qor_vm::encoding_tests {

using namespace qor_vm::lanes;

template <typename V>
QOR_ALWAYS_INLINE IWord<V> words(V v) {
  return as_signed(bits(v));
}

// lo <= encoding of v <= hi (lo <= hi, both read as unsigned): the encoding
// moved so that lo becomes the smallest signed word, then one signed
// comparison.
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

}  // namespace qor_vm::encoding_tests
