// Float log-gamma kernel: anchors with statuses, the zero neighbourhoods,
// the subnormals under flush, the caller's x87 control word, reporting,
// lengths and alignments. Accuracy: the float sweep.
#include "tests/vm/kernels/special/special_support.h"

namespace {

using namespace spectest;

Kernel<float> slot(int s) { return qor_zam_kernel_sLGamma_ttab[s]; }

TEST(SLGamma, OneKernelInEverySlot) {
  expect_one_kernel(slot, qor_zam_kernel_sLGamma_ctab, 144.28f);
}

TEST(SLGamma, Anchors) {
  check_anchors<float>(slot,
                       {
                           {kAllSlots, 1.0, 0.0, 0, 0, ""},
                           {kAllSlots, 2.0, 0.0, 0, 0, ""},
                           {kAllSlots, 0.0, INFINITY, ZAM_STATUS_SING, 0, ""},
                           {kAllSlots, -0.0, INFINITY, ZAM_STATUS_SING, 0, ""},
                           {kAllSlots, -1.0, INFINITY, ZAM_STATUS_SING, 0, ""},
                           {kAllSlots, -2.0, INFINITY, ZAM_STATUS_SING, 0, ""},
                           {kAllSlots, -1e10, INFINITY, ZAM_STATUS_SING, 0, ""},
                           {kAllSlots, 4.085003425410169e36, INFINITY, ZAM_STATUS_OVERFLOW, 0, ""},
                           {kAllSlots, INFINITY, INFINITY, 0, 0, ""},
                           {kAllSlots, -INFINITY, INFINITY, 0, 0, ""},
                           {kAllSlots, NAN, NAN, 0, 0, ""},
                           {kAllSlots, -0.5, 1.2655121234846454, 0, 0, "ln(2 sqrt(pi))"},
                       },
                       "vsLGamma");
  Recording rec;
  const float below = run_one(slot(1), next_down(4.085003425410169e36f));
  EXPECT_TRUE(std::isfinite(below));
  EXPECT_GT(below, 3.4e38f);
  EXPECT_TRUE(reports().empty());
}

// Against MPFR: the floats nearest the four zeros between -4 and -2 (the
// cubics) and just outside their neighbourhoods (the recurrence), both sides
// of 8192, and the octaves' ends.
TEST(SLGamma, ZerosAndSwitches) {
  std::vector<float> x;
  for (float z :
       {-2.7476826467274127f, -3.955294284858598f, -2.4570247382208006f, -3.14358088834998f})
    around(x, z, 3);
  for (float v :
       {-2.7476926f, -2.7476726f, 8192.0f, 4.0f, 8.0f, 1024.0f, -9.0f, -8192.0f, 1.25f, 1.75f})
    around(x, v, 2);
  for (float v : x) {
    Recording rec;
    const float y = run_one(slot(1), v);
    EXPECT_LE(qor_test::ulp_error_unary(y, v, mpfr_lgamma_abs, 200), 2.0) << v << " y=" << y;
  }
}

// The decided rule: under denormals-are-zero a subnormal of either sign is a
// zero (+inf, status 2); otherwise it is exact.
TEST(SLGamma, SubnormalsUnderFlush) {
  for (float v : {1e-40f, -1e-40f}) {
    {
      Recording rec(ZAM_DENORMALS_FLUSH);
      EXPECT_EQ(run_one(slot(1), v), INFINITY);
      ASSERT_EQ(reports().size(), 1u);
      EXPECT_EQ(reports()[0].status, ZAM_STATUS_SING);
    }
    Recording rec(ZAM_DENORMALS_KEEP);
    const float y = run_one(slot(1), v);
    EXPECT_LE(qor_test::ulp_error_unary(y, v, mpfr_lgamma_abs, 200), 1.0) << v;
    EXPECT_TRUE(reports().empty());
  }
}

// The caller's x87 control word is neither read nor changed; at 53-bit
// precision the results stay within an ulp of those at 64 bits.
TEST(SLGamma, X87ControlWord) {
  std::vector<float> x;
  for (int i = 0; i < 64; ++i) x.push_back(0.37f * static_cast<float>(i) - 11.03f);
  check_x87_words(slot(1), x, {uint16_t(0x027F), uint16_t(0x0A7F)}, [](uint16_t, float out, float wide, float v) {
    EXPECT_LE(ulps_apart(out, wide), 1.0) << v;
  });
}

TEST(SLGamma, ReportsLengthsAndAlignments) {
  std::vector<float> pool;
  for (int i = 0; i < 13; ++i) pool.push_back(1.3f * static_cast<float>(i) - 7.1f);
  pool[1] = -3.0f;
  pool[5] = 0.0f;
  pool[9] = 1e37f;
  for (int s = 0; s < 3; ++s) check_offsets(slot(s), pool, {1, 5, 9}, slot_name(s));
  Recording rec;
  replace_results() = true;
  replacement() = 42.0;
  std::vector<float> v = {-4.0f};
  slot(1)(1, v.data(), v.data());
  EXPECT_EQ(v[0], 42.0f);
}

}  // namespace
