// Float gamma kernel: anchors with statuses, the rescaled group and the
// signed zeros below -43, flush mode, reporting, lengths and alignments.
// Accuracy: the float sweep.
#include "tests/vm/kernels/special/special_support.h"

namespace {

using namespace spectest;

// Adapter that gives the shared helpers one view of the slot table; this file indexes it with 0 to
// 2.
Kernel<float> slot(int s) { return qor_zam_kernel_sTGamma_ttab[s]; }

TEST(STGamma, OneKernelInEverySlot) {
  expect_one_kernel(slot, qor_zam_kernel_sTGamma_ctab, 119.89f);
}

TEST(STGamma, Anchors) {
  // The half-integer values follow from Gamma(x) = Gamma(x + 1)/x: sqrt(pi)/-0.5 = -2 sqrt(pi),
  // then divided by -1.5 gives 4/3 sqrt(pi), by -2.5 gives -8/15, by -3.5 gives 16/105.
  const double root_pi = 1.7724538509055160273;
  check_anchors<float>(
      slot,
      {
          {kAllSlots, 1.0, 1.0, 0, 0, ""},
          {kAllSlots, 2.0, 1.0, 0, 0, ""},
          {kAllSlots, 8.0, 5040.0, 0, 0, "7!"},
          {kAllSlots, 0.5, static_cast<float>(root_pi), 0, 0, "sqrt(pi)"},
          {kAllSlots, -0.5, static_cast<float>(-2 * root_pi), 0, 0, ""},
          {kAllSlots, -1.5, static_cast<float>(4 * root_pi / 3), 0, 0, ""},
          {kAllSlots, -2.5, static_cast<float>(-8 * root_pi / 15), 0, 0, ""},
          {kAllSlots, -3.5, static_cast<float>(16 * root_pi / 105), 0, 0, ""},
          {kAllSlots, 35.04010009765625, INFINITY, ZAM_STATUS_OVERFLOW, 0, "overflow"},
          {kAllSlots, 1e30, INFINITY, ZAM_STATUS_OVERFLOW, 0, ""},
          {kAllSlots, 0x1p-128, INFINITY, ZAM_STATUS_OVERFLOW, 0, "1/x overflows"},
          {kAllSlots, -0x1p-140, -INFINITY, ZAM_STATUS_OVERFLOW, 0, ""},
          {kAllSlots, 0.0, INFINITY, ZAM_STATUS_SING, 0, ""},
          {kAllSlots, -0.0, -INFINITY, ZAM_STATUS_SING, 0, ""},
          {kAllSlots, -1.0, NAN, ZAM_STATUS_ERRDOM, 0, "negative integers"},
          {kAllSlots, -8388608.0, NAN, ZAM_STATUS_ERRDOM, 0, ""},
          {kAllSlots, -1e30, NAN, ZAM_STATUS_ERRDOM, 0, ""},
          {kAllSlots, -INFINITY, NAN, ZAM_STATUS_ERRDOM, 0, ""},
          {kAllSlots, -43.5, 0.0, ZAM_STATUS_UNDERFLOW, 0, "floor 43 odd: +0"},
          {kAllSlots, -44.5, -0.0, ZAM_STATUS_UNDERFLOW, 0, "even: -0"},
          {kAllSlots, -41.5, 0.0, 0, 0, "too small for float, no status"},
          {kAllSlots, -39.9, 0.0, 0, 0, ""},
          {kAllSlots, INFINITY, INFINITY, 0, 0, ""},
          {kAllSlots, NAN, NAN, 0, 0, ""},
      },
      "vsTGamma");
  Recording rec;
  const float big = run_one(slot(1), 35.04f);
  EXPECT_TRUE(std::isfinite(big));
  EXPECT_GT(big, 3.3e38f);
  // The float after 2^-128 is 2^-128 + 2^-149, whose reciprocal, about 2^128 (1 - 2^-21), still
  // fits below the float maximum 2^128 (1 - 2^-24).
  const float inv = run_one(slot(1), next_up(0x1p-128f));
  EXPECT_TRUE(std::isfinite(inv));
  EXPECT_GT(inv, 3.4e38f);
  // One float below -40 the offset from the pole is -2^-18, so the result is about -2^18/40!, or
  // -3.2e-43.
  const float sub = run_one(slot(1), next_down(-40.0f));
  EXPECT_LT(sub, 0.0f);
  EXPECT_GT(sub, -0x1p-126f) << "a negative subnormal";
  EXPECT_TRUE(reports().empty());
}

TEST(STGamma, FlushMode) {
  Recording rec(ZAM_DENORMALS_FLUSH);
  for (float x : {1e-40f, -1e-40f}) {
    // Cleared on each pass so that the count of one belongs to this argument. The infinity alone
    // proves little, since 1/1e-40 overflows a float anyway; the status tells the two cases apart.
    reports().clear();
    EXPECT_EQ(run_one(slot(1), x), std::copysign(INFINITY, x));
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0].status, ZAM_STATUS_SING) << "a subnormal reads as zero";
  }
}

TEST(STGamma, LengthsAndAlignments) {
  std::vector<float> pool;
  for (int i = 0; i < 20; ++i) pool.push_back(2.3f * static_cast<float>(i) - 21.9f);
  pool[2] = -5.0f;
  pool[7] = 0.0f;
  pool[11] = 40.0f;
  pool[13] = NAN;
  std::vector<int32_t> reported;
  for (int i = 0; i < 20; ++i) {
    const float v = pool[i];
    // The poles are found by computation because the ramp hits one itself: entry 3 is 2.3 * 3 -
    // 21.9 = -15. NaN fails each comparison and stays out, leaving entries 2, 3, 7 and 11.
    if (v == 0 || v >= 35.0401f || (v < 0 && v == std::nearbyint(v))) reported.push_back(i);
  }
  for (int s = 0; s < 3; ++s) check_offsets(slot(s), pool, reported, slot_name(s));
  // The expected NaN is given by its bits, sign bit set, as NaNs cannot be compared by value.
  check_in_place_argument(slot(1), -6.0f, fbits(0xFFC00000u));
}

}  // namespace
