// The caller's generator that the random-stream fuzzing bodies register: 8
// bytes of state, a 64-bit xorshift with shifts 13, 7 and 17, seeded from the
// first seed word (forced odd, 1 without one). Floats take the top 24 bits of
// a word, doubles the top 53, integers the top 32. Each body registers it
// with its own initialisation.
#pragma once

#include <cstdint>

#include "qor_rng.h"

namespace own_generator {

struct OwnState {
  JoxStream header;
  uint64_t x;
};

inline uint64_t own_next(JoxStream* stream) {
  uint64_t& x = reinterpret_cast<OwnState*>(stream)->x;
  x ^= x << 13;
  x ^= x >> 7;
  x ^= x << 17;
  return x;
}
inline void own_seed(JoxStream* stream, int32_t n, const uint32_t* params) {
  reinterpret_cast<OwnState*>(stream)->x = n > 0 ? params[0] | 1u : 1u;
}
inline int32_t own_s(JoxStream* stream, int32_t n, float* r, float a, float b) {
  for (int32_t i = 0; i < n; ++i) r[i] = a + (b - a) * static_cast<float>(own_next(stream) >> 40) * 0x1p-24f;
  return 0;
}
inline int32_t own_d(JoxStream* stream, int32_t n, double* r, double a, double b) {
  for (int32_t i = 0; i < n; ++i) r[i] = a + (b - a) * static_cast<double>(own_next(stream) >> 11) * 0x1p-53;
  return 0;
}
inline int32_t own_i(JoxStream* stream, int32_t n, uint32_t* r) {
  for (int32_t i = 0; i < n; ++i) r[i] = static_cast<uint32_t>(own_next(stream) >> 32);
  return 0;
}

}  // namespace own_generator
