// Float inverse hyperbolic sine kernels: exact values, NaNs bit for bit,
// odd symmetry, the switch points, x = 4 in both kinds of group and in the
// tail, the frame, the registers, and accuracy over all floats sampled.
#include "tests/support/declared_bounds.h"
#include "tests/vm/kernels/hyp/group_checks.h"
#include "tests/support/nan_positions.h"
#include "tests/vm/kernels/kernel_checks.h"

// The high-accuracy kernel's scalar routine (not exported).
extern "C" void qor_zam_kernel_sAsinh_HA_callout(int32_t i, const float* a, float* r);

namespace {

using namespace vmtest;
using kchecks::Anchor;

Kernel<float> slot(int s) { return qor_zam_kernel_sAsinh_ttab[s]; }
const double (&kBound)[3] = vmtest::declared_slot_ulps("sAsinh");

TEST(SAsinh, CostTable) { kchecks::check_cost_table(qor_zam_kernel_sAsinh_ctab, 10.14f, 11.8f, 6.86f); }

TEST(SAsinh, Anchors) {
  const std::vector<Anchor<float>> anchors = {
      {-1, 0.0f, 0.0f, 0, "zeros keep their sign"},
      {-1, -0.0f, -0.0f, 0, ""},
      {-1, INFINITY, INFINITY, 0, "infinities"},
      {-1, -INFINITY, -INFINITY, 0, ""},
      {-1, fbits(0x7F800123u), fbits(0x7F800123u), 0, "NaNs come back as they are, signalling ones too"},
      {-1, fbits(0xFFC00456u), fbits(0xFFC00456u), 0, ""},
      {1, fbits(0x31FFFFFFu), fbits(0x31FFFFFFu), 0, "below 2^-27 the argument itself"},
      {1, -fbits(0x31FFFFFFu), -fbits(0x31FFFFFFu), 0, ""},
  };
  kchecks::check_anchors(slot, anchors, "");
  kchecks::check_anchors(slot, {{0, 1e-40f, 1e-40f, 0, ""}, {1, -1e-40f, -1e-40f, 0, ""}}, "", ZAM_DENORMALS_KEEP);
  // Read as zero, except by the high-accuracy scalar routine, which returns
  // every argument below 2^-27 as it is.
  kchecks::check_anchors(slot, {{0, 1e-40f, 0.0f, 0, ""}, {2, -1e-40f, -0.0f, 0, ""}, {1, -1e-40f, -1e-40f, 0, ""}},
                         "", ZAM_DENORMALS_FLUSH);
}

TEST(SAsinh, FourInBothKindsOfGroupAndInTheTail) {
  hyp_groups::check_four_in_both_kinds_of_group(
      slot(1), qor_zam_kernel_sAsinh_HA_callout,
      {.fill = -5.0f, .at = 2, .small_at = 7, .small = 0.5f, .tail_size = 13, .tail_at = 12}, mpfr_asinh, kBound[1]);
}

// Groups of eight with elements up to 4 in magnitude, next to larger ones,
// 2^-27 and the largest float, and groups holding an element below 2^-27,
// an infinity or a NaN: every element equal to the scalar routine on that
// element (the tail past the two groups takes the formula from 4 on), in
// place too, and within the bound.
TEST(SAsinh, GroupsWithElementsUpToFour) {
  const std::vector<std::vector<float>> groups = {
      {5.0f, 2.0f, -7.5f, 4.0f, 1e30f, -1.0f, 3.99f, 4.0000005f},
      {0.5f, -0.5f, 0.25f, 1.0f, -3.0f, 0.125f, 2.0f, -0.75f},
      {9.0f, 9.0f, -9.0f, 9.0f, 9.0f, 9.0f, 9.0f, -4.0f},
      {0x1p-27f, -6.0f, 3.4028235e38f, 1.75f, 8.0f, -2.25f, 16.0f, 1e-3f},
      {3.0f, 6.0f, 0x1.fffffep-28f, 1.75f, 8.0f, 2.25f, 16.0f, 1.5f},
      {3.0f, 6.0f, 0.0f, -1.75f, 8.0f, 2.25f, 16.0f, 1.5f},
      {3.0f, 6.0f, -INFINITY, 1.75f, 8.0f, 2.25f, 16.0f, 1.5f},
      {3.0f, 6.0f, NAN, 1.75f, 8.0f, 2.25f, 16.0f, 1.5f},
  };
  hyp_groups::check_groups_against_routine(slot(1), qor_zam_kernel_sAsinh_HA_callout, groups, -4.0f, mpfr_asinh,
                                           kBound[1], [](float x) { return std::isfinite(x); });
}

// Every slot gives a NaN back as it is, signalling ones too, wherever it stands.
TEST(SAsinh, NanInEveryPosition) {
  std::vector<float> nans;
  for (uint32_t nan : {0x7FA5A5A5u, 0xFFA5A5A5u, 0x7FC00000u, 0xFFC12345u}) nans.push_back(fbits(nan));
  for (int s = 0; s < 3; ++s)
    vmtest::check_nan_positions<float>(slot(s), nans, [](float x) { return x; }, {0.75f}, slot_name(s));
}

TEST(SAsinh, OddBitForBit) { kchecks::check_symmetry(slot, 0x7F800000u, 65521, true); }

// 2^-27 and 4 (high accuracy), 1.2 (enhanced performance), the square 1 (low
// accuracy), 2^64 (low accuracy and enhanced performance), and the last
// argument computed from y.
TEST(SAsinh, Switches) {
  std::vector<float> args;
  for (float p : {0x1p-27f, 4.0f, 1.2f, 1.0f, 0x1p64f, 9999999980506447872.0f}) around(args, p, 30);
  check_accuracy(slot, args, mpfr_asinh, kBound, "sAsinh switches", true);
}

const std::vector<float> kPool = {0.3f,  -0.7f, 1.0f,  0.5f,  -2.0f, 1e30f,  NAN,   1.2f,  2e19f, INFINITY,  -1.21f,
                                  0.0f,  4.5f,  -0.0f, 1e-9f, 5.0f,  1e-30f, 3.6f,  -1.5f, 10.0f, 100.0f,    1.6f,
                                  -6.0f, 7.0f,  8.0f,  1e10f, -4.5f, 12.0f,  1.19f, 2e20f, 3.9f,  -INFINITY, 4.1f};

TEST(SAsinh, Frame) { kchecks::check_frame_slots(slot, kPool); }

TEST(SAsinh, RegistersKept) { kchecks::check_registers_kept_slots(slot, kPool); }

long double reference(long double x) { return asinhl(x); }

TEST(SAsinh, AccuracyStridedSample) {
  auto any = [](float x) { return !std::isnan(x); };
  kchecks::sweep_float_slots(qor_zam_kernel_sAsinh_ttab, reference, mpfr_asinh, kBound, "sAsinh", 4099, any);
  kchecks::sweep_float_relative(slot(2), reference, 0x1p-10, "sAsinh EP", 4099, any);
}

}  // namespace
