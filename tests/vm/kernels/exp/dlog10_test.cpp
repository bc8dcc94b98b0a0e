// Double base-10 logarithm kernels: anchors with statuses, special classes,
// groups holding a special element, denormal modes, the caller's rounding
// for the enhanced-performance kernel, lengths, tables and accuracy.
#include <cfloat>

#include "tests/support/vm_kernel_support.h"
#include "tests/vm/kernels/exp/double_log_checks.h"
#include "tests/vm/kernels/exp/ep_x87_word.h"
#include "tests/vm/kernels/exp/one_element_checks.h"
#include "vm/kernels/exp/dlog10_tables.h"

namespace {

using namespace vmtest;

Kernel<double> slot(int s) { return qor_zam_kernel_dLog10_ttab[s]; }

// Measured maximum errors, kept as regression bounds. The enhanced-performance
// kernel's C1 r + C2 r^2 leaves about 2^-33 absolute error, many ulps where
// the result is small.
constexpr double kBound[3] = {/*LA*/ 2.04, /*HA*/ 0.58, /*EP*/ 2.49e9};
constexpr double kEpAbsolute = 3e-11;

TEST(DLog10, CostTable) { check_double_log_cost_table(qor_zam_kernel_dLog10_ctab, 14.63f, 15.86f, 10.85f); }

TEST(DLog10, Anchors) {
  const LogAnchor anchors[] = {
      {1.0, 0.0, 0},
      {0.0, -kInf, ZAM_STATUS_SING},
      {-0.0, -kInf, ZAM_STATUS_SING},
      {-1.0, kDefaultNaN, ZAM_STATUS_ERRDOM},
      {-1e-310, kDefaultNaN, ZAM_STATUS_ERRDOM},
      {-kInf, kDefaultNaN, ZAM_STATUS_ERRDOM},
      {kInf, kInf, 0},
  };
  for (const LogAnchor& c : anchors) {
    check_anchor(slot, -1, 0, c.x, c.expected, c.status, "vdLog10", mpfr_log10, kBound);
  }
}

// Powers of ten and the extremes: within the slot's bound of the exact value.
TEST(DLog10, Extremes) {
  const LogExtreme cases[] = {{DBL_MAX, 308.25471555991675},
                              {DBL_MIN, -307.6526555685888},
                              {0x1p-1074, -323.3062153431158},
                              {10.0, 1.0},
                              {1e22, 22.0},
                              {1e-5, -5.0}};
  check_double_log_extremes(slot, cases, mpfr_log10, kBound, 2, kEpAbsolute);
}

TEST(DLog10, NaNs) { check_log_nans(slot); }

// The same NaN results wherever the NaN stands, whatever the length, in place
// or not.
TEST(DLog10, NaNAtEveryPosition) { check_log_nan_positions(slot); }

// A block of four holding one zero: one report, the other three keep the
// values they have in a block without it; the callback's replacement stays.
TEST(DLog10, BlockWithAZero) { check_zero_in_block(slot, true); }

TEST(DLog10, DenormalModes) {
  const double sub = 1e-310;
  // Flushing mode: the high-accuracy path's scaled value reads as zero,
  // whose exponent field gives -1023 - 52.
  EXPECT_NEAR(double_log_of_flushed_subnormal(slot, sub), -1075 * std::log10(2.0L), 1e-12);
  for (uint32_t mode : {0u, ZAM_DENORMALS_KEEP}) {
    Recording rec(mode);
    for (int s = 0; s < 2; ++s)
      EXPECT_LE(qor_test::ulp_error_unary(run_one(slot(s), sub), sub, mpfr_log10), kBound[s]);
    EXPECT_NEAR(run_one(slot(2), sub), std::log10(sub), kEpAbsolute);
    EXPECT_TRUE(reports().empty());
  }
}

TEST(DLog10, CallerRounding) { check_double_log_caller_rounding(slot); }

// The enhanced-performance kernel runs with the x87 word at 53 bits, round to
// nearest, and gives the caller's word back.
TEST(DLog10, EnhancedPerformanceX87Word) { check_double_log_ep_x87_word(slot(2)); }

TEST(DLog10, EnhancedPerformanceX87WordAtEveryReport) { check_ep_x87_word(slot(2), 0.3010299956639812); }

TEST(DLog10, LengthsAndInPlace) { check_double_log_lengths(slot); }

// The tables against their rules, recomputed with MPFR.
TEST(DLog10, Tables) {
  using namespace qor_vm::exp_tables;
  mpfr_t v, w;
  mpfr_inits2(200, v, w, (mpfr_ptr)0);
  const auto log10_of = [&](double num, double den) {  // v = log10(num/den)
    mpfr_set_d(v, num, MPFR_RNDN);
    mpfr_div_d(v, v, den, MPFR_RNDN);
    mpfr_log10(v, v, MPFR_RNDN);
  };
  for (int j = 0; j <= 512; ++j) {
    const double c = 1.0 + j / 512.0;
    const double rc = dlog10_ep_pairs[2 * j];
    EXPECT_EQ(bits(rc) & ((1ull << 29) - 1), 0u) << j;
    EXPECT_LT(std::fabs(rc * c - 1.0), 0x1p-23) << j;
    log10_of(1.0, j < 256 ? rc : 2 * rc);
    mpfr_sub_d(w, v, dlog10_ep_pairs[2 * j + 1], MPFR_RNDN);
    // Within about an ulp: the rounded natural logarithm times the rounded
    // log10(e).
    EXPECT_LE(std::fabs(mpfr_get_d(w, MPFR_RNDN)), 0x1p-52 * std::fabs(dlog10_ep_pairs[2 * j + 1])) << j;
    const double rh = dlog10_ha_rows[4 * j], hi = dlog10_ha_rows[4 * j + 2], lo = dlog10_ha_rows[4 * j + 3];
    EXPECT_EQ(dlog10_ha_rows[4 * j + 1], rh);
    EXPECT_EQ(rh * 0x1p21, std::nearbyint(rh * 0x1p21)) << j;
    EXPECT_LE(rh, 0.43359375 / c) << j;
    EXPECT_LT((0.43359375 / c - rh) / (0.43359375 / c), 2.3e-4) << j;
    EXPECT_EQ(hi * 0x1p44, std::nearbyint(hi * 0x1p44)) << j;
    log10_of(0.43359375, rh);
    mpfr_sub_d(w, v, hi, MPFR_RNDN);
    EXPECT_EQ(lo, mpfr_get_d(w, MPFR_RNDN)) << j;
  }
  for (int R = 512; R <= 1024; ++R) {
    log10_of(R <= 724 ? 512.0 : 1024.0, R);
    EXPECT_EQ(dlog10_la_values[R - 512], mpfr_get_d(v, MPFR_RNDN)) << R;
  }
  EXPECT_EQ(bits(dlog10_la_values[512]), bits(-0.0));
  for (int j = 0; j <= 64; ++j) {
    const double q = std::nearbyint(128.0 / (1.0 + j / 64.0)) / 128.0;
    const double rc = dlog10_scalar_rows[3 * j];
    EXPECT_EQ(rc, 0.43359375 * q) << j;
    const double hi = dlog10_scalar_rows[3 * j + 1];
    EXPECT_EQ(hi * 0x1p42, std::nearbyint(hi * 0x1p42)) << j;
    log10_of(1.0, q);
    mpfr_sub_d(w, v, hi, MPFR_RNDN);
    EXPECT_EQ(dlog10_scalar_rows[3 * j + 2], mpfr_get_d(w, MPFR_RNDN)) << j;
  }
  mpfr_clears(v, w, (mpfr_ptr)0);
}

TEST(DLog10, AccuracyPerSlot) {
  std::mt19937_64 rng(99);
  std::vector<double> args = log_uniform<double>(rng, -1074, 1024, 60000, false);
  const std::vector<double> near_one = uniform<double>(rng, 0.99, 1.01, 30000);
  args.insert(args.end(), near_one.begin(), near_one.end());
  for (double p : {1.0, 1.0 - 0x1p-11, 1.0 + 0x1p-10, 1.0 + 0x1p-9, 1.4990234375, 1.5,
                   1.41421356237, 2.0, 10.0, DBL_MIN, DBL_MAX, 0x1p-1022 * (1 + 0x1p-20)})
    around(args, p, 200);
  const std::vector<double> sub = log_uniform<double>(rng, -1074, -1022, 3000, false);
  args.insert(args.end(), sub.begin(), sub.end());
  check_accuracy(slot, args, mpfr_log10, kBound, "dLog10");
}

}  // namespace
