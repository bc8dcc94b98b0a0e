// Double gamma kernel: anchors with statuses, the rescaled last row, flush
// mode, the x87 control word, reporting and lengths, and accuracy against
// MPFR.
#include "tests/vmspecial/special_support.h"

namespace {

using namespace spectest;

// Tests the double gamma kernel through slot(), which picks one of the three table entries. The
// first test establishes that the entries are the same function, which is why several later tests
// call slot(1) alone. Results are compared with fixed anchors or MPFR values, and statuses are
// read from the reports gathered while a Recording is alive.
Kernel<double> slot(int s) { return qor_zam_kernel_dTGamma_ttab[s]; }

TEST(DTGamma, OneKernelInEverySlot) {
  EXPECT_EQ(slot(0), slot(1));
  EXPECT_EQ(slot(1), slot(2));
  for (int s = 0; s < 3; ++s) EXPECT_EQ(qor_zam_kernel_dTGamma_ctab[s], 228.69f);
}

TEST(DTGamma, Anchors) {
  check_anchors<double>(
      slot,
      {
          {kAllSlots, 1.0, 1.0, 0, 0, ""},
          {kAllSlots, 2.0, 1.0, 0, 0, ""},
          {kAllSlots, 0.5, 1.772453850905516, 0, 0, "sqrt(pi)"},
          {kAllSlots, -0.5, -3.544907701811032, 0, 0, "-2 sqrt(pi)"},
          {kAllSlots, 0.0, INFINITY, ZAM_STATUS_SING, 0, ""},
          {kAllSlots, -0.0, -INFINITY, ZAM_STATUS_SING, 0, ""},
          {kAllSlots, -1.0, NAN, ZAM_STATUS_ERRDOM, 0, "negative integers"},
          {kAllSlots, -2.0, NAN, ZAM_STATUS_ERRDOM, 0, ""},
          {kAllSlots, -0x1p52, NAN, ZAM_STATUS_ERRDOM, 0, ""},
          {kAllSlots, -INFINITY, NAN, ZAM_STATUS_ERRDOM, 0, ""},
          {kAllSlots, INFINITY, INFINITY, 0, 0, ""},
          {kAllSlots, NAN, NAN, 0, 0, ""},
          {kAllSlots, 171.62437695630274, INFINITY, ZAM_STATUS_OVERFLOW, 0, "overflow"},
          {kAllSlots, 0x1p-1024, INFINITY, ZAM_STATUS_OVERFLOW, 0, "1/x overflows"},
          {kAllSlots, -0x1p-1024, -INFINITY, ZAM_STATUS_OVERFLOW, 0, ""},
          {kAllSlots, -185.5, 0.0, 0, 0, "floor 185 odd: +0"},
          {kAllSlots, -186.5, -0.0, 0, 0, "even: -0"},
          {kAllSlots, -184.5, -0.0, 0, 0, "through the rescaled last row"},
      },
      "vdTGamma");
  Recording rec;
  EXPECT_GT(run_one(slot(1), -1.5), 0.0);
  // Lies 4e-14 below the anchor that overflows, so the two enclose the overflow threshold.
  const double largest = run_one(slot(1), 171.6243769563027);
  EXPECT_TRUE(std::isfinite(largest));
  EXPECT_GT(largest, 1.79e308);
  const double sub = run_one(slot(1), -176.5);
  EXPECT_LT(sub, 0.0);
  // Together with the check above this rules out a result flushed to -0.
  EXPECT_GT(sub, -0x1p-1022) << "a negative subnormal";
  // One subnormal step above 2^-1024 makes 1/x about 2^1024 (1 - 2^-50), just under the largest
  // double, so the result must be finite.
  EXPECT_LE(qor_test::ulp_error_unary(run_one(slot(1), next_up(0x1p-1024)), next_up(0x1p-1024),
                                      mpfr_gamma),
            1.0);
  EXPECT_TRUE(reports().empty());
}

TEST(DTGamma, FlushMode) {
  Recording rec(ZAM_DENORMALS_FLUSH);
  for (double x : {0x1p-1024, next_up(0x1p-1024)}) {
    // Cleared per argument, so the count of one belongs to this call. Without flushing, the first
    // argument overflows and the second has a finite result; here both are poles.
    reports().clear();
    EXPECT_EQ(run_one(slot(1), x), INFINITY);
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0].status, ZAM_STATUS_SING) << "a subnormal reads as zero";
  }
}

TEST(DTGamma, Accuracy) {
  std::mt19937_64 rng(131);
  std::vector<double> x = uniform<double>(rng, 0.0, 171.6, 1200);
  for (double v : log_uniform<double>(rng, -1020, 1, 400, true)) x.push_back(v);
  for (double v : uniform<double>(rng, -185.0, 0.0, 1200)) x.push_back(v);
  for (double v : {1.25, 1.5, 0.5, 15.5, 16.0, 31.9, 2.0, 171.0, -176.0, -40.5, 1.4616321449683622})
    around(x, v, 2);
  // Drops the poles, zero included, such as the -176 that around() is centred on. This has to
  // precede References, so that x and the reference values stay paired.
  std::erase_if(x, [](double v) { return v <= 0 && v == std::nearbyint(v); });
  const References refs(x, mpfr_gamma);
  const double bound[3] = {1.0, 1.0, 1.0};
  check_slots(slot, x, refs, bound, "dTGamma", 2);
}

TEST(DTGamma, X87ControlWord) {
  const std::vector<double> x = {0.3, 1.7, 7.5, 100.25, -0.4, -2.6, -16.5, -100.3, -177.7};
  std::vector<double> nearest;
  {
    Recording rec;
    nearest = run(slot(1), x);
  }
  const uint16_t saved = x87_control();
  // Bits 10 and 11 select rounding, bits 8 and 9 precision: 0x027F is nearest with 53 bits, 0x0A7F
  // upward with 53 bits, 0x0B7F upward with 64 bits.
  for (uint16_t cw : {uint16_t(0x027F), uint16_t(0x0A7F), uint16_t(0x0B7F)}) {
    set_x87_control(cw);
    std::vector<double> out(x.size());
    {
      Recording rec;
      slot(1)(static_cast<int32_t>(x.size()), x.data(), out.data());
      // The kernel must hand back the caller's control word unchanged.
      EXPECT_EQ(x87_control(), cw);
    }
    set_x87_control(saved);
    for (size_t i = 0; i < x.size(); ++i) {
      if ((cw & 0x0C00) == 0) {
        EXPECT_EQ(bits(out[i]), bits(nearest[i])) << x[i];
      } else {
        // Rounding upward may raise a result by at most one ulp and may not lower it.
        EXPECT_GE(out[i], nearest[i]) << x[i];
        EXPECT_LE(ulps_apart(out[i], nearest[i]), 1.0) << x[i];
      }
    }
  }
}

TEST(DTGamma, ReportsAndLengths) {
  // Mixes poles and an overflow with ordinary arguments, so special elements fall at different
  // positions as the length changes.
  std::vector<double> pool = {2.5, -3.0, 0.5, 0.0, 200.0, -7.25, 12.0, -0.0, 3.5, -INFINITY, 1.0};
  check_lengths(slot(1), pool, {1, 3, 4, 7, 9}, "dTGamma");
  check_in_place_argument(slot(1), -4.0, dbits(0xFFF8000000000000ull));
}

}  // namespace
