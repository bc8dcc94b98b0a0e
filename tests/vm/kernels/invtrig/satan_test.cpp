// Float arc tangent kernels: values fixed exactly, NaNs, infinities in the
// low-accuracy groups, odd symmetry, the frame, the registers, and accuracy
// per slot over a strided sample of all floats.
#include "tests/support/declared_bounds.h"
#include "tests/vm/kernels/hyp/flush_checks.h"
#include "tests/vm/kernels/kernel_checks.h"

namespace {

using namespace vmtest;
using kchecks::Anchor;

Kernel<float> slot(int s) { return qor_zam_kernel_sAtan_ttab[s]; }

const float kHalfPi = fbits(0x3FC90FDBu);

const double (&kBound)[3] = vmtest::declared_slot_ulps("sAtan");

TEST(SAtan, CostTable) {
  kchecks::check_cost_table(qor_zam_kernel_sAtan_ctab, 0x40D1999Au, 0x4154F5C3u, 0x4077AE14u);
}

TEST(SAtan, Anchors) {
  const std::vector<Anchor<float>> anchors = {
      {-1, 0.0f, 0.0f, 0, "zeros keep their sign"},
      {-1, -0.0f, -0.0f, 0, ""},
      {-1, INFINITY, kHalfPi, 0, "pi/2 at infinity in every kernel"},
      {-1, -INFINITY, -kHalfPi, 0, ""},
      {1, 1.0f, fbits(0x3F490FDBu), 0, "1 is the reference point of its interval: r = 0"},
      {1, -1.0f, fbits(0xBF490FDBu), 0, ""},
  };
  kchecks::check_anchors(slot, anchors, "");
  // Subnormals give themselves in the exact-path kernels, or zeros of their
  // sign when read as zero.
  for (float x : {1e-40f, -1e-40f}) {
    kchecks::check_anchors(slot, {{0, x, x, 0, ""}, {1, x, x, 0, ""}}, "", ZAM_DENORMALS_KEEP);
    kchecks::check_anchors(slot, {{-1, x, std::copysign(0.0f, x), 0, ""}}, "", ZAM_DENORMALS_FLUSH);
  }
}

TEST(SAtan, NaNs) {
  for (uint32_t pattern : {0x7FC00123u, 0xFF800456u}) {
    for (int s = 0; s < 3; ++s) EXPECT_TRUE(std::isnan(run_one(slot(s), fbits(pattern)))) << slot_name(s);
  }
}

// A NaN gives the element quieted (payload and sign kept) wherever it sits
// in the array.
TEST(SAtan, NanPayloadInEveryPosition) {
  for (int s = 0; s < 3; ++s)
    kchecks::check_nan_positions(slot(s), [](float x) { return kchecks::quieted(x); }, slot_name(s));
}

TEST(SAtan, OddBitForBit) { kchecks::check_symmetry(slot, 0x7F800000u, 65521, true); }

// The high-accuracy kernel's arithmetic written out in scalar float with its
// four intervals: k = 3 above the encoding 0x40128F5C, 2 above 0x3F3851EC,
// 1 above 0x3EE00000, else 0 (a bound itself belongs to the lower interval).
float high_accuracy_reference(float x) {
  const float y = std::fabs(x);
  const uint32_t w = bits(y);
  const int k = w > 0x40128F5Cu ? 3 : w > 0x3F3851ECu ? 2 : w > 0x3EE00000u ? 1 : 0;
  const float num[4] = {y, y - 0.53125f, y - 1.0f, -1.0f};
  const float den[4] = {1.0f, 0.53125f * y + 1.0f, 1.0f * y + 1.0f, y};
  const float hi[4] = {0.0f, fbits(0x3EF80000u), fbits(0x3F400000u), fbits(0x3FC80000u)};
  const float lo[4] = {0.0f, fbits(0x3B81BA17u), fbits(0x3D10FDAAu), fbits(0x3C07ED51u)};
  const float r = num[k] / den[k];
  const float z = r * r;
  const float c1 = fbits(0xBEAAAAA1u), c2 = fbits(0x3E4CC6DCu), c3 = fbits(0xBE11B5D2u), c4 = fbits(0x3DD6D79Au),
              c5 = fbits(0xBD6E4E11u);
  const float q = ((((c5 * z + c4) * z + c3) * z + c2) * z + c1) * z;
  const float v = (((q * r) + lo[k]) + r) + hi[k];
  return fbits(bits(v) | (bits(x) & 0x80000000u));
}

// Around each interval bound (64 encodings either side, both signs, the
// reference points, zero and infinity) the high-accuracy kernel gives the
// bits of the arithmetic above, in blocks and in the single-element tail.
TEST(SAtan, HighAccuracyIntervalBounds) {
  std::vector<float> args;
  for (uint32_t bound : {0x3EE00000u, 0x3F3851ECu, 0x40128F5Cu}) {
    for (uint32_t u = bound - 64; u <= bound + 64; ++u) {
      args.push_back(fbits(u));
      args.push_back(-fbits(u));
    }
  }
  for (float x : {0.0f, 0.53125f, 1.0f, -1.0f, 3.0f, 1e20f, INFINITY, -INFINITY, 1e-20f}) args.push_back(x);
  const std::vector<float> out = run(slot(1), args);
  for (size_t i = 0; i < args.size(); ++i) {
    EXPECT_EQ(bits(out[i]), bits(high_accuracy_reference(args[i]))) << std::hex << bits(args[i]);
    EXPECT_EQ(bits(run_one(slot(1), args[i])), bits(high_accuracy_reference(args[i]))) << std::hex << bits(args[i]);
  }
}

const std::vector<float> kPool = {0.3f,     -0.7f, 1.0f,   0.5f,   -2.0f,     1e30f, NAN,   -1.0f,  1e-30f,
                                  INFINITY, -0.5f, 0.75f,  1e-40f, -0.0f,     1.5f,  2.3f,  -0.25f, 0.6f,
                                  20.0f,    -0.9f, 0.2f,   0.05f,  -INFINITY, 0.44f, 0.73f, 3.0f,   -100.0f,
                                  0.125f,   7.0f,  -0.01f, 0.99f,  1.01f,     -5.0f};

// The low-accuracy kernel takes a group of eight holding an infinity, and
// the last n mod 8 elements, through its one-element routine: the same values.
TEST(SAtan, Frame) { kchecks::check_frame_slots(slot, kPool); }

TEST(SAtan, SpecialInEachLane) {
  for (int s = 0; s < 3; ++s)
    kchecks::check_special_in_each_lane(slot(s), {0.1f, -0.6f, 3.0f, -30.0f, 0.45f, 1.25f, -2.0f, 0.0f},
                                        {INFINITY, -INFINITY, NAN}, slot_name(s));
}

TEST(SAtan, RegistersKept) { kchecks::check_registers_kept_slots(slot, kPool); }

long double reference(long double x) { return atanl(x); }

// Under the mode's flush-to-zero, normal arguments just above 2^-126 keep
// normal results within the declared bounds (the enhanced-performance
// polynomial's constant term is a little under 1, so its product there
// would fall below the normal range), up to 2^-100 and past it.
TEST(SAtan, FlushModeKeepsTinyResultsAccurate) {
  flush_checks::check_tiny_results_in_flush_mode(
      slot, {0x1p-126f, -0x1.000002p-126f, 0x1.0001p-126f, -0x1.00021p-126f, 0x1.8p-120f, -0x1.fffffep-101f,
             0x1p-100f, -0x1.000002p-100f},
      mpfr_atan, kBound, 0.75f);
}

TEST(SAtan, AccuracyStridedSample) {
  kchecks::sweep_float_slots(qor_zam_kernel_sAtan_ttab, reference, mpfr_atan, kBound, "sAtan", 4099,
                             [](float x) { return !std::isnan(x); });
}

}  // namespace
