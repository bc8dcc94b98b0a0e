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

}  // namespace qor_vm::encoding_tests
