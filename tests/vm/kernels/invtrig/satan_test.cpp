// Float arc tangent kernels: values fixed exactly, NaNs, infinities in the
// low-accuracy groups, odd symmetry, the frame, the registers, and accuracy
// per slot over a strided sample of all floats.
#include <cfenv>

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

// Long calls: runs of ordinary arguments (every interval, both signs) with
// special and boundary arguments placed at chosen elements, with lengths on
// both sides of the 32 elements from which the low- and high-accuracy kernels
// take steps of sixteen with one step held: in the first step, in a held
// step, in the last step, in the block of eight and the single elements after
// the steps, and steps of the low-accuracy kernel with an infinity or a zero
// (which go to its one-element routine) beside clean ones. Every alignment,
// apart and in place (r = a), in the non-flushing mode with a caller register
// the kernels leave as it is. Zeros keep their sign, infinities give pi/2 with
// theirs, a NaN gives a NaN, every other result is within the slot's bound of
// MPFR's arc tangent (the high-accuracy kernel's with the bits of the
// arithmetic written out above), and no call raises invalid (there is no
// signalling NaN among the arguments).
TEST(SAtan, LongCallsKeepTheirArithmetic) {
  struct Place {
    int32_t at;
    float value;
  };
  struct Case {
    int32_t n;
    std::vector<Place> places;
    const char* what;
  };
  const float nan = fbits(0x7FC00000u);
  const float bound1 = fbits(0x3EE00000u), bound3 = fbits(0x40128F5Cu);
  const std::vector<Case> cases = {
      {160, {}, "ordinary throughout"},
      {160, {{0, nan}, {15, INFINITY}, {16, -0.0f}, {31, 1.0f}}, "the first two steps' ends"},
      {160,
       {{40, bound1}, {41, -0.53125f}, {47, -bound3}, {48, 1e-40f}},
       "interval edges and a subnormal in a held step"},
      {160, {{144, -INFINITY}, {159, nan}}, "the last step"},
      {56, {{47, 1e30f}, {48, -0.0f}, {55, INFINITY}}, "the last step and the block of eight after it"},
      {61, {{56, INFINITY}, {58, nan}, {60, -0.0f}}, "the single elements"},
      {33, {{32, -INFINITY}}, "just above the short calls"},
      {32, {{24, 0.0f}, {31, nan}}, "the first held length"},
      {31, {{0, INFINITY}, {30, -0.0f}}, "the longest short call"},
      {47, {{8, -INFINITY}, {40, 0.0f}}, "a step's second block with an infinity, then single elements"},
      {64, {{3, INFINITY}, {20, 0.0f}, {37, -INFINITY}, {60, -0.0f}}, "every step with a lane for the routine"},
      {96, {{32, INFINITY}, {47, 0.0f}, {80, -0.0f}}, "a held step between two routed ones"},
      {1003, {{500, nan}, {999, INFINITY}, {1002, -0.0f}}, "a long call"},
  };
  auto ordinary = [](int32_t i) {
    const float v = static_cast<float>((i * 37) % 199) / 40.0f - 2.49f;
    return (i % 13 == 5) ? v * 1e6f : v;
  };
  for (int s = 0; s < 3; ++s)
    for (const Case& c : cases)
      for (int32_t offset = 0; offset < 4; ++offset)
        for (bool in_place : {false, true}) {
          std::vector<float> storage(c.n + 4), out_storage(c.n + 4);
          float* a = storage.data() + offset;
          float* r = in_place ? a : out_storage.data() + offset;
          for (int32_t i = 0; i < c.n; ++i) a[i] = ordinary(i);
          for (const Place& p : c.places) a[p.at] = p.value;
          const std::vector<float> args(a, a + c.n);
          std::feclearexcept(FE_ALL_EXCEPT);
          slot(s)(c.n, a, r);
          const bool invalid = std::fetestexcept(FE_INVALID) != 0;
          EXPECT_FALSE(invalid) << slot_name(s) << " " << c.what << " n=" << c.n << " offset " << offset
                                << (in_place ? " in place" : "");
          int wrong = 0;
          for (int32_t i = 0; i < c.n; ++i) {
            const float x = args[i];
            bool good;
            if (std::isnan(x)) {
              good = std::isnan(r[i]);
            } else if (x == 0.0f || std::isinf(x)) {
              const uint32_t sign = bits(x) & 0x80000000u;
              good = bits(r[i]) == (x == 0.0f ? sign : (bits(kHalfPi) | sign));
            } else {
              good = qor_test::ulp_error_unary(r[i], x, mpfr_atan) <= kBound[s] &&
                     (s != 1 || bits(r[i]) == bits(high_accuracy_reference(x)));
            }
            if (!good && wrong++ < 5)
              ADD_FAILURE() << slot_name(s) << " " << c.what << " n=" << c.n << " offset " << offset
                            << (in_place ? " in place" : "") << " i=" << i << " x=" << std::hexfloat << x << " got "
                            << r[i];
          }
          EXPECT_EQ(wrong, 0) << slot_name(s) << " " << c.what << " n=" << c.n << " offset " << offset
                              << (in_place ? " in place" : "");
        }
  std::feclearexcept(FE_ALL_EXCEPT);
}

