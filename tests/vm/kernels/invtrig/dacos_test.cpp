// Double arc cosine kernels: values the kernels fix exactly, domain errors
// with their reports, NaNs, the frame, the registers, the reporter's modes,
// and accuracy per slot against MPFR.
#include "tests/vm/kernels/invtrig/asin_acos_inputs.h"
#include "tests/support/declared_bounds.h"
#include "tests/vm/kernels/kernel_checks.h"

namespace {

using namespace vmtest;
using kchecks::Anchor;

Kernel<double> slot(int s) { return qor_zam_kernel_dAcos_ttab[s]; }

constexpr double kHalfPi = 1.5707963267948966;
constexpr double kPi = 3.141592653589793;
const double kNan = dbits(0xFFF8000000000000ull);

const double (&kBound)[3] = vmtest::declared_slot_ulps("dAcos");

TEST(DAcos, CostTable) {
  kchecks::check_cost_table(qor_zam_kernel_dAcos_ctab, 0x41B370A4u, 0x41DBD70Au, 0x41775C29u);
}

TEST(DAcos, Anchors) {
  const std::vector<Anchor<double>> anchors = {
      {-1, 0.0, kHalfPi, 0, "pi/2 at zero"},
      {-1, -0.0, kHalfPi, 0, ""},
      {-1, 4.9406564584124654e-324, kHalfPi, 0, "a subnormal gives pi/2"},
      {-1, -2.2250738585072009e-308, kHalfPi, 0, ""},
      {-1, 1.0, 0.0, 0, "+0 at 1, no report"},
      {-1, -1.0, kPi, 0, "pi at -1"},
      {-1, 1.0000000000000002, kNan, ZAM_STATUS_ERRDOM, "just past 1"},
      {-1, -1.0000000000000002, kNan, ZAM_STATUS_ERRDOM, ""},
      {-1, -2.0, kNan, ZAM_STATUS_ERRDOM, ""},
      {-1, INFINITY, kNan, ZAM_STATUS_ERRDOM, "infinities are domain errors"},
      {-1, -INFINITY, kNan, ZAM_STATUS_ERRDOM, ""},
  };
  kchecks::check_anchors(slot, anchors, "vdAcos", ZAM_DENORMALS_FLUSH);
  kchecks::check_anchors(slot, anchors, "vdAcos", ZAM_DENORMALS_KEEP);
}

// Both halves take the reflected form: pi/3 and 2pi/3 within the kernels'
// accuracy.
TEST(DAcos, Halves) {
  for (int s = 0; s < 3; ++s)
    for (double x : {0.5, -0.5})
      EXPECT_LE(qor_test::ulp_error_unary(run_one(slot(s), x), x, mpfr_acos), kBound[s]) << slot_name(s);
}

TEST(DAcos, NaNs) { kchecks::check_double_nans(slot); }

// A NaN gives the same bits wherever it sits in the array: the element
// itself in the low-accuracy kernel; in the high-accuracy kernel the element
// quieted as the split head of 2z carries it (the low 26 bits cleared); in
// the enhanced-performance kernel |x| quieted.
TEST(DAcos, NanPayloadInEveryPosition) {
  kchecks::check_nan_positions(slot(0), [](double x) { return x; }, slot_name(0));
  kchecks::check_nan_positions(
      slot(1), [](double x) { return dbits(bits(kchecks::quieted(x)) & 0xFFFFFFFFFC000000ull); },
      slot_name(1));
  kchecks::check_nan_positions(slot(2), [](double x) { return kchecks::quieted(std::fabs(x)); },
                               slot_name(2));
}

ASIN_ACOS_FRAME_TESTS(DAcos, kDoublePool, kDoubleStep, kDoubleSpecials, 2.0)

// In place the low-accuracy kernel stores before it reports; every kernel
// reports the domain errors at their own indices, and 1 and -1 not at all.
TEST(DAcos, InPlaceReports) {
  for (int s = 0; s < 3; ++s) {
    kchecks::check_in_place_reports(slot(s), {2.0, 1.0, 0.5, -1.0, -3.0}, {{0, 1}, {4, 1}}, slot_name(s));
    kchecks::check_in_place_reports(slot(s), {2.0}, {{0, 1}}, slot_name(s));
  }
}

TEST(DAcos, Accuracy) {
  std::mt19937_64 rng(5);
  std::vector<double> args = uniform<double>(rng, -1.0, 1.0, 30000);
  const std::vector<double> small = log_uniform<double>(rng, -60, -1, 3000, true);
  args.insert(args.end(), small.begin(), small.end());
  for (double p : {0.5, -0.5, 0.0, next_down(1.0), next_up(-1.0)}) around(args, p, 100);
  std::erase_if(args, [](double x) { return std::fabs(x) > 1.0; });
  check_accuracy(slot, args, mpfr_acos, kBound, "dAcos", true);
}

}  // namespace
