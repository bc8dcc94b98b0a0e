// The low-accuracy double logarithms on blocks known to hold only positive
// normal numbers: the block's test on its high words, and the reduction of
// log_parts::la_reduce for such lanes.
#pragma once

#include <cstdint>

#include <emmintrin.h>
#include <smmintrin.h>

#include "vm/core/lanes/lanes.h"
#include "vm/kernels/exp/log_parts.h"

namespace qor_vm::log_parts {

// Whether some signed 32-bit word of x is above the same word of bound: one
// pcmpgtd and one mask read (written out, as the compiler would otherwise
// test through a minimum and an equality, one operation more).
[[gnu::always_inline]] inline bool some_word_above(__m128i x, __m128i bound) {
  __asm__("pcmpgtd %1, %0" : "+x"(x) : "x"(bound));
  return _mm_movemask_ps(_mm_castsi128_ps(x)) != 0;
}

// Whether every lane of four vectors is a positive normal number: exactly
// when its high word is in [0x00100000, 0x7FEFFFFF] (the low word does not
// matter at either end). The high words of two vectors are gathered into
// one register (shufps); less 0x00100000 and 2^31 the good words are the
// signed ones up to the bound, and the block passes when the largest of its
// eight does.
[[gnu::always_inline]] inline bool positive_normal_block(const D2 (&v)[4]) {
  constexpr uint32_t shift = 0u - 0x00100000u - 0x80000000u;
  constexpr int32_t bound = static_cast<int32_t>(0x80000000u + (0x7FEFFFFFu - 0x00100000u));
  const __m128i s = _mm_set1_epi32(static_cast<int32_t>(shift));
  const __m128i h01 = _mm_castps_si128(_mm_shuffle_ps(_mm_castpd_ps(v[0]), _mm_castpd_ps(v[1]), 0xDD));
  const __m128i h23 = _mm_castps_si128(_mm_shuffle_ps(_mm_castpd_ps(v[2]), _mm_castpd_ps(v[3]), 0xDD));
  const __m128i largest = _mm_max_epi32(_mm_add_epi32(h01, s), _mm_add_epi32(h23, s));
  return !some_word_above(largest, _mm_set1_epi32(bound));
}

// la_reduce for lanes that are positive normal numbers: their biased
// exponent u >> 52 is below 2^11 already, so its mask is left out (the
// values are the same).
inline LaReduced<D2> la_reduce_positive(D2 x, double split_index) {
  using lanes::as_value;
  using lanes::bits;
  const UWord<D2> u = bits(x);
  const D2 mp = as_value<D2>((u & kFractionMask) | 0x3F50000000000000ull);  // m 2^-10
  const D2 estimate = lanes::reciprocal_estimate_via_float(mp);
  const D2 shifted = estimate + kIntegerShifter;
  const D2 big_r = _mm_round_pd(estimate, _MM_FROUND_CUR_DIRECTION);
  const D2 mph = as_value<D2>(bits(mp) & 0xFFFFFFFFFC000000ull);
  LaReduced<D2> out;
  out.r = (mph * big_r - 1.0) + (mp - mph) * big_r;
  const UWord<D2> over = lanes::as_unsigned(lanes::as_signed(bits(shifted)) >
                                            lanes::as_signed(bits(split_index + kIntegerShifter)));
  out.e = as_value<D2>(((u >> 52) + (bits(kIntegerShifter) - 1022u)) + over) - kIntegerShifter;
  out.offset = la_row_offset(shifted);
  return out;
}

}  // namespace qor_vm::log_parts
