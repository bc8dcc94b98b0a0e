// Double sine kernels: anchors per slot, special elements and their
// reports, lengths and in-place calls, denormal modes and the one-element
// in-place calls of the distributions.
#include <cfloat>

#include "tests/vm/kernels/trig/trig_test_support.h"

namespace {

using namespace trigtest;

Kernel<double> slot(int s) { return qor_zam_kernel_dSin_ttab[s]; }

TEST(DSin, CostTable) {
  EXPECT_EQ(qor_zam_kernel_dSin_ctab[0], 13.2f);
  EXPECT_EQ(qor_zam_kernel_dSin_ctab[1], 20.41f);
  EXPECT_EQ(qor_zam_kernel_dSin_ctab[2], 9.36f);
}

TEST(DSin, Anchors) {
  const double half_pi = 1.5707963267948966;
  check_anchors<double>(slot, {
      {0, half_pi, 0.9999999999999999, "degree-15 polynomial at pi/2"},
      {1, half_pi, 1.0, "table reconstruction"},
      {2, half_pi, 1.0000000060538703, "the degree-9 polynomial's value at pi/2 is not clamped"},
      {-1, 0.0, 0.0, "sin(+0) = +0"},
      {-1, -0.0, -0.0, "sin(-0) = -0"},
      {0, 1e22, -0.8522008497671888, "table method"},
      {1, 1e22, -0.8522008497671888, "table reduction"},
      {0, -1e22, 0.8522008497671888, "odd"},
      {1, -1e22, 0.8522008497671888, "odd"},
      {-1, 1e-300, 1e-300, "tiny arguments are their own sine"},
      {-1, 4.9406564584124654e-324, 4.9406564584124654e-324, "smallest subnormal"},
  }, "dSin");
  // The enhanced-performance scalar routine: within an ulp of the sine.
  for (double x : {1e22, 16777218.0, DBL_MAX, -3e300}) {
    Recording rec;
    EXPECT_LT(qor_test::ulp_error_unary(run_one(slot(2), x), x, mpfr_sin), 1.0) << x;
  }
}

// sin(-x) is -sin(x) bit for bit in every kernel.
TEST(DSin, Odd) { check_odd(slot, 5); }

TEST(DSin, NaNs) { check_nans(slot, {1, 16, 17}, "dSin"); }

TEST(DSin, InfinityReports) {
  const char* const names[3] = {"vdSin", "vdSin", "vdSin"};
  check_family_reports(slot, "dSin", names, 37, {0, 3, 15, 16, 35, 36});
}

// Every length up to two blocks plus one, out of place and in place; the
// pools hold no element that changes its neighbours' route (those rules are
// in block_rules_test), but NaNs and, for the enhanced-performance kernel,
// large and infinite elements that go singly to its scalar routine.
TEST(DSin, Lengths) {
  std::mt19937_64 rng(3);
  std::vector<double> pool = uniform<double>(rng, -40000.0, 40000.0, 33);
  pool[4] = NAN;
  pool[9] = -0.0;
  pool[20] = 1e-310;
  check_lengths(slot(0), pool, {}, "dSin LA");
  check_lengths(slot(1), std::vector<double>(pool.begin(), pool.begin() + 17), {}, "dSin HA");
  pool[7] = INFINITY;
  pool[18] = 3e9;
  pool[32] = -INFINITY;
  check_lengths(slot(2), pool, {7, 32}, "dSin EP");
}

TEST(DSin, Subnormals) {
  for (int s = 0; s < 3; ++s) {
    for (double x : {1e-310, -1e-310, 4.9406564584124654e-324}) {
      {
        Recording rec(ZAM_DENORMALS_FLUSH);
        EXPECT_EQ(bits(run_one(slot(s), x)), bits(std::copysign(0.0, x))) << slot_name(s);
        const std::vector<double> out = run(slot(s), std::vector<double>(16, x));
        EXPECT_EQ(bits(out[7]), bits(std::copysign(0.0, x))) << slot_name(s);
      }
      Recording rec(ZAM_DENORMALS_KEEP);
      EXPECT_EQ(bits(run_one(slot(s), x)), bits(x)) << slot_name(s);
      const std::vector<double> out = run(slot(s), std::vector<double>(16, x));
      EXPECT_EQ(bits(out[7]), bits(x)) << slot_name(s);
    }
  }
}

TEST(DSin, DirectInPlace) {
  check_direct_in_place_slots(slot, 8, {0.0, -0.0, 1e-300, 3.0e7, -1e22, 1e300, DBL_MAX}, 37);
}

TEST(DSin, Entries) {
  check_entries(1.5707963267948966, {
      {_zamdSin, "_zamdSin", 1.0},
      {_zamdSin_HA, "_zamdSin_HA", 1.0},
      {_zamdSin_50, "_zamdSin_50", 0.9999999999999999},
      {_zamdSin_26, "_zamdSin_26", 1.0000000060538703},
  });
}

}  // namespace
