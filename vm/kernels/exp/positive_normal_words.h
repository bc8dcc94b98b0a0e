// Whether sixteen consecutive floats are all positive normal finite numbers,
// tested in the general registers so that a kernel's vector pipes carry only
// its formula.
//
// Per 64-bit word w of two patterns u, with c = 0x00800000 in each half: a
// half is outside FLT_MIN's to FLT_MAX's patterns exactly when u - c
// (wrapping) or u + c has bit 31 set (u - c for the patterns below FLT_MIN's
// and the negative ones, u + c for the infinities and NaNs). On the whole
// word the low half's borrow or carry reaches the high half only when the
// low half is outside, which the low half shows on its own, so the high
// half's bit 31 is exact whenever it matters. The words' differences and
// sums are ORed into the result: bit 31 or bit 63 of the OR of several
// blocks' results is set exactly when one of their floats is outside.
#pragma once

#include <cstdint>

namespace qor_vm::exp_words {

inline constexpr uint64_t kOutsideBits = 0x8000000080000000u;

inline uint64_t outside_bits16(const float* p) {
  uint64_t any = 0;
  uint64_t w, s;
  const uint64_t c = 0x0080000000800000u;
#define QOR_EXP_WORDS_WORD(offset)         \
  "movq " #offset "(%[p]), %[w]\n\t"       \
  "leaq (%[w],%[c]), %[s]\n\t"             \
  "subq %[c], %[w]\n\t"                    \
  "orq %[s], %[any]\n\t"                   \
  "orq %[w], %[any]\n\t"
  __asm__(QOR_EXP_WORDS_WORD(0) QOR_EXP_WORDS_WORD(8) QOR_EXP_WORDS_WORD(16) QOR_EXP_WORDS_WORD(24)
          QOR_EXP_WORDS_WORD(32) QOR_EXP_WORDS_WORD(40) QOR_EXP_WORDS_WORD(48) QOR_EXP_WORDS_WORD(56)
          : [any] "+r"(any), [w] "=&r"(w), [s] "=&r"(s)
          : [p] "r"(p), [c] "r"(c), "m"(*reinterpret_cast<const float(*)[16]>(p))
          : "cc");
#undef QOR_EXP_WORDS_WORD
  return any;
}

}  // namespace qor_vm::exp_words
