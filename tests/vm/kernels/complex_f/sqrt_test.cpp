// Complex float square root: the exact values, signs of zero and special
// values the kernels' documentation fixes, the elements that take the scalar
// routine, lengths and in place.
#include <gtest/gtest.h>

#include <mpc.h>

#include <cfenv>
#include <cmath>
#include <vector>

#include "tests/support/declared_bounds.h"
#include "tests/support/mpc_ulp.h"
#include "tests/vm/kernels/complex_common/complex_support.h"
#include "vm/xprec/xprec.h"

using namespace ctest;

namespace {

CF csqrt_slot(int s, CF z) { return one_element(qor_zam_kernel_cSqrt_ttab[s], z); }

// For floats of equal sign the difference of the bit patterns counts the representable steps
// between them: 0x3F800000 and 0x3F800001 are 1 apart. The first test lets +0 match -0, so callers
// that care about a zero's sign must check it themselves. The 64-bit casts keep the subtraction
// from wrapping.
bool within_ulps(float got, float want, int ulps) {
  if (got == want) return true;
  if (std::signbit(got) != std::signbit(want)) return false;
  return std::abs(static_cast<int64_t>(bits(got)) - static_cast<int64_t>(bits(want))) <= ulps;
}

}  // namespace

TEST(ComplexFloatSqrt, Values) {
  // Squares of small integers, for example (2 + i)^2 = 3 + 4i, so the root is exact and slot 1
  // must give its very bits. On the negative real axis the sign of the zero picks the side: -4 -
  // 0i gives -2i.
  struct Exact {
    CF z, want;
  } exact[] = {
      {{3, 4}, {2, 1}}, {{-3, 4}, {1, 2}}, {{-3, -4}, {1, -2}}, {{4, 0}, {2, 0}}, {{-4, -0.0f}, {0, -2}},
  };
  for (const Exact& c : exact) {
    EXPECT_TRUE(same_bits(csqrt_slot(1, c.z), c.want)) << show(c.z) << show(csqrt_slot(1, c.z));
    for (int s : {0, 2}) {
      const CF r = csqrt_slot(s, c.z);
      EXPECT_TRUE(within_ulps(r.re, c.want.re, 4) && within_ulps(r.im, c.want.im, 4)) << show(c.z) << show(r);
      EXPECT_EQ(std::signbit(r.im), std::signbit(c.want.im));
    }
  }
  // The root of a zero has a positive zero real part and keeps the sign of the imaginary zero.
  struct Signed {
    CF z, want;
  } zeros[] = {{{0, 0}, {0, 0}}, {{0, -0.0f}, {0, -0.0f}}, {{-0.0f, -0.0f}, {0, -0.0f}}};
  const double inf = INFINITY;
  for (int s = 0; s < 3; ++s) {
    Recording rec;
    for (const Signed& c : zeros) EXPECT_TRUE(same_bits(csqrt_slot(s, c.z), c.want)) << slot_name(s) << show(c.z);
    const CF r = csqrt_slot(s, {0, 4});
    EXPECT_NEAR(r.re, 1.4142135, 2e-7);
    EXPECT_NEAR(r.im, 1.4142135, 2e-7);
    EXPECT_TRUE(matches(csqrt_slot(s, {INFINITY, 1}), inf, 0));
    EXPECT_TRUE(matches(csqrt_slot(s, {-INFINITY, 1}), 0, inf));
    EXPECT_TRUE(matches(csqrt_slot(s, {1, INFINITY}), inf, inf));
    // An infinite imaginary part decides the result even beside a NaN.
    EXPECT_TRUE(matches(csqrt_slot(s, {NAN, INFINITY}), inf, inf));
    EXPECT_TRUE(matches(csqrt_slot(s, {NAN, 1}), qnan, qnan));
    // Zeros, infinities and NaNs are ordinary arguments here: none may leave a report or a status.
    EXPECT_TRUE(reports().empty());
    EXPECT_EQ(rec.status(), 0);
  }
}

// 2^-126 and subnormal parts go to the routine in both kernels; 2^127 and
// more in the low-accuracy kernel only.
TEST(ComplexFloatSqrt, ScalarRoutine) {
  for (CF z : {CF{0x1p-126f, 1}, CF{-0x1p-126f, 2}, CF{3, 1e-40f}, CF{1e-41f, -5}}) {
    for (int s = 0; s < 3; ++s)
      EXPECT_TRUE(same_bits(csqrt_slot(s, z), extended_narrowed(xprec_csqrt, z))) << slot_name(s) << show(z);
  }
  const CF big{0x1p127f, 3e38f};
  EXPECT_TRUE(same_bits(csqrt_slot(0, big), extended_narrowed(xprec_csqrt, big)));
  const CF r = csqrt_slot(1, big);
  const CF want = extended_narrowed(xprec_csqrt, big);
  // Slot 1 computes this element by its own path, so it is held to one ulp instead of identical
  // bits.
  EXPECT_TRUE(within_ulps(r.re, want.re, 1) && within_ulps(r.im, want.im, 1));
  // A subnormal result part raises underflow.
  std::feclearexcept(FE_ALL_EXCEPT);
  // The imaginary part of the root is about y/2. 3e-45f is stored as 2^-148, so the result is
  // 2^-149, the smallest subnormal, and must not be flushed to zero.
  const CF tiny = csqrt_slot(1, {1, 3e-45f});
  EXPECT_TRUE(std::fetestexcept(FE_UNDERFLOW));
  EXPECT_EQ(tiny.re, 1.0f);
  EXPECT_NE(tiny.im, 0.0f);
}

TEST(ComplexFloatSqrt, Lengths) {
  // The special elements are spread through the pool so that they fall among ordinary ones. Index
  // 6 is (-9.5, 0), on the branch cut.
  std::vector<CF> pool;
  for (int i = 0; i < 35; ++i) pool.push_back({1.75f * i - 20, 3.0f - 0.5f * i});
  pool[2] = {0, 0};
  pool[7] = {-INFINITY, 2};
  pool[16] = {1e-40f, 1};
  pool[33] = {0x1p127f, 1};
  for (int s = 0; s < 3; ++s) check_lengths<CF, CF>(qor_zam_kernel_cSqrt_ttab[s], pool, "cSqrt");
}
