// The block test of the double log(1 + x) kernels: whether every lane of
// four vectors is one the vector formula covers, decided on the high words
// of x alone, before any floating-point operation.
#pragma once

#include <cstdint>

#include <emmintrin.h>
#include <smmintrin.h>

#include "vm/core/lanes/lanes.h"

namespace qor_vm::log1p_block {

// A lane is ordinary when x lies in (-1, upper], upper = 0x7F3FFFFFFFFFF000.
// On the high word h of x this holds (the test may refuse a few ordinary
// lanes, never accept another one; a refused block is tested lane by lane):
//   x >= 0: h <= 0x7F3FFFFE as a signed word (NaNs, infinity and the top of
//     the range above it; 0x7F3FFFFF is refused whatever the low word);
//   x < 0: h <= 0xBFEFFFFF as an unsigned word, which is |x| < 1 exactly
//     (-1, below it, -infinity and negative NaNs are above).
// The non-negative words are below every negative one as signed words and
// below 0x80000000 as unsigned ones, so the block passes when the signed
// largest of its eight words passes the first bound and the unsigned
// largest the second. The high words of two vectors are gathered into one
// register (shufps).
inline constexpr int32_t kSignedBound = 0x7F3FFFFE;
inline constexpr int32_t kUnsignedBoundFlipped = static_cast<int32_t>(0xBFEFFFFFu ^ 0x80000000u);

[[gnu::always_inline]] inline bool ordinary_block(const lanes::D2 (&v)[4]) {
  const __m128i h01 = _mm_castps_si128(_mm_shuffle_ps(_mm_castpd_ps(v[0]), _mm_castpd_ps(v[1]), 0xDD));
  const __m128i h23 = _mm_castps_si128(_mm_shuffle_ps(_mm_castpd_ps(v[2]), _mm_castpd_ps(v[3]), 0xDD));
  __m128i signed_largest = _mm_max_epi32(h01, h23);
  __m128i unsigned_largest = _mm_xor_si128(_mm_max_epu32(h01, h23), _mm_set1_epi32(INT32_MIN));
  // Both comparisons and their union written out, so that the compiler
  // forms no minimum-and-equality test instead.
  __asm__(
      "pcmpgtd %2, %0\n\t"
      "pcmpgtd %3, %1\n\t"
      "por %1, %0"
      : "+x"(signed_largest), "+x"(unsigned_largest)
      : "x"(_mm_set1_epi32(kSignedBound)), "x"(_mm_set1_epi32(kUnsignedBoundFlipped)));
  return _mm_movemask_ps(_mm_castsi128_ps(signed_largest)) == 0;
}

// What classified_block finds of a block: some lane the
// formula does not cover, every lane covered, or besides every |x| at least
// 2^-31 (every high word of |x| at least 0x3E000000, the low word of 2^-31
// being zero).
enum class Block { kFlagged, kCovered, kCoveredCut };

inline constexpr int32_t kCutWordLess1 = 0x3E000000 - 1;

[[gnu::always_inline]] inline Block classified_block(const lanes::D2 (&v)[4]) {
  const __m128i h01 = _mm_castps_si128(_mm_shuffle_ps(_mm_castpd_ps(v[0]), _mm_castpd_ps(v[1]), 0xDD));
  const __m128i h23 = _mm_castps_si128(_mm_shuffle_ps(_mm_castpd_ps(v[2]), _mm_castpd_ps(v[3]), 0xDD));
  __m128i signed_largest = _mm_max_epi32(h01, h23);
  __m128i unsigned_largest = _mm_xor_si128(_mm_max_epu32(h01, h23), _mm_set1_epi32(INT32_MIN));
  const __m128i abs = _mm_set1_epi32(0x7FFFFFFF);
  __m128i smallest = _mm_min_epi32(_mm_and_si128(h01, abs), _mm_and_si128(h23, abs));
  __asm__(
      "pcmpgtd %3, %0\n\t"
      "pcmpgtd %4, %1\n\t"
      "pcmpgtd %5, %2\n\t"
      "por %1, %0"
      : "+x"(signed_largest), "+x"(unsigned_largest), "+x"(smallest)
      : "x"(_mm_set1_epi32(kSignedBound)), "x"(_mm_set1_epi32(kUnsignedBoundFlipped)),
        "x"(_mm_set1_epi32(kCutWordLess1)));
  if (_mm_movemask_ps(_mm_castsi128_ps(signed_largest)) != 0) return Block::kFlagged;
  return _mm_movemask_ps(_mm_castsi128_ps(smallest)) == 0xF ? Block::kCoveredCut : Block::kCovered;
}

}  // namespace qor_vm::log1p_block
