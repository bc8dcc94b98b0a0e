// Double cosine kernels: anchors per slot, special elements and their
// reports, lengths and in-place calls, denormal modes and the one-element
// in-place calls of the distributions.
#include <cfloat>

#include "tests/vm/kernels/trig/trig_test_support.h"

namespace {

using namespace trigtest;

// Slot 0 is low accuracy, 1 high accuracy and 2 enhanced performance; the other tests pass this
// function to the shared checks.
Kernel<double> slot(int s) { return qor_zam_kernel_dCos_ttab[s]; }

TEST(DCos, CostTable) {
  EXPECT_EQ(qor_zam_kernel_dCos_ctab[0], 11.27f);
  EXPECT_EQ(qor_zam_kernel_dCos_ctab[1], 19.38f);
  EXPECT_EQ(qor_zam_kernel_dCos_ctab[2], 9.26f);
}

TEST(DCos, Anchors) {
  check_anchors<double>(slot, {
      {0, 0.0, 1.0, ""},
      {0, -0.0, 1.0, ""},
      {1, 0.0, 1.0, ""},
      {1, -0.0, 1.0, ""},
      {2, 0.0, 1.0000000060538703, "the polynomial's value at pi/2 is not clamped"},
      {2, -0.0, 1.0000000060538703, ""},
      {0, 1e22, 0.523214785395139, "table method"},
      {1, 1e22, 0.523214785395139, "table reduction"},
      {0, DBL_MAX, -0.9999876894265599, "table method, e = 2046"},
      {1, DBL_MAX, -0.9999876894265599, "table reduction, e = 2046"},
      {0, -DBL_MAX, -0.9999876894265599, ""},
      {1, -DBL_MAX, -0.9999876894265599, ""},
      {0, 1e-300, 1.0, ""},
      {1, 1e-300, 1.0, ""},
      {2, 1e-300, 1.0000000060538703, ""},
  }, "dCos");
  // In the enhanced-performance slot these arguments go to the scalar routine (8388607 because x +
  // pi/2 exceeds 2^23), so they are held to 1 ulp although the fast path misses 1.0 at zero.
  for (double x : {1e22, 8388607.0, DBL_MAX, -3e300}) {
    Recording rec;
    EXPECT_LT(qor_test::ulp_error_unary(run_one(slot(2), x), x, mpfr_cos), 1.0) << x;
  }
}

TEST(DCos, NaNs) { check_nans(slot, {1, 4, 16, 17}, "dCos"); }

TEST(DCos, InfinityReports) {
  const char* const names[3] = {"vdCos", "vdCos", "vdCos"};
  check_family_reports(slot, "dCos", names, 37, {0, 3, 4, 16, 35, 36});
}

TEST(DCos, Lengths) {
  std::mt19937_64 rng(4);
  // Values within 40000 stay below the high-accuracy switch at 65536; 33 elements make two blocks
  // of 16 and a single one.
  std::vector<double> pool = uniform<double>(rng, -40000.0, 40000.0, 33);
  pool[4] = NAN;
  pool[9] = -0.0;
  pool[20] = 1e-310;
  check_lengths(slot(0), pool, {}, "dCos LA");
  // Nine elements are two high-accuracy blocks of 4 and one left over; the NaN at 4 opens the
  // second block.
  check_lengths(slot(1), std::vector<double>(pool.begin(), pool.begin() + 9), {}, "dCos HA");
  // Set only now, so that the two calls above run without infinities. The finite 3e9 must go
  // unreported.
  pool[7] = INFINITY;
  pool[18] = 3e9;
  pool[32] = -INFINITY;
  check_lengths(slot(2), pool, {7, 32}, "dCos EP");
}

TEST(DCos, Subnormals) {
  for (int s = 0; s < 3; ++s) {
    // Compared with the slot's own value at zero, since slot 2 gives 1.0000000060538703 there, not
    // 1.0.
    const double at_zero = run_one(slot(s), 0.0);
    for (double x : {1e-310, -1e-310}) {
      for (uint32_t mode : {ZAM_DENORMALS_FLUSH, ZAM_DENORMALS_KEEP}) {
        Recording rec(mode);
        EXPECT_EQ(bits(run_one(slot(s), x)), bits(at_zero)) << slot_name(s);
        // Sixteen elements fill whole blocks in every slot, so element 7 takes block code.
        const std::vector<double> out = run(slot(s), std::vector<double>(16, x));
        EXPECT_EQ(bits(out[7]), bits(at_zero)) << slot_name(s);
      }
    }
  }
}

TEST(DCos, DirectInPlace) {
  check_direct_in_place_slots(slot, 9, {0.0, -0.0, 1e-300, 3.0e7, -1e22, 1e300, DBL_MAX}, 37);
}

TEST(DCos, Entries) {
  // At 0.0 only slot 2 differs from 1.0; low and high accuracy look alike here.
  check_entries(0.0, {
      {_zamdCos, "_zamdCos", 1.0},
      {_zamdCos_HA, "_zamdCos_HA", 1.0},
      {_zamdCos_50, "_zamdCos_50", 1.0},
      {_zamdCos_26, "_zamdCos_26", 1.0000000060538703},
  });
}

}  // namespace
