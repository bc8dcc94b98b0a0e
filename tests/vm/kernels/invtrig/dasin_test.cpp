// Double arc sine kernels: values the kernels fix exactly, domain errors
// with their reports, NaNs, the switch at 1/2, the frame, the registers, the
// reporter's modes, and accuracy per slot against MPFR.
#include "tests/vm/kernels/invtrig/asin_acos_inputs.h"
#include "tests/support/declared_bounds.h"
#include "tests/vm/kernels/kernel_checks.h"

namespace {

using namespace vmtest;
using kchecks::Anchor;

Kernel<double> slot(int s) { return qor_zam_kernel_dAsin_ttab[s]; }

constexpr double kHalfPi = 1.5707963267948966;
const double kNan = dbits(0xFFF8000000000000ull);
constexpr double kTiny = 4.9406564584124654e-324;

const double (&kBound)[3] = vmtest::declared_slot_ulps("dAsin");

TEST(DAsin, CostTable) {
  kchecks::check_cost_table(qor_zam_kernel_dAsin_ctab, 0x41AE8F5Cu, 0x41C8CCCDu, 0x41626666u);
}

TEST(DAsin, Anchors) {
  const std::vector<Anchor<double>> anchors = {
      {-1, 0.0, 0.0, 0, "odd: the zeros keep their sign"},
      {-1, -0.0, -0.0, 0, ""},
      {-1, 1.0, kHalfPi, 0, "pi/2 at 1, no report"},
      {-1, -1.0, -kHalfPi, 0, ""},
      {-1, 1.0000000000000002, kNan, ZAM_STATUS_ERRDOM, "just past 1"},
      {-1, -1.0000000000000002, kNan, ZAM_STATUS_ERRDOM, ""},
      {-1, -2.0, kNan, ZAM_STATUS_ERRDOM, ""},
      {-1, INFINITY, kNan, ZAM_STATUS_ERRDOM, "infinities are domain errors"},
      {-1, -INFINITY, kNan, ZAM_STATUS_ERRDOM, ""},
  };
  kchecks::check_anchors(slot, anchors, "vdAsin");
  // A subnormal gives itself, or a zero of its sign when read as zero.
  kchecks::check_anchors(slot, {{-1, kTiny, kTiny, 0, ""}, {-1, -kTiny, -kTiny, 0, ""}}, "vdAsin",
                         ZAM_DENORMALS_KEEP);
  kchecks::check_anchors(slot, {{-1, kTiny, 0.0, 0, ""}, {-1, -kTiny, -0.0, 0, ""}}, "vdAsin", ZAM_DENORMALS_FLUSH);
}

TEST(DAsin, NaNs) { kchecks::check_double_nans(slot); }

// A NaN gives the same bits wherever it sits in the array: the element
// itself in the low-accuracy kernel, the element quieted (payload and sign
// kept) in the other two.
TEST(DAsin, NanPayloadInEveryPosition) {
  kchecks::check_nan_positions(slot(0), [](double x) { return x; }, slot_name(0));
  for (int s = 1; s < 3; ++s)
    kchecks::check_nan_positions(slot(s), [](double x) { return kchecks::quieted(x); }, slot_name(s));
}

// 1/2 takes the series form in the low-accuracy kernel and the square-root
// form elsewhere: both sides of the switch stay accurate.
TEST(DAsin, SwitchAtOneHalf) {
  std::vector<double> args;
  for (double p : {0.5, -0.5}) around(args, p, 50);
  check_accuracy(slot, args, mpfr_asin, kBound, "dAsin at 1/2", true);
}

TEST(DAsin, OddBitForBit) {
  std::mt19937_64 rng(3);
  std::vector<double> args = uniform<double>(rng, 0.0, 1.0, 2000);
  std::vector<double> negated(args.size());
  std::transform(args.begin(), args.end(), negated.begin(), [](double x) { return -x; });
  for (int s = 0; s < 3; ++s) {
    const std::vector<double> plus = run(slot(s), args), minus = run(slot(s), negated);
    for (size_t i = 0; i < args.size(); ++i) EXPECT_EQ(bits(minus[i]), bits(-plus[i])) << args[i];
  }
}

ASIN_ACOS_FRAME_TESTS(DAsin, kDoublePool, kDoubleStep, kDoubleSpecials, -3.0)

TEST(DAsin, InPlaceReports) {
  for (int s = 0; s < 3; ++s)
    kchecks::check_in_place_reports(slot(s), {2.0, 1.0, 0.5, -1.0, -INFINITY}, {{0, 1}, {4, 1}}, slot_name(s));
}

TEST(DAsin, Accuracy) {
  std::mt19937_64 rng(6);
  std::vector<double> args = uniform<double>(rng, -1.0, 1.0, 30000);
  const std::vector<double> small = log_uniform<double>(rng, -60, -1, 3000, true);
  args.insert(args.end(), small.begin(), small.end());
  for (double p : {0.0, next_down(1.0), next_up(-1.0)}) around(args, p, 100);
  std::erase_if(args, [](double x) { return std::fabs(x) > 1.0; });
  check_accuracy(slot, args, mpfr_asin, kBound, "dAsin", true);
}

}  // namespace
