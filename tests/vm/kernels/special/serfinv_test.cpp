// Float inverse error function kernels: anchors with statuses, the special
// lanes, the in-place call of the distributions, the error modes, reporting
// order, lengths and alignments.
#include "tests/vm/kernels/special/special_support.h"

namespace {

using namespace spectest;

Kernel<float> slot(int s) { return qor_zam_kernel_sErfInv_ttab[s]; }

constexpr double kInf = INFINITY;

TEST(SErfInv, CostTable) {
  expect_costs(qor_zam_kernel_sErfInv_ctab, 6.61f, 15.46f, 5.14f);
}

TEST(SErfInv, Anchors) {
  const float tiny = 1e-30f;
  check_anchors<float>(
      slot,
      {
          {kAllSlots, 0.0, 0.0, 0, 0, "zeros give themselves"},
          {kAllSlots, -0.0, -0.0, 0, 0, ""},
          {kAllSlots, tiny, static_cast<float>(static_cast<double>(tiny) * 0.886226925452758), 0, 0,
           "tiny: the product in double, rounded once"},
          {kAllSlots, 1e-40, static_cast<float>(static_cast<double>(1e-40f) * 0.886226925452758), 0,
           0, "subnormal"},
          {kAllSlots, 1.0, kInf, ZAM_STATUS_SING, 0, "pole"},
          {kAllSlots, -1.0, -kInf, ZAM_STATUS_SING, 0, "pole"},
          {kAllSlots, 1.0000001192092896, NAN, ZAM_STATUS_ERRDOM, 0, ""},
          {kAllSlots, kInf, NAN, ZAM_STATUS_ERRDOM, 0, ""},
          {kAllSlots, -kInf, NAN, ZAM_STATUS_ERRDOM, 0, ""},
          {kAllSlots, NAN, NAN, 0, 0, ""},
          {1 | 2, 0.5, 0.4769362762044699, 0, 3, "low and high accuracy"},
          {4, 0.5, 0.4769362762044699, 0, 2300, "relative 6.7e-5"},
      },
      "vsErfInv");
  // A NaN comes back quiet; the domain NaN is the default one.
  for (int s = 0; s < 3; ++s) {
    Recording rec;
    EXPECT_EQ(bits(run_one(slot(s), fbits(0x7F800123u))), 0x7FC00123u);
    EXPECT_EQ(bits(run_one(slot(s), 2.0f)), 0xFFC00000u);
  }
}

TEST(SErfInv, ErrorModes) {
  for (int s = 0; s < 3; ++s) {
    check_ignore_and_refusing_callback(slot(s), 1.0f, INFINITY, ZAM_STATUS_SING);
    check_ignore_and_refusing_callback(slot(s), -3.0f, fbits(0xFFC00000u), ZAM_STATUS_ERRDOM);
  }
}

// The Gaussian generator calls slot 0 in place on uniforms in [-1, 1) under
// the denormal field 0x140000: the results of an out-of-place call.
TEST(SErfInv, InPlaceCallOfTheDistributions) {
  std::mt19937_64 rng(51);
  const std::vector<float> u = uniform<float>(rng, -1.0, 1.0, 1001);
  check_distribution_call(slot(0), u, true, "n = 1");
  check_distribution_call(slot(0), u, false, "one call");
}

TEST(SErfInv, ReportsBeforeTheBlockIsStored) {
  alignas(16) static float args[32];
  std::vector<float> ordinary(32);
  for (int i = 0; i < 32; ++i) ordinary[i] = 0.03f * static_cast<float>(i) - 0.4f;
  // From an aligned start: blocks of sixteen, then groups of four.
  for (int s = 0; s < 3; ++s) {
    check_reports_before_store(slot(s), std::vector<float>(ordinary.begin(), ordinary.begin() + 22),
                               {1, 14, 17, 21}, 1.0f, {0, 16, 20}, slot_name(s));
    check_in_place_argument(slot(s), 1.0f, INFINITY);
  }
  (void)args;
}

TEST(SErfInv, LengthsAndAlignments) {
  std::vector<float> pool;
  for (int i = 0; i < 41; ++i) pool.push_back(0.048f * static_cast<float>(i) - 0.97f);
  pool[0] = 1e-38f;
  pool[3] = 1.0f;
  pool[8] = NAN;
  pool[19] = -1.5f;
  pool[22] = 0.0f;
  pool[40] = -1.0f;
  for (int s = 0; s < 3; ++s) check_offsets(slot(s), pool, {3, 19, 40}, slot_name(s));
}

}  // namespace
