// Float arc cosine kernels: values fixed exactly, domain errors with their
// reports, NaNs, the frame, the registers, the reporter's modes, and accuracy
// per slot over a strided sample of all floats (the long sweep runs them all).
#include "tests/vm/kernels/invtrig/asin_acos_inputs.h"
#include "tests/support/declared_bounds.h"
#include "tests/vm/kernels/kernel_checks.h"

namespace {

using namespace vmtest;
using kchecks::Anchor;

Kernel<float> slot(int s) { return qor_zam_kernel_sAcos_ttab[s]; }

const float kHalfPi = fbits(0x3FC90FDBu);
const float kPi = fbits(0x40490FDBu);
const float kNan = fbits(0xFFC00000u);

const double (&kBound)[3] = vmtest::declared_slot_ulps("sAcos");

TEST(SAcos, CostTable) {
  kchecks::check_cost_table(qor_zam_kernel_sAcos_ctab, 0x40B428F6u, 0x4112B852u, 0x40A47AE1u);
}

TEST(SAcos, Anchors) {
  const std::vector<Anchor<float>> anchors = {
      {-1, 0.0f, kHalfPi, 0, "pi/2 at zero"},
      {-1, -0.0f, kHalfPi, 0, ""},
      {-1, 1e-45f, kHalfPi, 0, "a subnormal gives pi/2"},
      {-1, -1.1754942e-38f, kHalfPi, 0, ""},
      {-1, 1.0f, 0.0f, 0, "+0 at 1"},
      {-1, -1.0f, kPi, 0, "pi at -1"},
      {-1, 1.0000001f, kNan, ZAM_STATUS_ERRDOM, "just past 1"},
      {-1, -1.0000001f, kNan, ZAM_STATUS_ERRDOM, ""},
      {-1, -2.0f, kNan, ZAM_STATUS_ERRDOM, ""},
      {-1, INFINITY, kNan, ZAM_STATUS_ERRDOM, ""},
      {-1, -INFINITY, kNan, ZAM_STATUS_ERRDOM, ""},
  };
  kchecks::check_anchors(slot, anchors, "vsAcos", ZAM_DENORMALS_FLUSH);
  kchecks::check_anchors(slot, anchors, "vsAcos", ZAM_DENORMALS_KEEP);
}

TEST(SAcos, NaNs) {
  for (uint32_t pattern : {0x7F800123u, 0xFFC00456u}) {
    Recording rec;
    for (int s = 0; s < 3; ++s) EXPECT_TRUE(std::isnan(run_one(slot(s), fbits(pattern)))) << slot_name(s);
    EXPECT_TRUE(reports().empty());
  }
}

// A NaN gives the same bits wherever it sits in the array: the element
// quieted, payload kept; the low-accuracy and enhanced-performance kernels,
// which take the NaN from |x| through the square root, drop its sign.
TEST(SAcos, NanPayloadInEveryPosition) {
  const auto unsigned_quieted = [](float x) { return kchecks::quieted(std::fabs(x)); };
  kchecks::check_nan_positions(slot(0), unsigned_quieted, slot_name(0));
  kchecks::check_nan_positions(slot(1), [](float x) { return kchecks::quieted(x); }, slot_name(1));
  kchecks::check_nan_positions(slot(2), unsigned_quieted, slot_name(2));
}

ASIN_ACOS_FRAME_TESTS(SAcos, kFloatPool, kFloatStep, kFloatSpecials, 2.0f)

TEST(SAcos, InPlaceReports) {
  for (int s = 0; s < 3; ++s)
    kchecks::check_in_place_reports(slot(s), {2.0f, 1.0f, 0.5f, -1.0f, -3.0f}, {{0, 1}, {4, 1}}, slot_name(s));
}

long double reference(long double x) { return acosl(x); }

TEST(SAcos, AccuracyStridedSample) {
  kchecks::sweep_float_slots(qor_zam_kernel_sAcos_ttab, reference, mpfr_acos, kBound, "sAcos", 4099,
                             [](float x) { return std::fabs(x) <= 1.0f; });
}

}  // namespace
