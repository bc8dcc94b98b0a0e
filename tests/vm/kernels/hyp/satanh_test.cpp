// Float inverse hyperbolic tangent kernels: exact values, singularities and
// domain errors with their statuses and order, NaNs, the switch points, odd
// symmetry, the frame, in-place reports, the registers, the reporter's modes,
// and accuracy over a strided sample of all floats.
#include "tests/support/declared_bounds.h"
#include "tests/vm/kernels/kernel_checks.h"

namespace {

using namespace vmtest;
using kchecks::Anchor;
using kchecks::Expected;

// Runs the three atanh kernels, reached by slot number through one dispatch table, against fixed
// expected bits, expected reports and error bounds. The slot function is handed to the shared
// checks, which call every kernel through it; a test that needs one call at a time loops over
// slots 0 to 2 itself. Reports are written as an index and a status, where 1 is a domain error and
// 2 a singularity. Slot 2 meets a relative bound on top of its declared ulp bound.
Kernel<float> slot(int s) { return qor_zam_kernel_sAtanh_ttab[s]; }
const double (&kBound)[3] = vmtest::declared_slot_ulps("sAtanh");
const float kNan = fbits(0xFFC00000u);

TEST(SAtanh, CostTable) { kchecks::check_cost_table(qor_zam_kernel_sAtanh_ctab, 15.45f, 19.77f, 6.7f); }

TEST(SAtanh, Anchors) {
  // A slot of -1 applies the row to all three kernels. The domain ends exactly at 1: that value is
  // a singularity with a signed infinity, while the next float, 1 + 2^-23, is already a domain
  // error.
  const std::vector<Anchor<float>> anchors = {
      {-1, 0.0f, 0.0f, 0, "zeros keep their sign"},
      {-1, -0.0f, -0.0f, 0, ""},
      {-1, 1.0f, INFINITY, ZAM_STATUS_SING, "the singularities"},
      {-1, -1.0f, -INFINITY, ZAM_STATUS_SING, ""},
      {-1, 1.00000012f, kNan, ZAM_STATUS_ERRDOM, "the next float out"},
      {-1, -1.00000012f, kNan, ZAM_STATUS_ERRDOM, ""},
      {-1, INFINITY, kNan, ZAM_STATUS_ERRDOM, ""},
      {-1, -INFINITY, kNan, ZAM_STATUS_ERRDOM, ""},
      {-1, fbits(0x7F800123u), fbits(0x7F800123u), 0, "a NaN comes back unchanged"},
      {-1, fbits(0xFFC00456u), fbits(0xFFC00456u), 0, ""},
  };
  kchecks::check_anchors(slot, anchors, "vsAtanh");
  // At 1e-40 the cubic term of atanh is far below one unit of a subnormal, so the argument itself
  // is the result.
  kchecks::check_anchors(slot, {{0, 1e-40f, 1e-40f, 0, ""}, {1, -1e-40f, -1e-40f, 0, ""}}, "vsAtanh",
                         ZAM_DENORMALS_KEEP);
  // Flushing reads the subnormal as zero but keeps its sign, hence -0 for -1e-40.
  kchecks::check_anchors(slot, {{-1, 1e-40f, 0.0f, 0, ""}, {-1, -1e-40f, -0.0f, 0, ""}}, "vsAtanh",
                         ZAM_DENORMALS_FLUSH);
}

// A group of eight holding 0.5, 1, -2, NaN and ordinary values: the domain
// error of -2 first, then the singularity of 1.
TEST(SAtanh, ReportOrder) {
  const std::vector<float> args = {0.5f, 1.0f, -2.0f, NAN, 0.25f, -0.75f, 0.1f, 0.9f};
  for (int s = 0; s < 3; ++s) {
    Recording rec;
    const std::vector<float> out = run(slot(s), args);
    EXPECT_TRUE(kchecks::taken_reports() == (std::vector<Expected>{{2, 1}, {1, 2}})) << slot_name(s);
    // Positions 1, 2 and 3 hold the special values; the rest must match single-element calls bit
    // for bit, unaffected by their neighbours.
    for (int i : {0, 4, 5, 6, 7}) EXPECT_EQ(bits(out[i]), bits(run_one(slot(s), args[i])));
  }
}

TEST(SAtanh, InPlaceReports) {
  for (int s = 0; s < 3; ++s) {
    kchecks::check_in_place_reports(slot(s), {1.0f}, {{0, 2}}, slot_name(s));
    kchecks::check_in_place_reports(slot(s), {-1.0f}, {{0, 2}}, slot_name(s));
    kchecks::check_in_place_reports(slot(s), {2.0f}, {{0, 1}}, slot_name(s));
    // Domain errors at 1 and 5 come first, then singularities at 0 and 4, each kind in rising
    // index order.
    kchecks::check_in_place_reports(slot(s), {1.0f, 2.0f, 0.5f, 0.5f, -1.0f, -3.0f, 0.1f, 0.2f},
                                    {{1, 1}, {5, 1}, {0, 2}, {4, 2}}, slot_name(s));
  }
}

TEST(SAtanh, Switches) {
  std::vector<float> args;
  for (float p : {0.5f, 0.6f, 0.75f, -0.5f, -0.6f, -0.75f}) around(args, p, 40);
  check_accuracy(slot, args, mpfr_atanh, kBound, "sAtanh switches", true);
}

// 0x3F800000 is 1.0f, the edge of the domain.
TEST(SAtanh, OddBitForBit) { kchecks::check_symmetry(slot, 0x3F800000u, 4093, true); }

const std::vector<float> kPool = {0.3f,  -0.7f, 1.0f,  0.5f,  -2.0f, 0.999f, NAN,    -1.0f, 1e-30f, INFINITY, -0.5f,
                                  0.0f,  0.61f, -0.0f, 0.59f, 0.75f, -0.25f, 0.6f,   -1.5f, 0.9f,   0.2f,     0.05f,
                                  0.74f, 0.76f, 0.1f,  -0.3f, 0.45f, 0.55f,  -0.95f, 0.99f, 0.01f,  -0.6875f, 0.7f};

// Reports come grouped by kind within a block, so they cannot be expected in index order here.
TEST(SAtanh, Frame) { kchecks::check_frame_slots(slot, kPool, {.reports_by_index = false}); }

TEST(SAtanh, RegistersKept) { kchecks::check_registers_kept_slots(slot, kPool); }

TEST(SAtanh, ReporterModes) {
  for (int s = 0; s < 3; ++s) {
    kchecks::check_reporter_modes(slot(s), 2.0f, kNan, ZAM_STATUS_ERRDOM, slot_name(s));
    kchecks::check_reporter_modes(slot(s), 1.0f, float(INFINITY), ZAM_STATUS_SING, slot_name(s));
  }
}

long double reference(long double x) { return atanhl(x); }

TEST(SAtanh, AccuracyStridedSample) {
  // Also false for NaN, so the sweeps compare only arguments with a finite result.
  auto inside = [](float x) { return std::fabs(x) < 1.0f; };
  kchecks::sweep_float_slots(qor_zam_kernel_sAtanh_ttab, reference, mpfr_atanh, kBound, "sAtanh", 4099, inside);
  kchecks::sweep_float_relative(slot(2), reference, 0x1p-11, "sAtanh EP", 4099, inside);
}

}  // namespace
