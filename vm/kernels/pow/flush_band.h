// Bands of arguments that a kernel keeps on its vector path under
// flush-to-zero: the high words [low, high) of positive normal numbers for
// which no intermediate of the formula leaves the normal range. Outside the
// band an argument takes a path that scales it or keeps its parts normal.
#pragma once

#include <nmmintrin.h>

#include <cstdint>

#include "vm/kernels/pow/pow_common.h"

namespace qor_vm::powk {

struct HighWordBand {
  uint32_t low, high;  // [low, high)
};
// Every positive normal finite number.
inline constexpr HighWordBand kPositiveNormals{0x00100000u, 0x7FF00000u};

// The test of positive_normal for the band B.
template <HighWordBand B>
inline bool in_band(double x) {
  return high_word(x) - B.low <= B.high - B.low - 1u;
}

// Mask with bit l set when lane l of x01, x23 (lanes 0, 1 and 2, 3) is
// outside the band: h - low above high - low - 1 unsigned, as a signed
// comparison after moving the range down by 2^31.
template <HighWordBand B>
inline int outside_band4(__m128d x01, __m128d x23) {
  const __m128i h = _mm_castps_si128(_mm_shuffle_ps(_mm_castpd_ps(x01), _mm_castpd_ps(x23), _MM_SHUFFLE(3, 1, 3, 1)));
  const __m128i shifted = _mm_sub_epi32(h, _mm_set1_epi32(static_cast<int>(0x80000000u + B.low)));
  const int32_t last = static_cast<int32_t>(0x80000000u + (B.high - B.low - 1u));
  return _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(shifted, _mm_set1_epi32(last))));
}

}  // namespace qor_vm::powk
