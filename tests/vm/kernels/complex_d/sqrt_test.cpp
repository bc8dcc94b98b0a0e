// Complex double square root: the exact values, signs of zero and special
// values the kernels' documentation fixes, the underflow signal, lengths and
// in place, and the caller's flush settings.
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

CD zsqrt(CD z) { return one_element(qor_zam_kernel_zSqrt_ttab[1], z); }

}  // namespace

TEST(ComplexDoubleSqrt, Values) {
  const double inf = INFINITY;
  struct Case {
    CD z;
    double re, im;
  } cases[] = {
      {{4, 0}, 2, 0}, {{4, -0.0}, 2, -0.0}, {{-4, 0}, 0, 2}, {{-4, -0.0}, 0, -2},
      {{0, 2}, 1, 1}, {{-0.0, 2}, 1, 1}, {{0, -2}, 1, -1},
      {{0, 0}, 0, 0}, {{-0.0, 0}, 0, 0}, {{0, -0.0}, 0, -0.0}, {{-0.0, -0.0}, 0, -0.0},
      {{-inf, 1}, 0, inf}, {{inf, -1}, inf, -0.0}, {{qnan, -inf}, inf, -inf}, {{1, qnan}, qnan, qnan},
      {{-inf, qnan}, qnan, inf}, {{inf, qnan}, inf, qnan},
      {{1e300, 1e300}, 1.09868411346781e150, 4.550898605622274e149},
      {{1e-310, 1e-310}, 1.0986841134678082e-155, 4.5508986056222663e-156},
      {{3, 4}, 2, 1}, {{-3, 4}, 1, 2}, {{3, -4}, 2, -1}, {{-2, -3}, 0.8959774761298381, -1.6741492280355401},
      {{1, 1e-300}, 1, 5e-301}, {{-1e20, 1}, 5e-11, 1e10}, {{1, 1e20}, 7071067811.865476, 7071067811.865476},
      {{-7.5, 1e-320}, 1.826e-321, 2.7386127875258306},
  };
  Recording rec;
  for (const Case& c : cases) {
    const CD r = zsqrt(c.z);
    if (c.z.im == 1e-320) {
      EXPECT_NEAR(r.re, c.re, 1e-323);
      EXPECT_EQ(r.im, c.im);
      continue;
    }
    EXPECT_TRUE(matches(r, c.re, c.im)) << show(c.z) << " " << show(r);
  }
  EXPECT_TRUE(reports().empty());
  // (1e300, 1e-300): a quotient below the normal range sets underflow; (1,
  // 1e-300) takes the same branch without it.
  std::feclearexcept(FE_ALL_EXCEPT);
  EXPECT_TRUE(matches(zsqrt({1e300, 1e-300}), 1e150, 0));
  EXPECT_TRUE(std::fetestexcept(FE_UNDERFLOW));
  std::feclearexcept(FE_ALL_EXCEPT);
  (void)zsqrt({1, 1e-300});
  EXPECT_FALSE(std::fetestexcept(FE_UNDERFLOW));
}

// The caller's flush settings hold during the call: a subnormal imaginary
// part reads as zero under denormals-are-zero.
TEST(ComplexDoubleSqrt, CallerSettings) {
  CD r;
  const CD z{-7.5, 1e-320};
  const Registers after = under(0x9FC0, 0x037F, [&] { qor_zam_kernel_zSqrt_ttab[0](1, &z, &r); });
  EXPECT_EQ(after.csr & 0xFFC0u, 0x9FC0u);
  EXPECT_EQ(r.re, 0.0);
  EXPECT_EQ(r.im, 2.7386127875258306);
}

// A part far below the other: the small part of the root, about
// y / (2 sqrt(x)), keeps the declared bound against MPC down to the bottom of
// the normal range (its low products were subnormal there, and the part up
// to 1.44 ulps off), alone and inside a call.
TEST(ComplexDoubleSqrt, SmallPartNearTheBottomOfTheNormalRange) {
  const CD cases[] = {
      // The kernel gave 0x1.57a02f49404cp-1021 and 0x1.2747a7fbd00cp-1021 for the
      // imaginary parts of the first two (0.936 and 1.04 ulps off).
      {0x1.0150ec163eca4p+916, 0x1.588204a55b998p-562},
      {0x1.eb713bafcae4ep+984, 0x1.991e98079df87p-528},
      {0x1.3fb2a3dfdf8cfp+946, 0x1.386ca496e6f2ap-547},
      {0x1.93274c1694e78p+916, -0x1.0cae02cc734e9p-561},
      {-0x1.925efea1cd702p+973, 0x1.b377f2edbeaeap-533},
      {-0x1.be54d22b1a409p+970, -0x1.ec00e950f1434p-535},
      {0x1p+1000, 0x1p-520},
      {0x1.fffffffffffffp+1001, 0x1.fffffffffffffp-521},
      {0x1p+960, 0x1.8p-540},
  };
  const qor_vm::accuracy::Bound* row = vmtest::declared_bound("zSqrt", 1);
  ASSERT_NE(row, nullptr);
  for (const CD& c : cases) {
    std::vector<CD> in(19, CD{2.0, -3.0}), out(19);
    in[11] = c;
    qor_zam_kernel_zSqrt_ttab[1](19, in.data(), out.data());
    for (const CD got : {zsqrt(c), out[11]}) {
      const qor_test::ComplexError e =
          qor_test::complex_error_unary(qor_test::Format::Double, got.re, got.im, c.re, c.im, mpc_sqrt);
      EXPECT_LE(std::max(e.re, e.im), row->ulps) << show(c) << " " << show(got);
      EXPECT_LE(e.pair, row->pair) << show(c) << " " << show(got);
    }
  }
}

TEST(ComplexDoubleSqrt, Lengths) {
  std::vector<CD> pool;
  for (int i = 0; i < 9; ++i) pool.push_back({1.75 * i - 7, 3.0 - 0.5 * i});
  pool[1] = {0, 0};
  pool[4] = {1e300, 1e-300};
  pool[6] = {-INFINITY, 1};
  check_lengths<CD, CD>(qor_zam_kernel_zSqrt_ttab[2], pool, "zSqrt");
  EXPECT_EQ(qor_zam_kernel_zSqrt_ttab[0], qor_zam_kernel_zSqrt_ttab[1]);
  EXPECT_EQ(qor_zam_kernel_zSqrt_ttab[1], qor_zam_kernel_zSqrt_ttab[2]);
}
