// Float arc sine kernels: values fixed exactly, domain errors with their
// reports, NaNs, the frame, the registers, the reporter's modes, and accuracy
// per slot over a strided sample of all floats (the long sweep runs them all).
#include "tests/vm/kernels/invtrig/asin_acos_inputs.h"
#include "tests/support/declared_bounds.h"
#include "tests/vm/kernels/kernel_checks.h"

namespace {

using namespace vmtest;
using kchecks::Anchor;

Kernel<float> slot(int s) { return qor_zam_kernel_sAsin_ttab[s]; }

const float kHalfPi = fbits(0x3FC90FDBu);
const float kPi = fbits(0x40490FDBu);
const float kNan = fbits(0xFFC00000u);

const double (&kBound)[3] = vmtest::declared_slot_ulps("sAsin");

TEST(SAsin, CostTable) {
  kchecks::check_cost_table(qor_zam_kernel_sAsin_ctab, 0x40A8F5C3u, 0x410CCCCDu, 0x40975C29u);
}

TEST(SAsin, Anchors) {
  const std::vector<Anchor<float>> anchors = {
      {-1, 0.0f, 0.0f, 0, "odd: the zeros keep their sign"},
      {-1, -0.0f, -0.0f, 0, ""},
      {-1, 1.0f, kHalfPi, 0, "pi/2 at 1, no report"},
      {-1, -1.0f, -kHalfPi, 0, ""},
      {-1, 1.0000001f, kNan, ZAM_STATUS_ERRDOM, "just past 1"},
      {-1, -1.0000001f, kNan, ZAM_STATUS_ERRDOM, ""},
      {-1, -2.0f, kNan, ZAM_STATUS_ERRDOM, ""},
      {-1, INFINITY, kNan, ZAM_STATUS_ERRDOM, ""},
      {-1, -INFINITY, kNan, ZAM_STATUS_ERRDOM, ""},
  };
  kchecks::check_anchors(slot, anchors, "vsAsin");
  // A subnormal gives itself (enhanced performance: its polynomial's constant
  // term scales it), or a zero of its sign when read as zero.
  for (float x : {1e-40f, -1e-40f}) {
    kchecks::check_anchors(slot, {{0, x, x, 0, ""}, {1, x, x, 0, ""}}, "vsAsin", ZAM_DENORMALS_KEEP);
    kchecks::check_anchors(slot, {{-1, x, std::copysign(0.0f, x), 0, ""}}, "vsAsin", ZAM_DENORMALS_FLUSH);
  }
}

// The series and the square-root form meet at 1/2.
TEST(SAsin, OddBitForBit) { kchecks::check_symmetry(slot, 0x3F800001u, 997, true); }

TEST(SAsin, NaNs) {
  for (uint32_t pattern : {0x7F800123u, 0xFFC00456u}) {
    Recording rec;
    for (int s = 0; s < 3; ++s) EXPECT_TRUE(std::isnan(run_one(slot(s), fbits(pattern)))) << slot_name(s);
    EXPECT_TRUE(reports().empty());
  }
}

// A NaN gives the element quieted (payload and sign kept) wherever it sits
// in the array.
TEST(SAsin, NanPayloadInEveryPosition) {
  for (int s = 0; s < 3; ++s)
    kchecks::check_nan_positions(slot(s), [](float x) { return kchecks::quieted(x); }, slot_name(s));
}

ASIN_ACOS_FRAME_TESTS(SAsin, kFloatPool, kFloatStep, kFloatSpecials, 2.0f)

TEST(SAsin, InPlaceReports) {
  for (int s = 0; s < 3; ++s)
    kchecks::check_in_place_reports(slot(s), {2.0f, 1.0f, 0.5f, -1.0f, -3.0f}, {{0, 1}, {4, 1}}, slot_name(s));
}

long double reference(long double x) { return asinl(x); }

TEST(SAsin, AccuracyStridedSample) {
  kchecks::sweep_float_slots(qor_zam_kernel_sAsin_ttab, reference, mpfr_asin, kBound, "sAsin", 4099,
                             [](float x) { return std::fabs(x) <= 1.0f; });
}

}  // namespace