// Long calls under the mode's flush-to-zero, where a subnormal argument reads
// as zero: subnormals (and zeros, infinities and NaNs) placed in the held steps
// of sixteen, in every alignment, apart and in place. A subnormal gives the
// zero of its sign, every other result is as in the call without flushing,
// and no call raises invalid (the arguments hold no signalling NaN).
TEST(SAtan, LongCallsFlushSubnormals) {
  const float nan = fbits(0x7FC00000u);
  const std::vector<std::pair<int32_t, float>> places = {
      {5, 1e-40f}, {21, -0x1p-149f}, {40, -0x1.fffffcp-127f}, {41, 0.0f}, {70, INFINITY}, {90, nan}, {120, 1e-39f}};
  const int32_t n = 160;
  for (int s = 0; s < 3; ++s)
    for (int32_t offset = 0; offset < 4; ++offset)
      for (bool in_place : {false, true}) {
        std::vector<float> storage(n + 4), out_storage(n + 4);
        float* a = storage.data() + offset;
        float* r = in_place ? a : out_storage.data() + offset;
        for (int32_t i = 0; i < n; ++i) a[i] = static_cast<float>((i * 37) % 199) / 40.0f - 2.49f;
        for (const auto& [at, value] : places) a[at] = value;
        const std::vector<float> args(a, a + n);
        bool invalid;
        {
          Recording rec(ZAM_DENORMALS_FLUSH);
          _mm_setcsr(0x9FC0);  // already flushing: the call keeps the register, its flags stay
          slot(s)(n, a, r);
          invalid = (_mm_getcsr() & 0x1u) != 0;
          _mm_setcsr(0x1F80);
        }
        EXPECT_FALSE(invalid) << slot_name(s) << " offset " << offset << (in_place ? " in place" : "");
        int wrong = 0;
        for (int32_t i = 0; i < n; ++i) {
          const float x = args[i];
          bool good;
          if (std::isnan(x)) {
            good = std::isnan(r[i]);
          } else if (std::fpclassify(x) == FP_SUBNORMAL || x == 0.0f) {
            good = bits(r[i]) == (bits(x) & 0x80000000u);
          } else if (std::isinf(x)) {
            good = bits(r[i]) == (bits(kHalfPi) | (bits(x) & 0x80000000u));
          } else {
            good = qor_test::ulp_error_unary(r[i], x, mpfr_atan) <= kBound[s];
          }
          if (!good && wrong++ < 5)
            ADD_FAILURE() << slot_name(s) << " offset " << offset << (in_place ? " in place" : "") << " i=" << i
                          << " x=" << std::hexfloat << x << " got " << r[i];
        }
        EXPECT_EQ(wrong, 0) << slot_name(s) << " offset " << offset << (in_place ? " in place" : "");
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
