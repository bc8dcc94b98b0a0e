// 32-bit words as doubles, four at a time and exactly: 2^52 + w is the double
// whose high word is 0x43300000 and whose low word is w, so one unpack and one
// subtraction of 2^52 + bias give w - bias for 0 <= bias <= 2^31.
#pragma once

#include <emmintrin.h>

namespace qor_rng {

inline void words_to_doubles(__m128i w, double bias, __m128d* lo, __m128d* hi) {
  const __m128i high = _mm_set1_epi32(0x43300000);
  const __m128d offset = _mm_set1_pd(4503599627370496.0 + bias);
  *lo = _mm_sub_pd(_mm_castsi128_pd(_mm_unpacklo_epi32(w, high)), offset);
  *hi = _mm_sub_pd(_mm_castsi128_pd(_mm_unpackhi_epi32(w, high)), offset);
}

}  // namespace qor_rng
