// The lane helpers of vm/core/lanes that kernels use for their lane tests:
// a held constant gives the lanes the plain comparison gives, element by
// element, on the edges of each lane type; the flag raisers raise exactly the
// flags they name.
#include <gtest/gtest.h>

#include <emmintrin.h>
#include <smmintrin.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "vm/core/lanes/held.h"
#include "vm/core/lanes/lanes.h"
#include "vm/core/lanes/raise.h"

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

// ---- Flag raisers ----------------------------------------------------------------------
// The MXCSR status bits: invalid 0x01, denormal 0x02, overflow 0x08,
// underflow 0x10, inexact 0x20. Each raiser runs with every flag clear, under
// the default control word and with flush-to-zero and denormals-are-zero set
// (the modes a caller may have chosen), and must leave exactly the flags
// derived by hand for its operation.
struct RaiseCase {
  const char* what;
  void (*raise)();
  unsigned flags;        // default control word
  unsigned flags_ftz;    // flush-to-zero and denormals-are-zero
};

void signalling_double() {
  qor_vm::kernels::raise_operand_flags(std::numeric_limits<double>::signaling_NaN());
}
void signalling_float() {
  qor_vm::kernels::raise_operand_flags(std::numeric_limits<float>::signaling_NaN());
}
void quiet_double() { qor_vm::kernels::raise_operand_flags(std::numeric_limits<double>::quiet_NaN()); }
void subnormal_double() { qor_vm::kernels::raise_operand_flags(0x1p-1070); }
void subnormal_float() { qor_vm::kernels::raise_operand_flags(0x1p-140f); }
void ordinary_double() { qor_vm::kernels::raise_operand_flags(-3.5); }
void infinite_float() { qor_vm::kernels::raise_operand_flags(std::numeric_limits<float>::infinity()); }

unsigned flags_after(void (*raise)(), unsigned control) {
  const unsigned saved = _mm_getcsr();
  _mm_setcsr(control);
  raise();
  const unsigned flags = _mm_getcsr() & 0x3Fu;
  _mm_setcsr(saved);
  return flags;
}

TEST(VmLanes, RaisersRaiseExactlyTheirFlags) {
  const RaiseCase cases[] = {
      {"underflow", qor_vm::kernels::raise_underflow, 0x30, 0x30},
      {"overflow", qor_vm::kernels::raise_overflow, 0x28, 0x28},
      {"inexact", qor_vm::kernels::raise_inexact, 0x20, 0x20},
      {"signalling NaN, double", signalling_double, 0x01, 0x01},
      {"signalling NaN, float", signalling_float, 0x01, 0x01},
      {"quiet NaN", quiet_double, 0x00, 0x00},
      // A subnormal operand raises denormal; read as zero it raises nothing.
      {"subnormal, double", subnormal_double, 0x02, 0x00},
      {"subnormal, float", subnormal_float, 0x02, 0x00},
      {"ordinary", ordinary_double, 0x00, 0x00},
      {"infinity", infinite_float, 0x00, 0x00},
  };
  const unsigned all_masked = 0x1F80u;
  const unsigned flush = all_masked | 0x8000u | 0x0040u;
  for (const RaiseCase& c : cases) {
    EXPECT_EQ(flags_after(c.raise, all_masked), c.flags) << c.what;
    EXPECT_EQ(flags_after(c.raise, flush), c.flags_ftz) << c.what << " (flush to zero)";
  }
}

}  // namespace
