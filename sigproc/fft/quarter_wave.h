// Cosines and negated sines of multiples of 2 pi / 2^x read from a
// quarter-wave sine table t[k] = sin(2 pi k / 2^T), k = 0 .. 2^T/4 (T >= x).
//
// Every twiddle of every table is one entry of t or its negation, chosen by
// the quadrant of the angle; a negation is formed as 0 - t[...], so that a
// zero entry stays +0. Nothing else is computed.
#pragma once

#include <cstdint>

namespace sigp_tables {

// cos and -sin of 2 pi a / 2^x, 0 <= a < 2^x.
template <typename F>
inline void quarter_wave(const F* t, int T, int64_t a, int x, F* cosine, F* minus_sine) {
  const int64_t index = a << (T - x);  // the angle in units of 2 pi / 2^T
  const int64_t Q = int64_t{1} << (T - 2);
  const F zero = 0;
  if (index <= Q) {
    *cosine = t[Q - index];
    *minus_sine = zero - t[index];
  } else if (index <= 2 * Q) {
    *cosine = zero - t[index - Q];
    *minus_sine = zero - t[2 * Q - index];
  } else if (index <= 3 * Q) {
    *cosine = zero - t[3 * Q - index];
    *minus_sine = t[index - 2 * Q];
  } else {
    *cosine = t[index - 3 * Q];
    *minus_sine = t[4 * Q - index];
  }
}

inline int log2_of(int64_t power_of_two) {
  int bits = 0;
  while ((int64_t{1} << bits) < power_of_two) ++bits;
  return bits;
}

// The first 32-byte boundary at or after p.
template <typename T>
inline T* round_up_32(T* p) {
  const uintptr_t address = reinterpret_cast<uintptr_t>(p);
  return reinterpret_cast<T*>((address + 31) & ~uintptr_t{31});
}
template <typename T>
inline T* round_up_32(void* p) {
  return reinterpret_cast<T*>((reinterpret_cast<uintptr_t>(p) + 31) & ~uintptr_t{31});
}

}  // namespace sigp_tables
