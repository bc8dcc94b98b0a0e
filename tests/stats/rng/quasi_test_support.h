// Helpers of the quasi-random tests: the states as the generators lay them
// out, the Gray-code sequence written out plainly, and seed words for the
// callers' descriptions.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "qor_rng.h"
#include "rng_test_support.h"

namespace quasi_test {

// The state after the stream header.
struct SobolState {
  uint32_t index;
  int32_t dimension;
  int32_t component;
  uint32_t offset;
  uint32_t reserved[8];
  uint32_t point[40];
  uint32_t directions[40][33];
  uint32_t transposed[32][48];
};
struct NiederrState {
  uint32_t index;
  int32_t dimension;
  int32_t component;
  uint32_t offset;
  uint32_t point[318];
  uint32_t table[318][33];
};
static_assert(sizeof(SobolState) == 11632 && sizeof(NiederrState) == 43264);

template <typename State>
State* state(JoxStream* s) {
  return reinterpret_cast<State*>(reinterpret_cast<uint8_t*>(s) + 16);
}
struct Counters {
  uint32_t index;
  int32_t dimension;
  int32_t component;
  uint32_t offset;
};
inline Counters* counters(JoxStream* s) { return state<Counters>(s); }

// Generator words of a stream by dimension, wherever they live.
inline std::vector<std::vector<uint32_t>> words_of(JoxStream* s) {
  const int32_t d = counters(s)->dimension;
  std::vector<std::vector<uint32_t>> v(static_cast<size_t>(d), std::vector<uint32_t>(32));
  const bool sobol = (s->id == JOX_BRNG_SOBOL || s->id == 277);
  const uint32_t* block = static_cast<const uint32_t*>(
      __joxSearchChunk(s, sobol ? JOX_CHUNK_SOBOL_DIRECTIONS : JOX_CHUNK_NIEDERR_TABLE));
  for (int32_t j = 0; j < d; ++j)
    for (int c = 0; c < 32; ++c)
      v[j][c] = block != nullptr ? block[32 * j + c]
                                 : (sobol ? state<SobolState>(s)->directions[j][c] : state<NiederrState>(s)->table[j][c]);
  return v;
}

// Coordinate j of point i: the XOR of the words over the set bits of the Gray
// code of i.
inline uint32_t gray_point(const std::vector<uint32_t>& words, uint64_t i) {
  const uint64_t g = i ^ (i >> 1);
  uint32_t x = 0;
  for (int b = 0; b < 32; ++b)
    if ((g >> b) & 1u) x ^= words[b];
  return x;
}

inline JoxStream* quasi(int32_t id, std::vector<uint32_t> seed) { return rng_test::make_stream(id, seed); }

inline std::vector<uint32_t> draw(JoxStream* s, int32_t n, int32_t expected_status = 0) {
  std::vector<uint32_t> r(static_cast<size_t>(n > 0 ? n : 0) + 1, 0xdeadbeefu);
  EXPECT_EQ(rng_test::record_for(s).iOutput(s, n, r.data()), expected_status);
  EXPECT_EQ(r.back(), 0xdeadbeefu);
  r.pop_back();
  return r;
}

// The built-in Sobol dimensions 1 .. 39: degree, polynomial, initial numbers.
struct SobolRow {
  int degree;
  uint32_t polynomial;
  uint32_t initial[8];
};
inline const SobolRow kSobolRows[39] = {
    {1, 3, {1}}, {2, 7, {1, 1}}, {3, 11, {1, 3, 7}}, {3, 13, {1, 1, 5}}, {4, 19, {1, 3, 1, 1}},
    {4, 25, {1, 1, 3, 7}}, {5, 37, {1, 3, 3, 9, 9}}, {5, 59, {1, 3, 7, 13, 3}}, {5, 47, {1, 1, 5, 11, 27}},
    {5, 61, {1, 3, 5, 1, 15}}, {5, 55, {1, 1, 7, 3, 29}}, {5, 41, {1, 3, 7, 7, 21}},
    {6, 67, {1, 1, 1, 9, 23, 37}}, {6, 97, {1, 3, 3, 5, 19, 33}}, {6, 91, {1, 1, 3, 13, 11, 7}},
    {6, 109, {1, 1, 7, 13, 25, 5}}, {6, 103, {1, 3, 5, 11, 7, 11}}, {6, 115, {1, 1, 1, 3, 13, 39}},
    {7, 131, {1, 3, 1, 15, 17, 63, 13}}, {7, 193, {1, 1, 5, 5, 1, 27, 33}}, {7, 137, {1, 3, 3, 3, 25, 17, 115}},
    {7, 145, {1, 1, 3, 15, 29, 15, 41}}, {7, 143, {1, 3, 1, 7, 3, 23, 79}}, {7, 241, {1, 3, 7, 9, 31, 29, 17}},
    {7, 157, {1, 1, 5, 13, 11, 3, 29}}, {7, 185, {1, 3, 1, 9, 5, 21, 119}}, {7, 167, {1, 1, 3, 1, 23, 13, 75}},
    {7, 229, {1, 3, 3, 11, 27, 31, 73}}, {7, 171, {1, 1, 7, 7, 19, 25, 105}}, {7, 213, {1, 3, 5, 5, 21, 9, 7}},
    {7, 191, {1, 1, 1, 15, 5, 49, 59}}, {7, 253, {1, 1, 1, 1, 1, 33, 65}}, {7, 203, {1, 3, 5, 15, 17, 19, 21}},
    {7, 211, {1, 1, 7, 11, 13, 29, 3}}, {7, 239, {1, 3, 7, 5, 7, 11, 113}}, {7, 247, {1, 1, 5, 3, 15, 19, 61}},
    {8, 285, {1, 3, 1, 1, 9, 27, 89, 7}}, {8, 369, {1, 1, 3, 7, 31, 15, 45, 23}},
    {8, 299, {1, 3, 3, 9, 9, 25, 107, 39}},
};

}  // namespace quasi_test
