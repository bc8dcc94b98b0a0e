// Float hyperbolic sine kernels: exact values, the lane bounds and the
// overflow edge with their reports, odd symmetry, the pieces of the
// high-accuracy table, the enhanced-performance tiny-argument slope, the
// scalar routine, the frame, the registers, and accuracy over a strided
// sample of all floats.
#include "tests/support/error_measure.h"
#include "tests/support/declared_bounds.h"
#include "tests/vm/kernels/hyp/flush_checks.h"
#include "tests/vm/kernels/hyp/cosh_sinh_checks.h"
#include "tests/vm/kernels/kernel_checks.h"
#include "vm/kernels/hyp/cosh_sinh_fits.h"

// The kernels' scalar routine (not exported).
extern "C" int32_t qor_zam_kernel_sSinh_callout(const float* x, float* result);

namespace {

using namespace vmtest;
using kchecks::Anchor;

Kernel<float> slot(int s) { return qor_zam_kernel_sSinh_ttab[s]; }
const double (&kBound)[3] = vmtest::declared_slot_ulps("sSinh");

TEST(SSinh, CostTable) { kchecks::check_cost_table(qor_zam_kernel_sSinh_ctab, 6.33f, 9.56f, 5.17f); }

TEST(SSinh, Anchors) {
  const std::vector<Anchor<float>> anchors = {
      {-1, 0.0f, 0.0f, 0, "zeros keep their sign"},
      {-1, -0.0f, -0.0f, 0, ""},
      {-1, 89.4159927368164f, INFINITY, ZAM_STATUS_OVERFLOW, "the overflow bound"},
      {-1, -89.4159927368164f, -INFINITY, ZAM_STATUS_OVERFLOW, ""},
      {-1, 1e30f, INFINITY, ZAM_STATUS_OVERFLOW, ""},
      {-1, INFINITY, INFINITY, 0, ""},
      {-1, -INFINITY, -INFINITY, 0, ""},
      {-1, fbits(0x7F800001u), fbits(0x7FC00001u), 0, "x + x: a quiet NaN"},
  };
  kchecks::check_anchors(slot, anchors, "vsSinh");
  kchecks::check_anchors(slot, {{0, 1e-40f, 1e-40f, 0, ""}, {1, -1e-40f, -1e-40f, 0, ""}}, "vsSinh",
                         ZAM_DENORMALS_KEEP);
  kchecks::check_anchors(slot, {{-1, 1e-40f, 0.0f, 0, ""}, {-1, -1e-40f, -0.0f, 0, ""}}, "vsSinh",
                         ZAM_DENORMALS_FLUSH);
}

// Below the overflow bound: finite and accurate on both sides of each
// kernel's lane bound, and the last float before the bound.
TEST(SSinh, LargeArguments) {
  for (float x : {89.41598510742188f, fbits(0x42AEAC4Eu), fbits(0x42AEAC4Fu), fbits(0x42B16700u), fbits(0x42B16701u),
                  11.0687f, 11.0688f, 50.0f})
    for (int s = 0; s < 3; ++s) {
      Recording rec;
      const float y = run_one(slot(s), x);
      EXPECT_TRUE(std::isfinite(y)) << slot_name(s) << " " << x;
      EXPECT_LE(qor_test::ulp_error_unary(y, x, mpfr_sinh), kBound[s]) << slot_name(s) << " " << x;
      EXPECT_TRUE(reports().empty());
    }
}

// The enhanced-performance kernel's slope at zero.
TEST(SSinh, EnhancedPerformanceTiny) {
  for (float x : {1e-20f, -3e-10f, 1e-37f})
    EXPECT_EQ(run_one(slot(2), x), static_cast<float>(static_cast<double>(0.9999356865882874f) * x)) << x;
}

TEST(SSinh, OddBitForBit) { kchecks::check_symmetry(slot, 0x42B40000u, 7919, true); }

// The pieces: T0 and T1 by their rules (the documented rows 16, 32 and 255
// carry a fitted T0 a few units off the rule, and are kept as documented),
// every cubic within a quarter of a float ulp of sinh (long double
// references).
TEST(SSinh, Pieces) {
  const float* t = qor_vm::hyp_tables::sinh_s_ha_pieces;
  const long double ln2 = 0.693147180559945309417232121458176568L;
  double worst = 0;
  for (int k = 1; k < 256; ++k) {
    const long double u = k * ln2 / 16;
    if (k == 16 || k == 32 || k == 255) {
      EXPECT_LE(fabsl((t[4 * k] + (k < 32 ? u : 2.0L * t[4 * k + 2])) / sinhl(u) - 1), 3e-9L) << k;
    } else if (k < 32) {
      EXPECT_EQ(t[4 * k], static_cast<float>(sinhl(u) - u)) << k;
      EXPECT_EQ(t[4 * k + 1], static_cast<float>(coshl(u) - 1)) << k;
    } else {
      EXPECT_EQ(t[4 * k + 1], static_cast<float>(coshl(u))) << k;
      EXPECT_EQ(t[4 * k], static_cast<float>(sinhl(u) - 2.0L * t[4 * k + 2])) << k;
    }
    for (int i = 0; i <= 64; ++i) {
      const long double r = (i - 32) / 32.0L * ln2 / 32;
      const long double p = ((t[4 * k + 3] * r + t[4 * k + 2]) * r + t[4 * k + 1]) * r + t[4 * k];
      const long double v = p + (k < 32 ? u + r : 2.0L * t[4 * k + 2]);
      worst = qor_test::max_error(worst, static_cast<double>(qor_test::relative_error(v, sinhl(u + r))));
    }
  }
  EXPECT_LE(worst, 0x1p-26);
  const float rows[4][5] = {{0, 0, 2.849472367045733e-14f, -2.1955878087842606e-11f, 0.1666686236858368f},
                            {16, 0.05685281753540039f, 0.25f, 0.3750176429748535f, 0.20833753049373627f},
                            {32, -7.331586675718427e-05f, 2.125f, 0.9375366568565369f, 0.35417208075523376f},
                            {255, -1.2264450788497925f, 31378.744140625f, 15689.9853515625f, 5230.30322265625f}};
  for (const auto& row : rows)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(t[4 * static_cast<int>(row[0]) + c], row[c + 1]) << row[0];
}

// The scalar routine is complete: every range of the double routine it runs,
// against MPFR.
TEST(SSinh, ScalarRoutine) {
  qor_test::UlpRecord record;
  for (uint32_t u = 0x00000001u; u < 0x42B2D4FDu; u += 100003) {
    float x = fbits(u), y;
    EXPECT_EQ(qor_zam_kernel_sSinh_callout(&x, &y), 0) << x;
    record.add(qor_test::ulp_error_unary(y, x, mpfr_sinh), x);
  }
  std::printf("sSinh scalar routine: %s\n", record.describe().c_str());
  EXPECT_LE(record.max_error, 0.5);
}

using hyp_cosh_sinh::kPool;

TEST(SSinh, Frame) { kchecks::check_frame_slots(slot, kPool); }

TEST(SSinh, SpecialInEachLane) { hyp_cosh_sinh::check_special_in_each_lane(slot); }

// One flagged argument (an overflow, an infinity, a NaN, the first float
// beyond the high-accuracy lane bound) in every position of arrays long
// enough for the whole blocks, at each start offset modulo 16 bytes, out of
// place and in place: the flagged element gets its exact or accurate value
// and the one overflow report at its index; every other element stays
// accurate and unreported.
TEST(SSinh, FlaggedElementInLongArrays) {
  struct Flagged {
    float x;
    float want;  // NaN: any NaN; 0: accurate against MPFR
    bool reported;
  };
  const Flagged cases[] = {{95.0f, INFINITY, true},
                           {-INFINITY, -INFINITY, false},
                           {NAN, NAN, false},
                           {fbits(0x42B16701u), 0.0f, false},
                           {-89.5f, -INFINITY, true}};
  const float ordinary[] = {0.3f, -1.2f, 5.5f, -0.01f, 88.5f, 1.4f, -20.0f, 0.0f, 2.75f, -60.0f, 1.3862f, 0.7f};
  alignas(64) float in[64], out[64];
  for (int s = 0; s < 3; ++s)
    for (int length : {16, 24, 29, 40})
      for (int offset = 0; offset < 4; ++offset)
        for (const Flagged& c : cases)
          for (int pos = 0; pos < length; ++pos)
            for (bool in_place : {false, true}) {
              float* x = in + offset;
              float* y = in_place ? x : out + offset;
              for (int i = 0; i < length; ++i) x[i] = i == pos ? c.x : ordinary[i % 12];
              Recording rec;
              slot(s)(length, x, y);
              const std::string where = std::string(slot_name(s)) + " length " + std::to_string(length) + " offset " +
                                        std::to_string(offset) + " pos " + std::to_string(pos) +
                                        (in_place ? " in place" : "");
              ASSERT_EQ(reports().size(), c.reported ? 1u : 0u) << where;
              if (c.reported) {
                EXPECT_EQ(reports()[0].index, pos) << where;
                EXPECT_EQ(reports()[0].status, ZAM_STATUS_OVERFLOW) << where;
              }
              for (int i = 0; i < length; ++i) {
                const float arg = i == pos ? c.x : ordinary[i % 12];
                if (i == pos && std::isnan(c.want)) {
                  EXPECT_TRUE(std::isnan(y[i])) << where;
                } else if (i == pos && c.want != 0.0f) {
                  EXPECT_EQ(bits(y[i]), bits(c.want)) << where;
                } else {
                  EXPECT_LE(qor_test::ulp_error_unary(y[i], arg, mpfr_sinh), kBound[s]) << where << " i " << i;
                }
              }
            }
}

TEST(SSinh, RegistersKept) { kchecks::check_registers_kept_slots(slot, kPool); }

TEST(SSinh, ReporterModes) {
  for (int s = 0; s < 3; ++s)
    kchecks::check_reporter_modes(slot(s), -95.0f, -float(INFINITY), ZAM_STATUS_OVERFLOW, slot_name(s));
}

long double reference(long double x) { return sinhl(x); }

// Under the mode's flush-to-zero, normal arguments just above 2^-126 keep
// normal results within the declared bounds (the enhanced-performance
// polynomial's slope is a little under 1, so its value there would fall
// below the normal range), up to 2^-100 and past it.
TEST(SSinh, FlushModeKeepsTinyResultsAccurate) {
  flush_checks::check_tiny_results_in_flush_mode(
      slot, {0x1p-126f, -0x1.000002p-126f, 0x1.0002p-126f, -0x1.0004p-126f, 0x1.00043p-126f, 0x1.8p-120f,
             -0x1.fffffep-101f, 0x1p-100f, -0x1.000002p-100f},
      mpfr_sinh, kBound, 0.75f);
}

TEST(SSinh, AccuracyStridedSample) {
  kchecks::sweep_float_slots(qor_zam_kernel_sSinh_ttab, reference, mpfr_sinh, kBound, "sSinh", 4099,
                             [](float x) { return !std::isnan(x); });
}

}  // namespace
