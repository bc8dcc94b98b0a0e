// Double arc tangent kernels: values fixed exactly (zeros, infinities, 1 in
// the interval kernels), NaNs, the interval boundaries, odd symmetry, the
// frame, the registers, and accuracy per slot against MPFR.
#include "tests/support/declared_bounds.h"
#include "tests/vm/kernels/invtrig/kernel_checks.h"

namespace {

using namespace vmtest;
using kchecks::Anchor;

Kernel<double> slot(int s) { return qor_zam_kernel_dAtan_ttab[s]; }

constexpr double kHalfPi = 1.5707963267948966;
constexpr double kQuarterPi = 0.7853981633974483;

const double (&kBound)[3] = vmtest::declared_slot_ulps("dAtan");

TEST(DAtan, CostTable) {
  kchecks::check_cost_table(qor_zam_kernel_dAtan_ctab, 0x41F43D71u, 0x420FB852u, 0x41B68F5Cu);
}

TEST(DAtan, Anchors) {
  const std::vector<Anchor<double>> anchors = {
      {-1, 0.0, 0.0, 0, "zeros keep their sign"},
      {-1, -0.0, -0.0, 0, ""},
      {-1, INFINITY, kHalfPi, 0, "pi/2 at infinity, nothing reported"},
      {-1, -INFINITY, -kHalfPi, 0, ""},
      {1, 1.0, kQuarterPi, 0, "1 is the reference point of its interval: r = 0"},
      {1, -1.0, -kQuarterPi, 0, ""},
      {2, 1.0, kQuarterPi, 0, ""},
      {2, -1.0, -kQuarterPi, 0, ""},
  };
  kchecks::check_anchors(slot, anchors, "");
  // A subnormal gives itself, or a zero of its sign when read as zero.
  const double tiny = 4.9406564584124654e-324;
  kchecks::check_anchors(slot, {{-1, tiny, tiny, 0, ""}, {-1, -tiny, -tiny, 0, ""}}, "", ZAM_DENORMALS_KEEP);
  kchecks::check_anchors(slot, {{-1, tiny, 0.0, 0, ""}, {-1, -tiny, -0.0, 0, ""}}, "", ZAM_DENORMALS_FLUSH);
}

// The low-accuracy kernel takes 1 on its direct path: within its bound.
TEST(DAtan, OneInTheLowAccuracyKernel) {
  for (double x : {1.0, -1.0}) EXPECT_LE(qor_test::ulp_error_unary(run_one(slot(0), x), x, mpfr_atan), kBound[0]);
}

TEST(DAtan, NaNs) {
  for (uint64_t pattern : {0x7FF8000000000123ull, 0xFFF0000000000456ull}) {
    Recording rec;
    for (int s = 0; s < 3; ++s) EXPECT_TRUE(std::isnan(run_one(slot(s), dbits(pattern)))) << slot_name(s);
    EXPECT_TRUE(reports().empty());
  }
}

// A NaN gives the element quieted (payload kept) wherever it sits in the
// array; the low-accuracy kernel, which works on |x|, drops its sign.
TEST(DAtan, NanPayloadInEveryPosition) {
  kchecks::check_nan_positions(slot(0), [](double x) { return kchecks::quieted(std::fabs(x)); },
                               slot_name(0));
  for (int s = 1; s < 3; ++s)
    kchecks::check_nan_positions(slot(s), [](double x) { return kchecks::quieted(x); }, slot_name(s));
}

TEST(DAtan, OddBitForBit) {
  std::mt19937_64 rng(4);
  std::vector<double> args = log_uniform<double>(rng, -40, 40, 4000, false);
  std::vector<double> negated(args.size());
  std::transform(args.begin(), args.end(), negated.begin(), [](double x) { return -x; });
  for (int s = 0; s < 3; ++s) {
    const std::vector<double> plus = run(slot(s), args), minus = run(slot(s), negated);
    for (size_t i = 0; i < args.size(); ++i) EXPECT_EQ(bits(minus[i]), bits(-plus[i])) << args[i];
  }
}

// Around the interval boundaries (the high words 0x3FDC0000, 0x3FE60000,
// 0x3FF30000, 0x40038000 with any low word belong to the lower interval) and
// 1 (the low-accuracy switch), every kernel stays accurate.
std::vector<double> boundary_arguments() {
  std::vector<double> args;
  for (uint64_t hw : {0x3FDC0000ull, 0x3FE60000ull, 0x3FF30000ull, 0x40038000ull}) {
    around(args, dbits(hw << 32), 40);
    around(args, dbits((hw << 32) | 0xFFFFFFFFull), 40);
  }
  around(args, 1.0, 40);
  return args;
}

TEST(DAtan, Boundaries) { check_accuracy(slot, boundary_arguments(), mpfr_atan, kBound, "dAtan boundaries"); }

const std::vector<double> kPool = {0.3,  -0.7,   1.0,  0.5, -2.0, 1e300, NAN, -1.0, 1e-300, INFINITY, -0.5,
                                   0.75, 1e-310, -0.0, 1.5, 2.44, -0.25, 0.6, 20.0, -0.9,   0.2,      0.05};

TEST(DAtan, Frame) { kchecks::check_frame_slots(slot, kPool); }

TEST(DAtan, SpecialInEachLane) {
  for (int s = 0; s < 3; ++s)
    kchecks::check_special_in_each_lane(slot(s), {0.1, -0.6, 3.0, -30.0, 0.45, 1.25, -2.0, 0.0},
                                        {INFINITY, -INFINITY, NAN}, slot_name(s));
}

TEST(DAtan, RegistersKept) { kchecks::check_registers_kept_slots(slot, kPool); }

TEST(DAtan, Accuracy) {
  std::mt19937_64 rng(8);
  std::vector<double> args = uniform<double>(rng, -3.0, 3.0, 20000);
  const std::vector<double> wide = log_uniform<double>(rng, -60, 60, 20000, true);
  args.insert(args.end(), wide.begin(), wide.end());
  check_accuracy(slot, args, mpfr_atan, kBound, "dAtan", true);
}

}  // namespace
