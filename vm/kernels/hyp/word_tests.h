// Range tests on encodings for the hyperbolic kernels' lane selections.
//
// The ordered floating-point comparisons of SSE (cmplt/cmple/cmpnlt/cmpnle,
// min, max) raise the invalid flag for a quiet NaN, which a caller would take
// for a real invalid operation. The tests here select the same lanes from the
// bit patterns instead and raise nothing: a range [lo, hi] of unsigned words
// is moved so that lo lands on the most negative signed word, after which
// w lies in it exactly when the moved word is at most the moved hi (one
// addition and one signed comparison, pcmpgtq or pcmpgtd).
#pragma once

#include <cstdint>

#include "vm/core/lanes/helpers.h"

namespace qor_vm::hyp {

using namespace qor_vm::lanes;

// Lanes whose word lies outside [lo, hi] in unsigned order (all ones there).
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

// Lanes whose word lies in [lo, hi] in unsigned order.
template <uint64_t Lo, uint64_t Hi>
QOR_ALWAYS_INLINE I2 inside_words(U2 w) {
  return ~outside_words<Lo, Hi>(w);
}
template <uint32_t Lo, uint32_t Hi>
QOR_ALWAYS_INLINE I4 inside_words(U4 w) {
  return ~outside_words<Lo, Hi>(w);
}

inline constexpr uint64_t kInfinityBits64 = 0x7FF0000000000000ull;
inline constexpr uint32_t kInfinityBits32 = 0x7F800000u;

}  // namespace qor_vm::hyp
