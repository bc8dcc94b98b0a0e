// Float hyperbolic cosine kernels: exact values, the lane bounds and the
// overflow edge with their reports, even symmetry, the fitted cubics against
// their bounds and the stated rows, the frame, the registers, the reporter's
// modes, and accuracy over a strided sample of all floats.
#include "tests/support/error_measure.h"
#include "tests/support/declared_bounds.h"
#include "tests/vm/kernels/hyp/cosh_sinh_checks.h"
#include "tests/vm/kernels/kernel_checks.h"
#include "vm/kernels/hyp/cosh_sinh_fits.h"

namespace {

using namespace vmtest;
using kchecks::Anchor;

Kernel<float> slot(int s) { return qor_zam_kernel_sCosh_ttab[s]; }
const double (&kBound)[3] = vmtest::declared_slot_ulps("sCosh");

TEST(SCosh, CostTable) { kchecks::check_cost_table(qor_zam_kernel_sCosh_ctab, 6.49f, 8.6f, 4.51f); }

TEST(SCosh, Anchors) {
  const std::vector<Anchor<float>> anchors = {
      {-1, 0.0f, 1.0f, 0, "exactly 1 at zero"},
      {-1, -0.0f, 1.0f, 0, ""},
      {-1, 1e-40f, 1.0f, 0, "and for subnormals"},
      {-1, 89.41598510742188f, 3.4028196e38f, 0, "largest argument that does not overflow"},
      {-1, -89.41598510742188f, 3.4028196e38f, 0, ""},
      {-1, 89.4159927368164f, INFINITY, ZAM_STATUS_OVERFLOW, "the overflow bound"},
      {-1, -100.0f, INFINITY, ZAM_STATUS_OVERFLOW, ""},
      {-1, INFINITY, INFINITY, 0, ""},
      {-1, -INFINITY, INFINITY, 0, ""},
  };
  kchecks::check_anchors(slot, anchors, "vsCosh", ZAM_DENORMALS_KEEP);
  kchecks::check_anchors(slot, anchors, "vsCosh", ZAM_DENORMALS_FLUSH);
}

// Both sides of each kernel's lane bound are accurate and unreported.
TEST(SCosh, LaneBounds) {
  for (float x : {fbits(0x42AEAC4Du), fbits(0x42AEAC4Eu), fbits(0x42B16700u), fbits(0x42B16701u)})
    for (int s = 0; s < 3; ++s) {
      Recording rec;
      EXPECT_LE(qor_test::ulp_error_unary(run_one(slot(s), x), x, mpfr_cosh), kBound[s]) << slot_name(s) << x;
      EXPECT_TRUE(reports().empty());
    }
}

TEST(SCosh, NaNs) { kchecks::check_frame(slot(1), {NAN, -NAN, fbits(0x7F800001u)}, "NaN"); }

TEST(SCosh, EvenBitForBit) { kchecks::check_symmetry(slot, 0x42B40000u, 7919, false); }

// The cubics follow cosh(j ln2/16 + r) within 1.6e-9 and their constant
// terms cosh(j ln2/16) within 1.2e-9 (long double references); the rows the
// kernels' documentation gives are kept.
TEST(SCosh, Cubics) {
  const float* t = qor_vm::hyp_tables::cosh_s_ha_cubics;
  const long double ln2 = 0.693147180559945309417232121458176568L;
  double worst = 0, worst_constant = 0;
  for (int j = 0; j < 256; ++j) {
    const long double xj = j * ln2 / 16;
    const long double c0 = t[4 * j], c1 = t[4 * j + 1], c2 = t[4 * j + 2], c3 = t[4 * j + 3];
    for (int i = 0; i <= 64; ++i) {
      const long double r = (j == 0 ? i / 64.0L : (i - 32) / 32.0L) * ln2 / 32;
      const long double v = (((c3 * r + c2) * r + c1) * r + c0) + 2 * c2;
      worst = qor_test::max_error(worst, static_cast<double>(qor_test::relative_error(v, coshl(xj + r))));
    }
    worst_constant = qor_test::max_error(worst_constant, static_cast<double>(qor_test::relative_error(c0 + 2 * c2, coshl(xj))));
  }
  EXPECT_LE(worst, 1.6e-9);
  EXPECT_LE(worst_constant, 1.2e-9);
  const struct {
    int j;
    float c0, c1, c2, c3;
  } rows[] = {{0, 4.88757360e-05f, 1.05869965e-07f, 0.499975562f, 0.00180511212f},
              {1, -3.91049653e-05f, 0.0433352515f, 0.500488818f, 0.00722099980f},
              {16, -4.88772421e-05f, 0.75f, 0.625024438f, 0.125001907f},
              {128, -0.00500502950f, 127.998047f, 64.0034790f, 21.3333340f},
              {240, -0.640628517f, 16384.0f, 8192.32031f, 2730.66919f},
              {255, -1.22642910f, 31378.7441f, 15689.9854f, 5230.26221f}};
  for (const auto& row : rows) {
    EXPECT_EQ(t[4 * row.j], row.c0) << row.j;
    EXPECT_EQ(t[4 * row.j + 1], row.c1) << row.j;
    EXPECT_EQ(t[4 * row.j + 2], row.c2) << row.j;
    EXPECT_EQ(t[4 * row.j + 3], row.c3) << row.j;
  }
}

using hyp_cosh_sinh::kPool;

TEST(SCosh, Frame) { kchecks::check_frame_slots(slot, kPool); }

TEST(SCosh, SpecialInEachLane) { hyp_cosh_sinh::check_special_in_each_lane(slot); }

TEST(SCosh, RegistersKept) { kchecks::check_registers_kept_slots(slot, kPool); }

TEST(SCosh, ReporterModes) {
  for (int s = 0; s < 3; ++s)
    kchecks::check_reporter_modes(slot(s), 95.0f, float(INFINITY), ZAM_STATUS_OVERFLOW, slot_name(s));
}

long double reference(long double x) { return coshl(x); }

TEST(SCosh, AccuracyStridedSample) {
  kchecks::sweep_float_slots(qor_zam_kernel_sCosh_ttab, reference, mpfr_cosh, kBound, "sCosh", 4099,
                             [](float x) { return !std::isnan(x); });
}

}  // namespace
