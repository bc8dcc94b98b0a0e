// The lane helpers of vm/core/lanes that kernels use for their lane tests:
// a held constant gives the lanes the plain comparison gives, element by
// element, on the edges of each lane type.
#include <gtest/gtest.h>

#include <emmintrin.h>
#include <smmintrin.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "vm/core/lanes/held.h"
#include "vm/core/lanes/lanes.h"

namespace {

using qor_vm::lanes::D2;
using qor_vm::lanes::F4;
using qor_vm::lanes::held;
using qor_vm::lanes::I4;

// Signed 32-bit lanes against held bounds: v > bound per lane, as the
// scalar comparison gives it, for the bounds the kernels use (the ends of
// the range, and a range moved down by 2^31).
TEST(VmLanes, HeldBoundsCompareLaneByLane) {
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  const int32_t bounds[] = {kMin, kMin + 1, -0x00200001, -1, 0, 1, 0x7DFFFFFF, kMax - 1, kMax};
  const int32_t values[] = {kMin, kMin + 1, -0x00200002, -0x00200001, -0x00200000, -1, 0, 1,
                            0x7DFFFFFF, 0x7E000000, kMax - 1, kMax};
  for (const int32_t bound : bounds) {
    for (size_t first = 0; first < std::size(values); first += 4) {
      int32_t lane[4];
      for (size_t k = 0; k < 4; ++k) lane[k] = values[(first + k) % std::size(values)];
      const __m128i v = _mm_setr_epi32(lane[0], lane[1], lane[2], lane[3]);
      const __m128i above = _mm_cmpgt_epi32(v, held(_mm_set1_epi32(bound)));
      const I4 below = reinterpret_cast<I4>(v) < held(I4{} + bound);
      int32_t got_above[4], got_below[4];
      _mm_storeu_si128(reinterpret_cast<__m128i*>(got_above), above);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(got_below), reinterpret_cast<__m128i>(below));
      for (size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(got_above[k], lane[k] > bound ? -1 : 0) << lane[k] << " > " << bound;
        EXPECT_EQ(got_below[k], lane[k] < bound ? -1 : 0) << lane[k] << " < " << bound;
      }
    }
  }
}

// Held floating-point constants: the same bits in every lane, and in
// arithmetic the results of the constant written out.
TEST(VmLanes, HeldFloatingConstantsKeepTheirBits) {
  const double doubles[] = {0.0, -0.0, 1.0, 0x1p-1074, std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN()};
  for (const double c : doubles) {
    const D2 h = held(D2{c, c});
    const D2 sum = held(D2{c, c}) + D2{0.5, -3.0};
    for (int k = 0; k < 2; ++k) {
      EXPECT_EQ(std::signbit(h[k]), std::signbit(c)) << c;
      if (std::isnan(c)) {
        EXPECT_TRUE(std::isnan(h[k]) && std::isnan(sum[k])) << k;
      } else {
        EXPECT_EQ(h[k], c) << c;
        EXPECT_EQ(sum[k], c + (k == 0 ? 0.5 : -3.0)) << c;
      }
    }
  }
  const F4 f = held(F4{} + 0x1p-149f) * F4{1.0f, 2.0f, 4.0f, 0.5f};
  EXPECT_EQ(f[0], 0x1p-149f);
  EXPECT_EQ(f[1], 0x1p-148f);
  EXPECT_EQ(f[2], 0x1p-147f);
  EXPECT_EQ(f[3], 0.0f);  // half the smallest subnormal rounds to even, 0
}

}  // namespace
