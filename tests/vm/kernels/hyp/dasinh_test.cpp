// Double inverse hyperbolic sine kernels: exact values, NaNs, odd symmetry,
// the switch points, the tables against their rules (the high-accuracy
// table's heads on a grid that keeps E ln2_hi + hi_k exact), the frame (the
// low-accuracy groups and single elements), and accuracy against MPFR.
#include "tests/support/declared_bounds.h"
#include "tests/vm/kernels/kernel_checks.h"
#include "vm/kernels/hyp/log_tables.h"

namespace {

using namespace vmtest;
using kchecks::Anchor;

Kernel<double> slot(int s) { return qor_zam_kernel_dAsinh_ttab[s]; }
const double (&kBound)[3] = vmtest::declared_slot_ulps("dAsinh");

TEST(DAsinh, CostTable) {
  kchecks::check_cost_table(qor_zam_kernel_dAsinh_ctab, 34.81f, 50.91f, 34.81f);
  kchecks::check_shared_slots(qor_zam_kernel_dAsinh_ttab);
}

TEST(DAsinh, Anchors) {
  const std::vector<Anchor<double>> anchors = {
      {-1, 0.0, 0.0, 0, "zeros keep their sign"},
      {-1, -0.0, -0.0, 0, ""},
      {-1, INFINITY, INFINITY, 0, "infinities"},
      {-1, -INFINITY, -INFINITY, 0, ""},
      {-1, dbits(0x7FF0000000000123ull), dbits(0x7FF8000000000123ull), 0, "a NaN comes back quiet"},
      {-1, dbits(0xFFF0000000000456ull), dbits(0xFFF8000000000456ull), 0, ""},
  };
  kchecks::check_anchors(slot, anchors, "");
  const double tiny = 4.9406564584124654e-324;
  kchecks::check_anchors(slot, {{-1, tiny, tiny, 0, ""}, {-1, -tiny, -tiny, 0, ""}}, "", ZAM_DENORMALS_KEEP);
  kchecks::check_anchors(slot, {{-1, tiny, 0.0, 0, ""}, {-1, -tiny, -0.0, 0, ""}}, "", ZAM_DENORMALS_FLUSH);
}

TEST(DAsinh, OddBitForBit) {
  std::mt19937_64 rng(71);
  std::vector<double> args = log_uniform<double>(rng, -40, 1000, 20000, false);
  std::vector<double> negated(args.size());
  std::transform(args.begin(), args.end(), negated.begin(), [](double x) { return -x; });
  for (int s = 0; s < 3; ++s) {
    const std::vector<double> plus = run(slot(s), args), minus = run(slot(s), negated);
    for (size_t i = 0; i < args.size(); ++i) EXPECT_EQ(bits(minus[i]), bits(-plus[i])) << args[i];
  }
}

// High accuracy: 2^-9 (series of sqrt(1 + x^2) - 1) and 2^30 (ln(x 2^-30) +
// 31 ln2); low accuracy: 0.5625 (rational function) and 1e154 (ln(2x)).
TEST(DAsinh, Switches) {
  std::vector<double> args;
  for (double p : {0x1p-9, 0x1p30, 0.5625, 1e154, 0x1p-31}) around(args, p, 40);
  check_accuracy(slot, args, mpfr_asinh, kBound, "dAsinh switches", true);
}

// hi_k + lo_k = 10 ln2 - 1023 (ln2_hi + ln2_lo) - ln(512 + k) within 1e-23;
// hi_k + 1023 ln2_hi on multiples of 2^-36, so that E ln2_hi + hi_k is exact
// for every biased exponent E the kernel forms (1 to 2046 + 31); rows 0 and
// 512 as documented.
TEST(DAsinh, HighAccuracyTable) {
  using qor_vm::hyp_tables::asinh_ha_pairs;
  const double ln2_hi = 0.6931471805582987, ln2_lo = 1.6465949582866463e-12;
  mpfr_t v, w;
  mpfr_init2(v, 300);
  mpfr_init2(w, 300);
  for (int k = 0; k <= 512; ++k) {
    const double hi = asinh_ha_pairs[2 * k], lo = asinh_ha_pairs[2 * k + 1];
    mpfr_const_log2(v, MPFR_RNDN);
    mpfr_mul_ui(v, v, 10, MPFR_RNDN);
    mpfr_set_d(w, ln2_hi, MPFR_RNDN);
    mpfr_add_d(w, w, ln2_lo, MPFR_RNDN);
    mpfr_mul_ui(w, w, 1023, MPFR_RNDN);
    mpfr_sub(v, v, w, MPFR_RNDN);
    mpfr_set_ui(w, 512 + k, MPFR_RNDN);
    mpfr_log(w, w, MPFR_RNDN);
    mpfr_sub(v, v, w, MPFR_RNDN);
    mpfr_sub_d(v, v, hi, MPFR_RNDN);
    mpfr_sub_d(v, v, lo, MPFR_RNDN);
    EXPECT_LT(std::fabs(mpfr_get_d(v, MPFR_RNDN)), 1e-23) << k;
    // hi + 1023 ln2_hi is a multiple of 2^-36 (exact in long double).
    const long double head = static_cast<long double>(hi) + 1023.0L * ln2_hi;
    EXPECT_EQ(std::ldexp(head, 36), std::trunc(std::ldexp(head, 36))) << k;
    for (int e = 1; e <= 2046 + 31; ++e) {
      const long double exact = static_cast<long double>(e) * ln2_hi + hi;
      ASSERT_EQ(static_cast<long double>(e * ln2_hi + hi), exact) << k << " " << e;
    }
  }
  EXPECT_EQ(asinh_ha_pairs[0], -708.3964185305813);
  EXPECT_NEAR(asinh_ha_pairs[1], -1.6828200473689525e-09, 1e-23);
  EXPECT_EQ(asinh_ha_pairs[1024], -709.0895657111396);
  EXPECT_NEAR(asinh_ha_pairs[1025], -1.6844666423272392e-09, 1e-23);
  mpfr_clear(v);
  mpfr_clear(w);
}

TEST(DAsinh, LowAccuracyTable) {
  using qor_vm::hyp_tables::asinh_la_rows;
  for (int j = 0; j <= 64; ++j) {
    const double r = std::nearbyint(262144.0 / (64 + j)) / 4096;
    EXPECT_EQ(asinh_la_rows[4 * j], r) << j;
    EXPECT_EQ(asinh_la_rows[4 * j + 1], r) << j;
    const long double sum = static_cast<long double>(asinh_la_rows[4 * j + 2]) + asinh_la_rows[4 * j + 3];
    EXPECT_LT(fabsl(sum + logl(r)), 1e-18L) << j;
    EXPECT_EQ(std::ldexp(asinh_la_rows[4 * j + 2], 43), std::trunc(std::ldexp(asinh_la_rows[4 * j + 2], 43))) << j;
  }
  EXPECT_EQ(asinh_la_rows[258], 0.6931471805598903);
  EXPECT_EQ(asinh_la_rows[259], 5.497923018708371e-14);
}

const std::vector<double> kPool = {0.3, -0.7,  1.0,  0.5,  -2.0, 1e300,  NAN, 0.5625, 1e160, INFINITY, -1.2,
                                   0.0, 0.001, -0.0, 2e-9, 5.0,  1e-300, 3.6, -1e154, 10.0,  1e10,     0.56};

TEST(DAsinh, Frame) { kchecks::check_frame_slots(slot, kPool); }

TEST(DAsinh, SpecialInEachLane) {
  for (int s = 0; s < 3; ++s)
    kchecks::check_special_in_each_lane(slot(s), {0.7, -1.6, 3.0, -30.0, 0.8, 1e5, -2.0, 7.0},
                                        {INFINITY, NAN, 0.1, -1e-5}, slot_name(s));
}

TEST(DAsinh, RegistersKept) { kchecks::check_registers_kept_slots(slot, kPool); }

TEST(DAsinh, Accuracy) {
  std::mt19937_64 rng(73);
  std::vector<double> args = log_uniform<double>(rng, -30, 1020, 15000, true);
  const std::vector<double> near = uniform<double>(rng, -3.0, 3.0, 15000);
  args.insert(args.end(), near.begin(), near.end());
  check_accuracy(slot, args, mpfr_asinh, kBound, "dAsinh", true);
}

}  // namespace
