// Double natural logarithm kernels: anchors with statuses, special classes,
// groups holding a special element, denormal modes, the caller's rounding
// for the enhanced-performance kernel, lengths, tables and accuracy.
#include <cfloat>

#include "tests/support/vm_kernel_support.h"
#include "tests/vm/kernels/exp/double_log_checks.h"
#include "tests/vm/kernels/exp/double_log_word_edges.h"
#include "tests/vm/kernels/exp/ep_x87_word.h"
#include "tests/vm/kernels/exp/one_element_checks.h"
#include "vm/kernels/exp/dln_tables.h"
#include "vm/shared/log/ln_tables.h"

namespace {

using namespace vmtest;

Kernel<double> slot(int s) { return qor_zam_kernel_dLn_ttab[s]; }

// Measured maximum errors, kept as regression bounds. The enhanced-performance
// kernel's r - r^2/2 and one-part ln 2 leave about 2^-32 absolute error, which
// is many ulps where the result is small.
constexpr double kBound[3] = {/*LA*/ 1.59, /*HA*/ 0.59, /*EP*/ 2.87e9};
// Absolute error of the enhanced-performance kernel away from 1: the missing
// low part of ln 2 times the exponent, up to 1074.
constexpr double kEpAbsolute = 6e-11;

TEST(DLn, CostTable) { check_double_log_cost_table(qor_zam_kernel_dLn_ctab, 14.2f, 15.46f, 10.68f); }

TEST(DLn, Anchors) {
  const LogAnchor anchors[] = {
      {1.0, 0.0, 0, "ln 1 is +0"},
      {1.0 - 0x1p-53, -1.1102230246251565e-16, 0, "neighbour below 1"},
      {1.0 + 0x1p-52, 2.2204460492503128e-16, 0, "neighbour above 1"},
      {2.0, 0.6931471805599453, 0, "HA and LA: ln 2 rounded"},
      {0.5, -0.6931471805599453, 0, ""},
      {0.0, -kInf, ZAM_STATUS_SING, "pole"},
      {-0.0, -kInf, ZAM_STATUS_SING, ""},
      {-1.0, kDefaultNaN, ZAM_STATUS_ERRDOM, "negative"},
      {-1e-310, kDefaultNaN, ZAM_STATUS_ERRDOM, "negative subnormal"},
      {-kInf, kDefaultNaN, ZAM_STATUS_ERRDOM, ""},
      {kInf, kInf, 0, "not reported"},
  };
  for (const LogAnchor& c : anchors) {
    for (int s = 0; s < 3; ++s) {
      Recording rec;
      const double y = run_one(slot(s), c.x);
      if (s == 2 && (c.x == 2.0 || c.x == 0.5)) {
        // One-part ln 2 of the enhanced-performance kernel: its high part.
        EXPECT_EQ(y, c.x == 2.0 ? 0.6931471805598903 : -0.6931471805598903);
        continue;
      }
      EXPECT_EQ(bits(y), bits(c.expected)) << call_name(s, c.x) << " got " << y;
      expect_reports(rec, c.status, "vdLn", call_name(s, c.x));
    }
  }
}

// Values the documentation gives only to about 16 digits: within the slot's
// bound of the exact logarithm, and close to the quoted value.
TEST(DLn, Extremes) {
  const LogExtreme cases[] = {
      {DBL_MAX, 709.782712893384}, {DBL_MIN, -708.3964185322641}, {0x1p-1074, -744.4400719213812}};
  check_double_log_extremes(slot, cases, mpfr_log, kBound, 3, kEpAbsolute);
}

// The enhanced-performance and high-accuracy paths copy a NaN bit for bit,
// the low-accuracy routine quiets it.
TEST(DLn, NaNs) { check_log_nans(slot); }

// The same NaN results wherever the NaN stands, whatever the length, in place
// or not.
TEST(DLn, NaNAtEveryPosition) { check_log_nan_positions(slot); }

// A group of four holding one zero: one report, the other three keep their
// vector values.
TEST(DLn, GroupWithAZero) { check_zero_in_block(slot, false); }

TEST(DLn, DenormalModes) {
  const double sub = 1e-310;
  EXPECT_EQ(double_log_of_flushed_subnormal(slot, sub), -745.1332191019412);
  for (uint32_t mode : {0u, ZAM_DENORMALS_KEEP}) {
    Recording rec(mode);
    for (int s = 0; s < 3; ++s)
      EXPECT_LE(qor_test::ulp_error_unary(run_one(slot(s), sub), sub, mpfr_log), kBound[s]);
    EXPECT_TRUE(reports().empty());
  }
  // The enhanced-performance kernel reads no mode: it follows the caller's
  // own denormals-are-zero setting.
  {
    Recording rec(ZAM_DENORMALS_FLUSH);
    EXPECT_NEAR(run_one(slot(2), sub), std::log(sub), kEpAbsolute);
    const unsigned saved = _mm_getcsr();
    _mm_setcsr(saved | 0x8040);
    const double y = run_one(slot(2), sub);
    _mm_setcsr(saved);
    EXPECT_EQ(y, -745.133219101885);
  }
}

TEST(DLn, CallerRounding) { check_double_log_caller_rounding(slot); }

// The enhanced-performance kernel runs with the x87 word at 53 bits, round to
// nearest, and gives the caller's word back.
TEST(DLn, EnhancedPerformanceX87Word) { check_double_log_ep_x87_word(slot(2)); }

TEST(DLn, EnhancedPerformanceX87WordAtEveryReport) { check_ep_x87_word(slot(2), 0.6931471805599453); }

TEST(DLn, LengthsAndInPlace) { check_double_log_lengths(slot); }

// Blocks broken by arguments at the edges of the ordinary range, in the
// low-accuracy and enhanced-performance kernels (double_log_word_edges.h).
TEST(DLn, LowAccuracyBlocksAtWordEdges) { check_double_log_word_edges(slot(0), 0, kBound[0], mpfr_log); }
TEST(DLn, EnhancedPerformanceBlocksAtWordEdges) { check_double_log_word_edges(slot(2), 2, kBound[2], mpfr_log); }

TEST(DLn, Tables) {
  using namespace qor_vm::exp_tables;
  mpfr_t v, w;
  mpfr_inits2(200, v, w, (mpfr_ptr)0);
  for (int j = 0; j <= 512; ++j) {
    const double rc = dln_ep_pairs[2 * j];
    // rc is 1/(1 + j/512) with 23 significant bits.
    EXPECT_EQ(bits(rc) & ((1ull << 29) - 1), 0u) << j;
    EXPECT_LT(std::fabs(rc * (1.0 + j / 512.0) - 1.0), 0x1p-23) << j;
    mpfr_set_d(v, j < 256 ? rc : 2 * rc, MPFR_RNDN);
    mpfr_log(v, v, MPFR_RNDN);
    mpfr_neg(v, v, MPFR_RNDN);
    EXPECT_EQ(dln_ep_pairs[2 * j + 1], mpfr_get_d(v, MPFR_RNDN)) << j;
    // Two-part logarithms: the high part has 25 significant bits at most.
    const double hi = dln_ha_rows[4 * j + 2], lo = dln_ha_rows[4 * j + 3];
    EXPECT_EQ(dln_ha_rows[4 * j], rc);
    EXPECT_EQ(bits(hi) & ((1ull << 28) - 1), 0u) << j;
    mpfr_set_d(w, hi, MPFR_RNDN);
    mpfr_add_d(w, w, lo, MPFR_RNDN);
    mpfr_sub(w, w, v, MPFR_RNDN);
    EXPECT_LT(std::fabs(mpfr_get_d(w, MPFR_RNDN)), 0x1p-80) << j;
  }
  for (int R = 512; R <= 1024; ++R) {
    mpfr_set_d(v, R / (R <= 724 ? 512.0 : 1024.0), MPFR_RNDN);
    mpfr_log(v, v, MPFR_RNDN);
    mpfr_neg(v, v, MPFR_RNDN);
    EXPECT_EQ(qor_vm::shared_log::neg_ln_512_to_1024[R - 512], mpfr_get_d(v, MPFR_RNDN)) << R;
  }
  EXPECT_EQ(bits(qor_vm::shared_log::neg_ln_512_to_1024[0]), bits(-0.0));
  for (int j = 0; j <= 64; ++j) {
    const double rc = dln_scalar_rows[3 * j];
    EXPECT_EQ(rc * 2048, std::nearbyint(rc * 2048)) << j;
    mpfr_set_d(v, rc, MPFR_RNDN);
    mpfr_log(v, v, MPFR_RNDN);
    mpfr_neg(v, v, MPFR_RNDN);
    const double hi = dln_scalar_rows[3 * j + 1];
    EXPECT_EQ(hi * 0x1p42, std::nearbyint(hi * 0x1p42)) << j;
    mpfr_sub_d(w, v, hi, MPFR_RNDN);
    EXPECT_LT(std::fabs(mpfr_get_d(w, MPFR_RNDN)), 0x1p-38) << j;
    EXPECT_EQ(dln_scalar_rows[3 * j + 2], mpfr_get_d(w, MPFR_RNDN)) << j;
  }
  mpfr_clears(v, w, (mpfr_ptr)0);
}


TEST(DLn, AccuracyPerSlot) {
  std::mt19937_64 rng(99);
  std::vector<double> args = log_uniform<double>(rng, -1074, 1024, 150000, false);
  const std::vector<double> near_one = uniform<double>(rng, 0.99, 1.01, 50000);
  args.insert(args.end(), near_one.begin(), near_one.end());
  for (double p : {1.0, 1.0 - 0x1p-11, 1.0 + 0x1p-10, 1.0 + 0x1p-9, 1.4990234375, 1.5,
                   1.41421356237, 2.0, DBL_MIN, DBL_MAX, 1.0 + 5.0 / 512, 1.0 - 5.0 / 512})
    around(args, p, 300);
  const std::vector<double> sub = log_uniform<double>(rng, -1074, -1022, 5000, false);
  args.insert(args.end(), sub.begin(), sub.end());
  check_accuracy(slot, args, mpfr_log, kBound, "dLn");
}

}  // namespace
