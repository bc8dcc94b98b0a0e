// Double hyperbolic cosine kernels: exact values, the lane bound and the
// overflow edge with their reports, NaNs and infinities, even symmetry, the
// shared slots, the tables against MPFR, the frame, the registers, the
// reporter's modes, and accuracy per slot against MPFR.
#include "tests/support/declared_bounds.h"
#include "tests/vm/kernels/kernel_checks.h"
#include "vm/kernels/hyp/exp_tables.h"
#include "vm/shared/exp/exp2_tables.h"

// The kernels' scalar routine (not exported).
extern "C" int32_t qor_zam_kernel_dCosh_callout(const double* x, double* y);

namespace {

using namespace vmtest;
using kchecks::Anchor;

// Slots are numbered 0 to 2. SharedSlotsAndEvenSymmetry requires slots 0 and 2 to agree bit for
// bit, so a change to either one has to keep the other in step.
Kernel<double> slot(int s) { return qor_zam_kernel_dCosh_ttab[s]; }
const double (&kBound)[3] = vmtest::declared_slot_ulps("dCosh");

// One figure per slot, in slot order. Slots 0 and 2 have separate entries (14.2 and 14.19)
// although their results must be identical.
TEST(DCosh, CostTable) { kchecks::check_cost_table(qor_zam_kernel_dCosh_ctab, 14.2f, 16.65f, 14.19f); }

TEST(DCosh, Anchors) {
  const std::vector<Anchor<double>> anchors = {
      {-1, 0.0, 1.0, 0, "exactly 1 at zero"},
      {-1, -0.0, 1.0, 0, ""},
      {-1, 4.9406564584124654e-324, 1.0, 0, "and for subnormals"},
      {-1, 710.4758600739439, 1.7976931348621744e308, 0, "largest argument that does not overflow"},
      {-1, -710.4758600739439, 1.7976931348621744e308, 0, ""},
      {-1, 710.475860073944, INFINITY, ZAM_STATUS_OVERFLOW, "the overflow bound"},
      {-1, -800.0, INFINITY, ZAM_STATUS_OVERFLOW, ""},
      {-1, INFINITY, INFINITY, 0, "infinities are not reported"},
      {-1, -INFINITY, INFINITY, 0, ""},
  };
  // One list serves both denormal modes: a subnormal argument gives 1 whether it is kept or
  // flushed to zero, because x*x/2 is far too small to change 1.
  kchecks::check_anchors(slot, anchors, "vdCosh", ZAM_DENORMALS_KEEP);
  kchecks::check_anchors(slot, anchors, "vdCosh", ZAM_DENORMALS_FLUSH);
}

TEST(DCosh, NaNs) {
  // A quiet NaN with a payload, and a negative signalling one. Only NaN-ness is required of the
  // result, not its sign or payload.
  for (uint64_t pattern : {0x7FF8000000000123ull, 0xFFF0000000000456ull}) {
    Recording rec;
    for (int s = 0; s < 3; ++s) EXPECT_TRUE(std::isnan(run_one(slot(s), dbits(pattern)))) << slot_name(s);
    EXPECT_TRUE(reports().empty());
  }
}

// The largest unflagged magnitude goes through the vector formula, the next
// ones up to the overflow bound through the scalar routine without status.
TEST(DCosh, LaneBound) {
  // 707.7001953125 is 0x40861D9A00000000. Its low word is zero, so the double just below it, the
  // first entry, already has a different upper word.
  const double edges[] = {707.7001953124999, 707.7001953125, 708.0, 710.0, 710.4758600739439};
  for (int s = 0; s < 3; ++s)
    for (double x : edges) {
      // A new recording for each argument ties an unexpected report to one slot and one value.
      Recording rec;
      EXPECT_LE(qor_test::ulp_error_unary(run_one(slot(s), x), x, mpfr_cosh), kBound[s]) << slot_name(s) << " " << x;
      EXPECT_TRUE(reports().empty());
    }
}

TEST(DCosh, SharedSlotsAndEvenSymmetry) {
  std::mt19937_64 rng(21);
  std::vector<double> args = uniform<double>(rng, 0.0, 720.0, 5000);
  // Uniform draws over 720 put only about 1 in 90 arguments below 8, so the small magnitudes,
  // 2^-60 up to 2^3, are drawn by exponent.
  const std::vector<double> small = log_uniform<double>(rng, -60, 3, 2000, false);
  args.insert(args.end(), small.begin(), small.end());
  std::vector<double> negated(args.size());
  std::transform(args.begin(), args.end(), negated.begin(), [](double x) { return -x; });
  for (int s = 0; s < 3; ++s) {
    Recording rec;
    // Each argument and its negation stand at the same index of equally long calls, so both take
    // the same lane and the same place among the blocks. Arguments above the overflow bound are
    // included and compare as infinities.
    const std::vector<double> plus = run(slot(s), args), minus = run(slot(s), negated);
    for (size_t i = 0; i < args.size(); ++i) EXPECT_EQ(bits(minus[i]), bits(plus[i])) << args[i];
    if (s == 0) {
      const std::vector<double> ep = run(slot(2), args);
      for (size_t i = 0; i < args.size(); ++i) EXPECT_EQ(bits(ep[i]), bits(plus[i])) << args[i];
    }
  }
}

TEST(DCosh, OverflowReportsInOrder) {
  for (int s = 0; s < 3; ++s) {
    Recording rec;
    // Eleven is odd and no multiple of a vector width, so the order is also checked across the
    // switch from whole blocks to the remaining elements.
    const std::vector<double> out = run(slot(s), std::vector<double>(11, -711.0));
    // This must be an ASSERT: the loop below indexes the reports and would read past the end of a
    // shorter list.
    ASSERT_EQ(reports().size(), 11u);
    for (int i = 0; i < 11; ++i) EXPECT_EQ(reports()[i].index, i);
    EXPECT_EQ(rec.status(), ZAM_STATUS_OVERFLOW);
  }
}

// 2^(j/256)/2, (2^(j/128)/2 in two parts, 2^(-j/128)/2) and 2^(j/64) in two
// parts, recomputed with MPFR.
TEST(DCosh, Tables) {
  using namespace qor_vm::hyp_tables;
  mpfr_t v, hi;
  mpfr_init2(v, 200);
  mpfr_init2(hi, 53);
  // Returns scale * 2^(num/den) as a rounded double and the rounded remainder. Since hi has 53
  // bits, h is exactly hi, and subtracting it at 200 bits leaves the low part; v is overwritten,
  // so h must be taken first.
  auto power = [&](double num, double den, double scale) {
    mpfr_set_d(v, num, MPFR_RNDN);
    mpfr_div_d(v, v, den, MPFR_RNDN);
    mpfr_exp2(v, v, MPFR_RNDN);
    mpfr_mul_d(v, v, scale, MPFR_RNDN);
    mpfr_set(hi, v, MPFR_RNDN);
    const double h = mpfr_get_d(hi, MPFR_RNDN);
    mpfr_sub_d(v, v, h, MPFR_RNDN);
    return std::pair<double, double>(h, mpfr_get_d(v, MPFR_RNDN));
  };
  // The end point is included: entry 256 is 2^1/2 = 1.
  for (int j = 0; j <= 256; ++j) EXPECT_EQ(cosh_ep_halves[j], power(j, 256, 0.5).first) << j;
  for (int j = 0; j < 128; ++j) {
    const auto [h, l] = power(j, 128, 0.5);
    EXPECT_EQ(cosh_ha_rows[3 * j], h) << j;
    EXPECT_EQ(cosh_ha_rows[3 * j + 1], l) << j;
    // The negative power is stored as its high part alone, so a row is three doubles, not four.
    EXPECT_EQ(cosh_ha_rows[3 * j + 2], power(-j, 128, 0.5).first) << j;
  }
  for (int j = 0; j <= 64; ++j) {
    const auto [h, l] = power(j, 64, 1.0);
    EXPECT_EQ(qor_vm::shared_exp::exp2_64_absolute_pairs[2 * j], h) << j;
    EXPECT_EQ(qor_vm::shared_exp::exp2_64_absolute_pairs[2 * j + 1], l) << j;
  }
  // Literals that do not pass through power(): index 4 is 3 * 1 + 1, the low part of row 1, and
  // index 3 below is the low part of pair 1.
  EXPECT_EQ(cosh_ha_rows[4], 4.749593267727516e-17);
  EXPECT_EQ(qor_vm::shared_exp::exp2_64_absolute_pairs[3], -1.5234778603368577e-17);
  // The checks above are all EXPECTs, so a mismatch still reaches these calls; an ASSERT would
  // return early and leak both numbers.
  mpfr_clear(v);
  mpfr_clear(hi);
}

// The scalar routine on every range, against MPFR (the kernels reach only
// its infinite, overflow and one-exponential steps).
TEST(DCosh, ScalarRoutine) {
  std::vector<double> args = {1e-300, 1e-17, 0.3, 5.0, 21.487562597358306, 21.4875625973583, 100.0, 700.0};
  std::mt19937_64 rng(22);
  // Magnitudes stay below 2^9 = 512, so none of these can overflow.
  const std::vector<double> more = log_uniform<double>(rng, -60, 9, 20000, true);
  args.insert(args.end(), more.begin(), more.end());
  qor_test::UlpRecord record;
  for (double x : args) {
    double y;
    const int32_t status = qor_zam_kernel_dCosh_callout(&x, &y);
    if (std::fabs(x) < 710.475860073944) {
      EXPECT_EQ(status, 0) << x;
      record.add(qor_test::ulp_error_unary(y, x, mpfr_cosh), x);
    }
  }
  std::printf("dCosh scalar routine: %s\n", record.describe().c_str());
  EXPECT_LE(record.max_error, 1.0);
}

// Mixes vector-range values (707.7 is just under the lane bound), 708.0 for the scalar routine
// without status, overflows of both signs, a NaN, an infinity and both zeros.
const std::vector<double> kPool = {0.3, -700.0, 708.0, 1.0,   -2.0, 711.0, NAN, -1.0, 1e-300, INFINITY, -0.5,
                                   0.0, 20.0,   -0.0,  707.7, 1e-8, -25.0, 0.6, -800, 3.5,    0.2,      0.05};

TEST(DCosh, Frame) { kchecks::check_frame_slots(slot, kPool); }

TEST(DCosh, SpecialInEachLane) {
  // All of these stay under the lane bound, so only the inserted special leaves the vector
  // formula.
  std::vector<double> ordinary = {0.1, -0.6, 3.0, -30.0, 0.45, 100.25, -2.0, 0.0};
  for (int s = 0; s < 3; ++s)
    kchecks::check_special_in_each_lane(slot(s), ordinary, {INFINITY, NAN, 709.0, -712.0}, slot_name(s));
}

TEST(DCosh, RegistersKept) { kchecks::check_registers_kept_slots(slot, kPool); }

TEST(DCosh, ReporterModes) {
  for (int s = 0; s < 3; ++s)
    kchecks::check_reporter_modes(slot(s), 720.0, double(INFINITY), ZAM_STATUS_OVERFLOW, slot_name(s));
}

TEST(DCosh, Accuracy) {
  std::mt19937_64 rng(23);
  std::vector<double> args = uniform<double>(rng, -710.4, 710.4, 20000);
  const std::vector<double> small = log_uniform<double>(rng, -40, 5, 10000, true);
  args.insert(args.end(), small.begin(), small.end());
  for (double p : {707.7001953125, 21.487562597358306, 710.475860073944}) around(args, p, 50);
  // The third point sits on the overflow bound, so some of its neighbours overflow. Their result
  // is infinite while MPFR's is finite, which leaves no meaningful error to measure.
  std::erase_if(args, [](double x) { return std::fabs(x) >= 710.475860073944; });
  check_accuracy(slot, args, mpfr_cosh, kBound, "dCosh", true);
}

}  // namespace
