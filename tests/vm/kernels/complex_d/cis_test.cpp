// Complex double CIS: the documented values, the block of four and the
// scalar routine, accuracy, lengths and registers.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>
#include <vector>

#include "tests/support/error_measure.h"
#include "tests/vm/kernels/complex_common/complex_support.h"

using namespace ctest;

extern "C" int32_t qor_zam_kernel_zCIS_EP_callout(const double* x, ComplexDouble* res);

namespace {

CD zcis_slot(int s, double x) { return one_element(qor_zam_kernel_zCIS_ttab[s], x); }
// x in a block of four whose other elements are `neighbour`.
CD zcis_block(int s, double x, double neighbour) {
  std::vector<double> in(4, neighbour);
  in[1] = x;
  std::vector<CD> out(4);
  qor_zam_kernel_zCIS_ttab[s](4, in.data(), out.data());
  return out[1];
}
CD ep_routine(double x) {
  CD r;
  EXPECT_EQ(qor_zam_kernel_zCIS_EP_callout(&x, &r), 0);
  return r;
}

}  // namespace

TEST(ComplexDoubleCIS, Values) {
  const double big = DBL_MAX;
  struct Case {
    int slot;
    double x;
    CD want;
  } cases[] = {
      {2, 1.0, {0.5403023082585214, 0.8414709804934235}},
      {0, 1.0, {0.5403023058681397, 0.8414709848078965}},
      {1, 1.0, {0.5403023058681398, 0.8414709848078965}},
      {2, -2.5, {-0.8011436106974809, -0.5984721454602586}},
      {0, -2.5, {-0.8011436155469338, -0.5984721441039564}},
      {1, -2.5, {-0.8011436155469337, -0.5984721441039565}},
      {0, 0.0, {1, 0}},
      {1, 0.0, {1, 0}},
      {2, 0.0, {1.0000000060538703, 0}},
      {0, -0.0, {1, -0.0}},
      {2, -0.0, {1.0000000060538703, -0.0}},
      // The high-accuracy inline path keeps the sign of a zero argument.
      {1, -0.0, {1, -0.0}},
      // Above 2^23: the enhanced-performance scalar routine.
      {2, 8388609.0, {-0.8509444499937002, -0.5252556929962008}},
      {2, 1073741823.0, {-0.09440259384870735, -0.9955341030193974}},
      {2, 1e22, {0.523214785395139, -0.8522008497671888}},
      {2, 1e300, {-0.5753861119575491, -0.8178819121159085}},
      {2, -1e300, {-0.5753861119575491, 0.8178819121159085}},
      {2, big, {-0.9999876894265599, 0.004961954789184061}},
      // The low-accuracy table path.
      {0, big, {-0.9999876894265599, 0.004961954789184062}},
      {0, -123456789.123, {0.017722760166677856, -0.9998429395520451}},
      {0, 0x1p40 + 0.5, {-0.6076086914080324, -0.7942365378937299}},
      {0, 1e300, {-0.5753861119575491, -0.8178819121159085}},
  };
  for (const Case& c : cases) {
    const CD r = zcis_slot(c.slot, c.x);
    EXPECT_TRUE(same_bits(r, c.want)) << slot_name(c.slot) << " " << c.x << show(r);
  }
  // The scalar routine of the enhanced-performance kernel, called alone.
  EXPECT_TRUE(same_bits(ep_routine(1e22), CD{0.523214785395139, -0.8522008497671888}));
  const CD e = ep_routine(INFINITY);
  EXPECT_TRUE(std::isnan(e.re) && std::isnan(e.im));
  // The low-accuracy table path on small lanes of a large block.
  EXPECT_TRUE(same_bits(zcis_block(0, -5e-7, 1e300), CD{0.999999999999875, -4.999999999999791e-07}));
  EXPECT_TRUE(same_bits(zcis_block(0, 1e-300, 1e300), CD{1, 1e-300}));
  std::vector<double> block{0.0, -0.0, 1e22, 0x1p23};
  std::vector<CD> out(4);
  qor_zam_kernel_zCIS_ttab[0](4, block.data(), out.data());
  EXPECT_TRUE(same_bits(out[0], CD{1, 0}));
  EXPECT_TRUE(same_bits(out[1], CD{1, -0.0}));
  EXPECT_TRUE(same_bits(out[2], CD{0.523214785395139, -0.8522008497671888}));
  EXPECT_TRUE(same_bits(out[3], CD{-0.9017546737587593, 0.4322482022567978}));
  EXPECT_EQ(zcis_slot(0, 0x1p23).re, -0.9017546737587592);
  // The high-accuracy kernel: 90112 sends its block to the double routine.
  EXPECT_TRUE(same_bits(zcis_block(1, -0.0, 90112.0), CD{1, -0.0}));
  const CD near = zcis_slot(1, 90111.9);
  EXPECT_NEAR(near.re, static_cast<double>(std::cos(static_cast<long double>(90111.9))), 2e-16);
  for (int s = 0; s < 3; ++s) {
    for (double v : {INFINITY, -INFINITY, NAN}) {
      const CD one = zcis_slot(s, v), in_block = zcis_block(s, v, 1.0);
      EXPECT_TRUE(std::isnan(one.re) && std::isnan(one.im) && std::isnan(in_block.re) && std::isnan(in_block.im))
          << slot_name(s) << v;
    }
  }
}

