// Double inverse hyperbolic cosine kernels: exact values, domain errors and
// their reports, NaN encodings, the switch points, the frame (pairs in high
// accuracy), in-place reports, the x87 and SSE control words, the reporter's
// modes, and accuracy against MPFR.
#include "tests/support/declared_bounds.h"
#include "tests/vm/kernels/kernel_checks.h"

namespace {

using namespace vmtest;
using kchecks::Anchor;

Kernel<double> slot(int s) { return qor_zam_kernel_dAcosh_ttab[s]; }
const double (&kBound)[3] = vmtest::declared_slot_ulps("dAcosh");
const double kLaNan = dbits(0xFFF8000000000000ull), kHaNan = dbits(0x7FFFFFFFFFFFFFFFull);

TEST(DAcosh, CostTable) {
  kchecks::check_cost_table(qor_zam_kernel_dAcosh_ctab, 30.37f, 60.52f, 30.37f);
  kchecks::check_shared_slots(qor_zam_kernel_dAcosh_ttab);
}

TEST(DAcosh, Anchors) {
  std::vector<Anchor<double>> anchors = {
      {-1, 1.0, 0.0, 0, "acosh(1) = +0"},
      {-1, INFINITY, INFINITY, 0, "+infinity, no status"},
      {1, dbits(0x7FF0000000000123ull), dbits(0x7FF8000000000123ull), 0, "a positive NaN comes back quiet"},
      {1, dbits(0xFFF8000000000123ull), kHaNan, 0, "a negative one as the kernel's NaN"},
      {0, dbits(0x7FF0000000000123ull), dbits(0x7FF8000000000123ull), 0, "quiet, sign and payload kept"},
      {0, dbits(0xFFF0000000000123ull), dbits(0xFFF8000000000123ull), 0, ""},
  };
  for (double x : {-double(INFINITY), -0.0, 0.0, 0.5, next_down(1.0), -1.0, -1e300, 4.9406564584124654e-324}) {
    anchors.push_back({1, x, kHaNan, ZAM_STATUS_ERRDOM, "below 1: domain"});
    anchors.push_back({0, x, kLaNan, ZAM_STATUS_ERRDOM, ""});
  }
  kchecks::check_anchors(slot, anchors, "vdAcosh", 0, 2.0);
}

// 1.00048828125 (high accuracy) and 1.13001 (low accuracy) switch between
// the series and the logarithm; 2^512 (low accuracy) to ln(2x).
TEST(DAcosh, Switches) {
  std::vector<double> args;
  for (double p : {1.00048828125, 1.13001, 0x1p512, 1.5}) around(args, p, 40);
  for (double p : {1.0}) {
    double up = p;
    for (int i = 0; i < 40; ++i) args.push_back(up = next_up(up));
  }
  check_accuracy(slot, args, mpfr_acosh, kBound, "dAcosh switches", true);
}

TEST(DAcosh, InPlaceReports) {
  for (int s = 0; s < 3; ++s) {
    kchecks::check_in_place_reports(slot(s), {0.5}, {{0, 1}}, slot_name(s));
    kchecks::check_in_place_reports(slot(s), {2.0, 0.5, 3.0, -1.0, 1.0}, {{1, 1}, {3, 1}}, slot_name(s));
  }
}

const std::vector<double> kPool = {1.3, 0.7,  1.0,  2.5,  -2.0, 1e300, NAN, 1.0004, 1e160, INFINITY, 1.2,
                                   0.0, 1.14, -0.0, 1.13, 5.0,  1.001, 3.6, -1.5,   10.0,  100.0,    1.00049};

// High accuracy sends both elements of a pair through its scalar routine
// when one is special; the operations are the same, so the results agree
// with single-element calls bit for bit.
TEST(DAcosh, Frame) { kchecks::check_frame_slots(slot, kPool); }

TEST(DAcosh, Blocks) {
  std::mt19937_64 rng(62);
  for (int32_t n : {127, 128, 129, 130, 257}) {
    std::vector<double> args = log_uniform<double>(rng, 0, 30, n, false);
    args[n / 2] = 0.5;
    Recording rec;
    const std::vector<double> out = run(slot(1), args);
    for (int32_t i = 0; i < n; ++i)
      if (i != n / 2) {
        EXPECT_LE(qor_test::ulp_error_unary(out[i], args[i], mpfr_acosh), kBound[1]) << n << " " << i;
      }
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0].index, n / 2);
  }
}

TEST(DAcosh, RegistersKept) { kchecks::check_registers_kept_slots(slot, kPool); }

TEST(DAcosh, ReporterModes) {
  kchecks::check_reporter_modes(slot(0), 0.5, kLaNan, ZAM_STATUS_ERRDOM, "LA", 2.0);
  kchecks::check_reporter_modes(slot(1), 0.5, kHaNan, ZAM_STATUS_ERRDOM, "HA", 2.0);
}

TEST(DAcosh, Accuracy) {
  std::mt19937_64 rng(63);
  std::vector<double> args = log_uniform<double>(rng, 0, 1023, 15000, false);
  const std::vector<double> near = uniform<double>(rng, 1.0, 3.0, 15000);
  args.insert(args.end(), near.begin(), near.end());
  check_accuracy(slot, args, mpfr_acosh, kBound, "dAcosh", true);
}

}  // namespace
