// Constants and bit tests of the double hypotenuse kernels: dhypot.cpp (low
// accuracy and enhanced performance, the routine they share) and
// dhypot_ha.cpp (high accuracy).
#pragma once

#include <nmmintrin.h>

#include <cstdint>

#include "vm/kernels/pow/pow_common.h"

namespace qor_vm::powk::double_hypot {

struct HypotConstants {
  uint64_t split_mask = 0xFFFFC00000000000ull;  // sign, exponent, 6 leading fraction bits
  uint32_t split_gap = 0x00600000u;
  uint32_t window_low = 0x20B00000u, window_high = 0x5FE00000u;  // 2^-500 .. 2^511
  int32_t plain_low = 0x3BC00000, plain_high = 0x44100000;       // S in [2^-67, 2^66)
  // Coefficients of e..e^5 in (1+e)^(-1/2) - 1.
  double s1 = -0.5, s2 = 0.375, s3 = -0.3125, s4 = 0.2734375, s5 = -0.24609375;
  double dekker = 134217729.0;  // 2^27 + 1
  double parity_factor[2] = {1.0, 2.0};
};
inline constexpr HypotConstants kHy;

inline double abs_of(double x) { return from_bits(bits(x) & 0x7FFFFFFFFFFFFFFFull); }
// A NaN whose quiet bit is clear. Against an infinity it still gives a NaN
// (its quiet form, raising invalid): only a quiet NaN gives way to the
// infinity.
inline bool is_signalling(double x) {
  return (bits(x) & 0x7FF8000000000000ull) == 0x7FF0000000000000ull && (bits(x) & 0x000FFFFFFFFFFFFFull) != 0;
}
// The lane formulas on packed pairs take the same operations in the same
// order as the scalar ones, so every lane gets the bits of its scalar form.
inline __m128d splat(double c) { return _mm_set1_pd(c); }
// The high 32 bits of two pairs, lanes 0..3.
inline __m128i high_words4(__m128d v01, __m128d v23) {
  return _mm_castps_si128(_mm_shuffle_ps(_mm_castpd_ps(v01), _mm_castpd_ps(v23), _MM_SHUFFLE(3, 1, 3, 1)));
}

}  // namespace qor_vm::powk::double_hypot