// Accuracy against long double over a wide range (both signs), per slot.
TEST(ComplexDoubleCIS, Accuracy) {
  std::mt19937_64 gen(105);
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<double> args;
  for (int k = 0; k < 6000; ++k) {
    const int e = static_cast<int>(unit(gen) * (k < 3000 ? 40 : 1060)) - (k < 3000 ? 20 : 1030);
    args.push_back((unit(gen) < 0.5 ? 1 : -1) * std::ldexp(1 + unit(gen), e));
  }
  for (double v : {0x1p23, 90112.0, 0x1p30}) {
    for (int k = -50; k <= 50; ++k) args.push_back(v + k * 0.37);
  }
  // Regression bounds, the measured maxima rounded up (enhanced performance:
  // its degree-9 polynomial, about 6e-9 at 0).
  const double bounds[3] = {3, 0.51, 5.5e7};
  for (int s = 0; s < 3; ++s) {
    std::vector<CD> out(args.size());
    qor_zam_kernel_zCIS_ttab[s](static_cast<int32_t>(args.size()), args.data(), out.data());
    double worst = 0, at = 0;
    for (size_t i = 0; i < args.size(); ++i) {
      // long double sin and cos are exact enough for arguments whose
      // reduction they carry out in 64 bits; the error is measured in ulps
      // of 1 (the pair's magnitude).
      const long double x = args[i];
      if (std::fabs(args[i]) > 0x1p60) continue;
      const double err = static_cast<double>(qor_test::max_error(qor_test::absolute_error(out[i].re, std::cos(x)),
                                                                 qor_test::absolute_error(out[i].im, std::sin(x))) /
                                             0x1p-53);
      if (err > worst) worst = err, at = args[i];
    }
    std::printf("zCIS %s: %.3f ulps of 1 at %.17g\n", slot_name(s), worst, at);
    EXPECT_LE(worst, bounds[s]) << slot_name(s);
  }
}

TEST(ComplexDoubleCIS, Lengths) {
  std::vector<double> small(11), large(11);
  for (int i = 0; i < 11; ++i) {
    small[i] = 0.75 * i - 4;
    large[i] = 1e7 + 1e7 * i;
  }
  // An infinity sends its low-accuracy block to the table path, so the
  // infinities stand among large elements.
  large[6] = -INFINITY;
  large[9] = INFINITY;
  for (int s = 0; s < 3; ++s) {
    check_lengths<double, CD, false>(qor_zam_kernel_zCIS_ttab[s], small, "zCIS");
    check_lengths<double, CD, false>(qor_zam_kernel_zCIS_ttab[s], large, "zCIS");
  }
}

TEST(ComplexDoubleCIS, Registers) {
  for (int s = 0; s < 3; ++s) {
    std::vector<double> in(5, 1.0);
    in[2] = 1e-310;
    std::vector<CD> out(5);
    for (uint32_t denormals : {0x280000u, 0x140000u}) {
      Recording rec(denormals);
      const Registers after = under(0x7F80, 0x037F, [&] { qor_zam_kernel_zCIS_ttab[s](5, in.data(), out.data()); });
      EXPECT_EQ(after.csr & 0xFFC0u, 0x7F80u);
      EXPECT_TRUE(same_bits(out[0], zcis_slot(s, 1.0))) << slot_name(s);
      EXPECT_EQ(out[2].im, denormals == 0x280000u ? 0.0 : 1e-310) << slot_name(s);
    }
  }
}
