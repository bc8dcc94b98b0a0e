// Float inverse hyperbolic cosine kernels: exact values, domain errors and
// their reports, NaNs, the switch points, x = 4 in both kinds of group and
// in the tail, the cubic logarithm table, the frame, in-place reports, the
// registers, the reporter's modes, and accuracy over all floats sampled.
#include "tests/support/error_measure.h"
#include "tests/support/declared_bounds.h"
#include "tests/vm/kernels/hyp/group_checks.h"
#include "tests/vm/kernels/kernel_checks.h"
#include "vm/kernels/hyp/ln_cubics.h"

// The high-accuracy kernel's scalar routine (not exported).
extern "C" void qor_zam_kernel_sAcosh_HA_callout(int32_t i, const float* a, float* r);

namespace {

using namespace vmtest;
using kchecks::Anchor;

Kernel<float> slot(int s) { return qor_zam_kernel_sAcosh_ttab[s]; }
const double (&kBound)[3] = vmtest::declared_slot_ulps("sAcosh");
const float kLaNan = fbits(0xFFC00000u), kHaNan = fbits(0x7FFFFFFFu);

TEST(SAcosh, CostTable) { kchecks::check_cost_table(qor_zam_kernel_sAcosh_ctab, 10.86f, 11.58f, 8.56f); }

TEST(SAcosh, Anchors) {
  std::vector<Anchor<float>> anchors = {
      {-1, 1.0f, 0.0f, 0, "acosh(1) = +0 in every kernel"},
      {-1, INFINITY, INFINITY, 0, "+infinity, no status"},
      {-1, fbits(0x7F800123u), fbits(0x7F800123u), 0, "a positive signalling NaN comes back as it is"},
      {1, fbits(0xFF800123u), fbits(0xFF800123u), 0, "a negative one too in high accuracy"},
      {0, fbits(0xFF800123u), fbits(0xFFC00123u), 0, "and quiet in the others"},
      {2, fbits(0xFF800123u), fbits(0xFFC00123u), 0, ""},
  };
  for (float x : {-INFINITY, -0.0f, 0.0f, 0.5f, next_down(1.0f), -1.0f, -3e38f, 1e-40f}) {
    anchors.push_back({1, x, kHaNan, ZAM_STATUS_ERRDOM, "below 1: domain"});
    anchors.push_back({0, x, kLaNan, ZAM_STATUS_ERRDOM, ""});
    anchors.push_back({2, x, kLaNan, ZAM_STATUS_ERRDOM, ""});
  }
  kchecks::check_anchors(slot, anchors, "vsAcosh", 0, 5.0f);
}

// x = 4: inside a group of eight wholly in [4, FLT_MAX] and in the tail the
// float formula, in a group with a smaller element the scalar routine's
// double path.
TEST(SAcosh, FourInBothKindsOfGroupAndInTheTail) {
  hyp_groups::check_four_in_both_kinds_of_group(
      slot(1), qor_zam_kernel_sAcosh_HA_callout,
      {.fill = 5.0f, .at = 3, .small_at = 6, .small = 2.0f, .tail_size = 11, .tail_at = 9}, mpfr_acosh, kBound[1]);
}

// Groups of eight with elements from 1 to 4 beside larger ones: every
// element gets what the scalar routine gives it alone (the double path up
// to 4, the float formula above), in place as well, within the bound; a
// group with an element outside [1, FLT_MAX] as well (its report included).
TEST(SAcosh, GroupsWithElementsUpToFour) {
  const std::vector<std::vector<float>> groups = {
      {5.0f, 2.0f, 7.5f, 4.0f, 1e30f, 1.0f, 3.99f, 4.0000005f},
      {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f},
      {1.5f, 2.5f, 3.5f, 1.0001f, 3.0f, 2.0f, 1.25f, 3.75f},
      {9.0f, 9.0f, 9.0f, 9.0f, 9.0f, 9.0f, 9.0f, 4.0f},
      {3.0f, 6.0f, 3.4028235e38f, 1.75f, 8.0f, 2.25f, 16.0f, 1e-3f},
      {3.0f, 6.0f, INFINITY, 1.75f, 8.0f, 2.25f, 16.0f, 1.5f},
      {3.0f, 6.0f, NAN, 1.75f, 8.0f, 2.25f, 16.0f, 1.5f},
  };
  hyp_groups::check_groups_against_routine(slot(1), qor_zam_kernel_sAcosh_HA_callout, groups, 4.0f, mpfr_acosh,
                                           kBound[1], [](float x) { return x >= 1.0f && x < INFINITY; });
}

TEST(SAcosh, Switches) {
  std::vector<float> args;
  for (float p : {1.5f, 0x1p64f, 4.0f, 9999999980506447872.0f, 1.0f}) around(args, p, 30);
  std::erase_if(args, [](float x) { return x < 1.0f; });
  check_accuracy(slot, args, mpfr_acosh, kBound, "sAcosh switches", true);
}

// The cubics of ln on each 1/256 of [1, 2): minimax within 6.1e-13, the
// first and last the Taylor cubics at 1 and 2.
TEST(SAcosh, CubicLogarithms) {
  const double* c = qor_vm::hyp_tables::ln_cubic_rows;
  EXPECT_EQ(c[0], -11.0 / 6);
  EXPECT_EQ(c[1], 3.0);
  EXPECT_EQ(c[2], -1.5);
  EXPECT_EQ(c[3], 1.0 / 3);
  EXPECT_EQ(c[1020], -1.140186152773388);
  EXPECT_EQ(c[1021], 1.5);
  EXPECT_EQ(c[1022], -0.375);
  EXPECT_EQ(c[1023], 1.0 / 24);
  long double worst = 0;
  for (int j = 1; j < 255; ++j)
    for (int i = 0; i <= 100; ++i) {
      const long double m = 1 + (j + i / 100.0L) / 256;
      const double* r = c + 4 * j;
      worst = qor_test::max_error(worst, qor_test::absolute_error(((r[3] * m + r[2]) * m + r[1]) * m + r[0], logl(m)));
    }
  EXPECT_LE(static_cast<double>(worst), 6.1e-13);
}

TEST(SAcosh, InPlaceReports) {
  for (int s = 0; s < 3; ++s) {
    kchecks::check_in_place_reports(slot(s), {0.5f}, {{0, 1}}, slot_name(s));
    kchecks::check_in_place_reports(slot(s), {2.0f, 0.5f, 3.0f, -1.0f, 1.0f, 7.0f, 8.0f, 9.0f, -0.0f},
                                    {{1, 1}, {3, 1}, {8, 1}}, slot_name(s));
  }
}

const std::vector<float> kPool = {1.3f, 0.7f, 1.0f,  2.5f,  -2.0f, 1e30f,  NAN,   1.0004f, 2e19f, INFINITY, 1.2f,
                                  0.0f, 4.0f, -0.0f, 1.13f, 5.0f,  1.001f, 3.6f,  -1.5f,   10.0f, 100.0f,   1.6f,
                                  6.0f, 7.0f, 8.0f,  1e10f, 4.5f,  12.0f,  1.49f, 1.51f,   3.9f,  2e20f,    4.1f};

// x = 4 is tied to its group (see above): the pool keeps it where the
// groups see it as single-element calls do.
TEST(SAcosh, Frame) {
  std::vector<float> pool = kPool;
  pool[12] = 4.25f;
  kchecks::check_frame_slots(slot, pool);
}

TEST(SAcosh, RegistersKept) { kchecks::check_registers_kept_slots(slot, kPool); }

TEST(SAcosh, ReporterModes) {
  kchecks::check_reporter_modes(slot(0), 0.5f, kLaNan, ZAM_STATUS_ERRDOM, "LA", 2.0f);
  kchecks::check_reporter_modes(slot(1), 0.5f, kHaNan, ZAM_STATUS_ERRDOM, "HA", 2.0f);
  kchecks::check_reporter_modes(slot(2), 0.5f, kLaNan, ZAM_STATUS_ERRDOM, "EP", 2.0f);
}

long double reference(long double x) { return acoshl(x); }

TEST(SAcosh, AccuracyStridedSample) {
  auto inside = [](float x) { return x >= 1.0f; };
  kchecks::sweep_float_slots(qor_zam_kernel_sAcosh_ttab, reference, mpfr_acosh, kBound, "sAcosh", 4099, inside);
  kchecks::sweep_float_relative(slot(2), reference, 0x1p-11, "sAcosh EP", 4099, [](float x) { return x > 1.0f; });
}

}  // namespace
