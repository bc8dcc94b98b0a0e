// Float reciprocal, reciprocal square root, cube root, inverse cube root,
// two-thirds and three-halves power: the values the kernels are known to give
// (bit for bit where no estimate instruction is involved, bounds otherwise),
// statuses and names, the steps whose results follow their elements, the
// handling of subnormals and zeros under both denormal settings, and the
// cost tables. Accuracy over all floats is in float_sweep_test.cpp.
#include <cfloat>
#include <vector>

#include "tests/support/vm_kernel_support.h"

namespace {

using namespace vmtest;

constexpr float kInf = INFINITY;
constexpr uint32_t kDefaultNan = 0xFFC00000u;
constexpr unsigned kLA = 1, kHA = 2, kEP = 4, kAll = 7;

TEST(FloatRoots, CostTables) {
  struct {
    const float* table;
    float values[3];
  } const cases[] = {
      {qor_zam_kernel_sInv_ctab, {1.39f, 3.34f, 1.06f}},    {qor_zam_kernel_sInvSqrt_ctab, {1.85f, 3.4f, 1.15f}},
      {qor_zam_kernel_sCbrt_ctab, {6.92f, 9.51f, 4.98f}},   {qor_zam_kernel_sInvCbrt_ctab, {7.6f, 13.04f, 5.68f}},
      {qor_zam_kernel_sPow2o3_ctab, {7.2f, 9.9f, 4.91f}},   {qor_zam_kernel_sPow3o2_ctab, {5.23f, 8.65f, 2.8f}},
      {qor_zam_kernel_sPowx_ctab, {17.84f, 19.97f, 8.3f}}, {qor_zam_kernel_sPow_ctab, {17.84f, 19.97f, 8.3f}},
      {qor_zam_kernel_sHypot_ctab, {3.88f, 12.01f, 1.45f}}, {qor_zam_kernel_sSqrt_ctab, {2.11f, 3.37f, 1.15f}},
  };
  for (const auto& c : cases)
    for (int slot = 0; slot < 3; ++slot) EXPECT_EQ(c.table[slot], c.values[slot]) << slot;
}

// One value of one family in the slots of a mask: bit for bit, with the
// status and name of its report (0: no report).
struct Known {
  const ZamKernel_sSqrt* table;
  const char* name;
  unsigned slots;
  float x;
  uint32_t want;
  int32_t status;
};

void check_known(const Known& k, uint32_t denormals = ZAM_DENORMALS_KEEP) {
  for (int s = 0; s < 3; ++s) {
    if (((k.slots >> s) & 1u) == 0) continue;
    Recording rec(denormals);
    const float y = run_one(k.table[s], k.x);
    EXPECT_EQ(bits(y), k.want) << k.name << " " << slot_name(s) << " of " << k.x << " (0x" << std::hex << bits(k.x)
                               << ") gave 0x" << bits(y);
    ASSERT_EQ(reports().size(), k.status ? 1u : 0u) << k.name << " " << slot_name(s) << " " << k.x;
    if (k.status) {
      EXPECT_EQ(reports()[0].status, k.status);
      EXPECT_EQ(reports()[0].index, 0);
      EXPECT_EQ(reports()[0].name, k.name);
    }
  }
}

// ---- Reciprocal ------------------------------------------------------------------------------
const ZamKernel_sSqrt* const kInvT = qor_zam_kernel_sInv_ttab;

TEST(FloatRoots, InverseValues) {
  const Known cases[] = {
      {kInvT, "vsInv", kAll, 0.0f, 0x7F800000u, 2},
      {kInvT, "vsInv", kAll, -0.0f, 0xFF800000u, 2},
      {kInvT, "vsInv", kAll, 5e-39f, bits(1.0f / 5e-39f), 0},  // by division, about 2e38
      {kInvT, "vsInv", kAll, 1e-45f, 0x7F800000u, 0},           // below 2^-128: +inf, no report
      {kInvT, "vsInv", kAll, kInf, 0u, 0},
      {kInvT, "vsInv", kAll, -kInf, 0x80000000u, 0},
      {kInvT, "vsInv", kAll, fbits(0x7F800001u), 0x7FC00001u, 0},
      {kInvT, "vsInv", kAll, 0x1p126f, 0x00800000u, 0},  // 2^-126, a normal float
      {kInvT, "vsInv", kAll, FLT_MAX, bits(1.0f / FLT_MAX), 0},
      {kInvT, "vsInv", kHA, 3.0f, bits(1.0f / 3.0f), 0},
  };
  for (const Known& k : cases) check_known(k);
  // A subnormal that the mode reads as zero is a pole.
  check_known({kInvT, "vsInv", kAll, 1e-40f, 0x7F800000u, 2}, ZAM_DENORMALS_FLUSH);
}

// |x| = 2^126 is divided also inside a step of eight that is otherwise
// regular (the estimate instruction gives 0 there).
TEST(FloatRoots, InverseOfTwoTo126InACleanStep) {
  for (float x : {0x1p126f, -0x1p126f}) {
    for (int s = 0; s < 3; ++s) {
      std::vector<float> a(8, 3.0f);
      a[3] = x;
      Recording rec;
      const std::vector<float> r = run(kInvT[s], a);
      EXPECT_EQ(r[3], 1.0f / x) << slot_name(s);
      EXPECT_TRUE(reports().empty());
    }
  }
}

// The estimate kernels: the estimate (with one Newton step at low accuracy)
// within their bounds; the high-accuracy kernel is the correctly rounded
// quotient.
TEST(FloatRoots, InverseBounds) {
  std::mt19937_64 gen(3);
  const std::vector<float> a = log_uniform<float>(gen, -125, 125, 4000, true);
  const std::vector<float> la = run(kInvT[0], a), ha = run(kInvT[1], a), ep = run(kInvT[2], a);
  for (size_t i = 0; i < a.size(); ++i) {
    const double exact = 1.0 / static_cast<double>(a[i]);
    EXPECT_EQ(ha[i], 1.0f / a[i]);
    EXPECT_LE(std::fabs(ep[i] / exact - 1.0), 1.5 * 0x1p-12) << a[i];
    EXPECT_LE(std::fabs(la[i] / exact - 1.0), 0x1p-22) << a[i];
    EXPECT_EQ(ep[i], _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(a[i]))));
  }
}

// ---- Reciprocal square root ----------------------------------------------------------------------
const ZamKernel_sSqrt* const kInvSqrtT = qor_zam_kernel_sInvSqrt_ttab;

TEST(FloatRoots, InverseSqrtValues) {
  const Known cases[] = {
      {kInvSqrtT, "vsInvSqrt", kAll, 0.0f, 0x7F800000u, 2},
      {kInvSqrtT, "vsInvSqrt", kAll, -0.0f, 0xFF800000u, 2},
      {kInvSqrtT, "vsInvSqrt", kAll, -4.0f, kDefaultNan, 1},
      {kInvSqrtT, "vsInvSqrt", kAll, -kInf, kDefaultNan, 1},
      {kInvSqrtT, "vsInvSqrt", kAll, -1e-40f, kDefaultNan, 1},
      {kInvSqrtT, "vsInvSqrt", kAll, kInf, 0u, 0},
      {kInvSqrtT, "vsInvSqrt", kAll, fbits(0x7F800001u), 0x7FC00001u, 0},
      {kInvSqrtT, "vsInvSqrt", kHA, 0x1p-149f, bits(2.67137384e22f), 0},  // about 2^74.5
      {kInvSqrtT, "vsInvSqrt", kHA, 4.0f, 0x3F000000u, 0},
  };
  for (const Known& k : cases) check_known(k);
  // The enhanced kernel's subnormal lanes: the estimate of x*2^126, times 2^63.
  const float e = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(0x1p-23f))) * 0x1p63f;
  check_known({kInvSqrtT, "vsInvSqrt", kEP, 0x1p-149f, bits(e), 0});
  // Under denormals-are-zero a subnormal is a zero of its sign: a pole.
  check_known({kInvSqrtT, "vsInvSqrt", kAll, 1e-40f, 0x7F800000u, 2}, ZAM_DENORMALS_FLUSH);
  check_known({kInvSqrtT, "vsInvSqrt", kAll, -1e-40f, 0xFF800000u, 2}, ZAM_DENORMALS_FLUSH);
}

// The high-accuracy kernel's step with a zero in element 5 and a negative
// element in element 2: the zero is reported first; the step is computed in
// double, so its plain elements still get 1/sqrt to within half an ulp.
TEST(FloatRoots, InverseSqrtHighAccuracyStepReportsZerosFirst) {
  std::vector<float> a = {2.0f, 3.0f, -5.0f, 7.0f, 11.0f, 0.0f, 13.0f, 17.0f};
  Recording rec;
  const std::vector<float> r = run(kInvSqrtT[1], a);
  ASSERT_EQ(reports().size(), 2u);
  EXPECT_EQ(reports()[0].index, 5);
  EXPECT_EQ(reports()[0].status, ZAM_STATUS_SING);
  EXPECT_EQ(reports()[1].index, 2);
  EXPECT_EQ(reports()[1].status, ZAM_STATUS_ERRDOM);
  for (int i : {0, 1, 3, 4, 6, 7}) EXPECT_LE(qor_test::ulp_error_unary(r[i], a[i], mpfr_rec_sqrt), 0.5) << i;
}

// At and above 2^126 the cut estimate's square would be subnormal and flush
// under denormals-are-zero; such arguments take the double path in every
// mode, also within a step of eight.
TEST(FloatRoots, InverseSqrtHighAccuracyLargeArgumentsUnderFlush) {
  for (uint32_t denormals : {ZAM_DENORMALS_KEEP, ZAM_DENORMALS_FLUSH}) {
    for (float x : {1.5f * 0x1p126f, FLT_MAX, 0x1p126f}) {
      std::vector<float> a(8, x);
      Recording rec(denormals);
      const std::vector<float> step = run(kInvSqrtT[1], a);
      const float one = run_one(kInvSqrtT[1], x);
      EXPECT_LE(qor_test::ulp_error_unary(one, x, mpfr_rec_sqrt), 0.5) << x;
      EXPECT_EQ(bits(step[0]), bits(one)) << x;
      EXPECT_TRUE(reports().empty());
    }
  }
}

// ---- Cube root, inverse cube root, two-thirds power -----------------------------------------
const ZamKernel_sSqrt* const kCbrtT = qor_zam_kernel_sCbrt_ttab;
const ZamKernel_sSqrt* const kInvCbrtT = qor_zam_kernel_sInvCbrt_ttab;
const ZamKernel_sSqrt* const kPow2o3T = qor_zam_kernel_sPow2o3_ttab;

TEST(FloatRoots, CubeRootValues) {
  const Known cases[] = {
      {kCbrtT, "vsCbrt", kLA | kHA, 8.0f, bits(2.0f), 0},
      {kCbrtT, "vsCbrt", kLA | kHA, -8.0f, bits(-2.0f), 0},
      {kCbrtT, "vsCbrt", kLA | kHA, 27.0f, bits(3.0f), 0},
      {kCbrtT, "vsCbrt", kLA | kHA, 1000.0f, bits(10.0f), 0},
      {kCbrtT, "vsCbrt", kLA | kHA, 0.125f, bits(0.5f), 0},
      {kCbrtT, "vsCbrt", kEP, 1.0f, 0x3F8001A9u, 0},
      {kCbrtT, "vsCbrt", kEP, 8.0f, 0x400001A9u, 0},
      {kCbrtT, "vsCbrt", kEP, 3.0f, 0x3FB89F22u, 0},
      {kCbrtT, "vsCbrt", kLA, 3.0f, 0x3FB89BA2u, 0},
      {kCbrtT, "vsCbrt", kHA, 3.0f, 0x3FB89BA3u, 0},
      {kCbrtT, "vsCbrt", kEP, 2.0f, 0x3FA1472Fu, 0},
      {kCbrtT, "vsCbrt", kLA | kHA, 2.0f, 0x3FA14518u, 0},
      {kCbrtT, "vsCbrt", kEP, FLT_MAX, 0x54CB330Au, 0},
      {kCbrtT, "vsCbrt", kLA, FLT_MAX, 0x54CB2FF6u, 0},
      {kCbrtT, "vsCbrt", kHA, FLT_MAX, 0x54CB2FF5u, 0},
      {kCbrtT, "vsCbrt", kAll, fbits(0x00000001u), 0x26A14518u, 0},
      {kCbrtT, "vsCbrt", kAll, fbits(0x80000001u), 0xA6A14518u, 0},
      {kCbrtT, "vsCbrt", kAll, fbits(0x007FFFFFu), 0x2A800000u, 0},
      {kCbrtT, "vsCbrt", kAll, 0.0f, 0u, 0},
      {kCbrtT, "vsCbrt", kAll, -0.0f, 0x80000000u, 0},
      {kCbrtT, "vsCbrt", kAll, -kInf, 0xFF800000u, 0},
      {kCbrtT, "vsCbrt", kAll, fbits(0xFF800123u), 0xFFC00123u, 0},
  };
  for (const Known& k : cases) check_known(k);
  check_known({kCbrtT, "vsCbrt", kAll, 1e-40f, 0u, 0}, ZAM_DENORMALS_FLUSH);
  check_known({kCbrtT, "vsCbrt", kAll, -1e-40f, 0x80000000u, 0}, ZAM_DENORMALS_FLUSH);
}

TEST(FloatRoots, InverseCubeRootValues) {
  const Known cases[] = {
      {kInvCbrtT, "vsInvCbrt", kLA | kHA, 8.0f, bits(0.5f), 0},
      {kInvCbrtT, "vsInvCbrt", kLA | kHA, -8.0f, bits(-0.5f), 0},
      {kInvCbrtT, "vsInvCbrt", kLA | kHA, 0.125f, bits(2.0f), 0},
      {kInvCbrtT, "vsInvCbrt", kLA | kHA, 0.001f, bits(10.0f), 0},
      {kInvCbrtT, "vsInvCbrt", kLA | kHA, 27.0f, 0x3EAAAAABu, 0},
      {kInvCbrtT, "vsInvCbrt", kEP, 1.0f, 0x3F7FFE9Au, 0},
      {kInvCbrtT, "vsInvCbrt", kEP, 8.0f, 0x3EFFFE9Au, 0},
      {kInvCbrtT, "vsInvCbrt", kEP, 2.0f, 0x3F4B2ED9u, 0},
      {kInvCbrtT, "vsInvCbrt", kLA | kHA, 2.0f, 0x3F4B2FF5u, 0},
      {kInvCbrtT, "vsInvCbrt", kEP, 3.0f, 0x3F31807Du, 0},
      {kInvCbrtT, "vsInvCbrt", kLA | kHA, 3.0f, 0x3F318020u, 0},
      {kInvCbrtT, "vsInvCbrt", kLA | kHA, FLT_MAX, 0x2A214518u, 0},
      {kInvCbrtT, "vsInvCbrt", kEP, FLT_MAX, 0x2A214617u, 0},
      {kInvCbrtT, "vsInvCbrt", kLA | kHA, fbits(0x00000001u), 0x584B2FF5u, 0},
      {kInvCbrtT, "vsInvCbrt", kEP, fbits(0x00000001u), 0x584B2ED9u, 0},
      {kInvCbrtT, "vsInvCbrt", kLA, fbits(0x007FFFFFu), 0x54800000u, 0},
      {kInvCbrtT, "vsInvCbrt", kHA, fbits(0x007FFFFFu), 0x54800001u, 0},
      {kInvCbrtT, "vsInvCbrt", kEP, fbits(0x007FFFFFu), 0x548000CCu, 0},
      {kInvCbrtT, "vsInvCbrt", kAll, 0.0f, 0x7F800000u, 2},
      {kInvCbrtT, "vsInvCbrt", kAll, -0.0f, 0xFF800000u, 2},
      {kInvCbrtT, "vsInvCbrt", kAll, kInf, 0u, 0},
      {kInvCbrtT, "vsInvCbrt", kAll, -kInf, 0x80000000u, 0},
      {kInvCbrtT, "vsInvCbrt", kEP | kLA, fbits(0x7F800001u), 0x7F800001u, 0},  // signalling NaN unchanged
      {kInvCbrtT, "vsInvCbrt", kHA, fbits(0x7F800001u), 0x7FC00001u, 0},
  };
  for (const Known& k : cases) check_known(k);
}

// Under denormals-are-zero a subnormal counts as the zero of its sign: a
// pole, alone in the tail and inside a step of eight.
TEST(FloatRoots, InverseCubeRootOfSubnormalUnderFlush) {
  for (float x : {1e-40f, -1e-40f, fbits(0x00000001u)}) {
    const uint32_t want = std::signbit(x) ? 0xFF800000u : 0x7F800000u;
    check_known({kInvCbrtT, "vsInvCbrt", kAll, x, want, 2}, ZAM_DENORMALS_FLUSH);
    for (int s = 0; s < 3; ++s) {
      std::vector<float> a(9, 5.0f);
      a[6] = x;
      Recording rec(ZAM_DENORMALS_FLUSH);
      const std::vector<float> r = run(kInvCbrtT[s], a);
      EXPECT_EQ(bits(r[6]), want) << slot_name(s);
      ASSERT_EQ(reports().size(), 1u);
      EXPECT_EQ(reports()[0].index, 6);
      EXPECT_EQ(reports()[0].status, ZAM_STATUS_SING);
    }
  }
}

TEST(FloatRoots, TwoThirdsPowerValues) {
  const Known cases[] = {
      {kPow2o3T, "vsPow2o3", kLA | kHA, 8.0f, bits(4.0f), 0},
      {kPow2o3T, "vsPow2o3", kLA | kHA, -8.0f, bits(4.0f), 0},
      {kPow2o3T, "vsPow2o3", kLA | kHA, 1000.0f, bits(100.0f), 0},
      {kPow2o3T, "vsPow2o3", kLA | kHA, 0.125f, bits(0.25f), 0},
      {kPow2o3T, "vsPow2o3", kEP, 8.0f, 0x40800352u, 0},
      {kPow2o3T, "vsPow2o3", kEP, 1.0f, 0x3F800352u, 0},
      {kPow2o3T, "vsPow2o3", kHA, 27.0f, bits(9.0f), 0},
      {kPow2o3T, "vsPow2o3", kLA, 27.0f, 0x410FFFFFu, 0},
      {kPow2o3T, "vsPow2o3", kEP, 27.0f, 0x410FFE7Cu, 0},
      {kPow2o3T, "vsPow2o3", kLA | kHA, 3.0f, 0x40052018u, 0},
      {kPow2o3T, "vsPow2o3", kEP, 3.0f, 0x40052524u, 0},
      {kPow2o3T, "vsPow2o3", kLA | kHA, 0.001f, 0x3C23D70Bu, 0},
      {kPow2o3T, "vsPow2o3", kEP, 0.001f, 0x3C23D6ACu, 0},
      {kPow2o3T, "vsPow2o3", kLA | kHA, FLT_MAX, 0x6A214517u, 0},
      {kPow2o3T, "vsPow2o3", kEP, FLT_MAX, 0x6A2149FCu, 0},
      {kPow2o3T, "vsPow2o3", kEP | kLA, fbits(0x00000001u), 0x0DCB2FF6u, 0},
      {kPow2o3T, "vsPow2o3", kHA, fbits(0x00000001u), 0x0DCB2FF5u, 0},
      {kPow2o3T, "vsPow2o3", kEP | kLA, fbits(0x007FFFFFu), 0x15800000u, 0},
      {kPow2o3T, "vsPow2o3", kHA, fbits(0x007FFFFFu), 0x157FFFFFu, 0},
      {kPow2o3T, "vsPow2o3", kAll, -0.0f, 0u, 0},
      {kPow2o3T, "vsPow2o3", kAll, -kInf, 0x7F800000u, 0},
  };
  for (const Known& k : cases) check_known(k);
  check_known({kPow2o3T, "vsPow2o3", kAll, -1e-40f, 0u, 0}, ZAM_DENORMALS_FLUSH);
}

// The low-accuracy cube root and two-thirds power recompute a block of
// sixteen holding a special element by the general path: its normal
// elements get the high-accuracy value there, and the fast value elsewhere.
TEST(FloatRoots, LowAccuracyBlocksWithASpecialElement) {
  struct {
    const ZamKernel_sSqrt* table;
    uint32_t fast, general;  // the values for 3.0
  } const cases[] = {{kCbrtT, 0x3FB89BA2u, 0x3FB89BA3u}, {kPow2o3T, 0x40052018u, 0u}};
  for (const auto& c : cases) {
    std::vector<float> a(16, 3.0f);
    const uint32_t clean = bits(run(c.table[0], a)[5]);
    a[9] = NAN;
    const std::vector<float> r = run(c.table[0], a);
    EXPECT_EQ(clean, c.fast);
    EXPECT_TRUE(std::isnan(r[9]));
    if (c.table == kCbrtT) {
      EXPECT_EQ(bits(r[5]), c.general);
    } else {
      const float root = run_one(kCbrtT[1], 3.0f);
      EXPECT_EQ(bits(r[5]), bits(root * root));  // the high-accuracy cube root, squared
    }
    // In the tail, beside a special element, it keeps the fast value.
    std::vector<float> tail(18, 3.0f);
    tail[17] = NAN;
    EXPECT_EQ(bits(run(c.table[0], tail)[16]), c.fast);
  }
}

// Which elements send a block of sixteen to the general path: the edges of
// the normal range of both signs, zeros, subnormals, infinities and NaNs, at
// the first, a middle and the last position. A neighbour 3.0 shows the route
// (fast or general value).
TEST(FloatRoots, LowAccuracyBlockRouteAtTheEdgesOfTheNormalRange) {
  struct {
    uint32_t x;
    bool special;
  } const probes[] = {
      {0x00800000u, false}, {0x80800000u, false}, {0x7F7FFFFFu, false}, {0xFF7FFFFFu, false},
      {0x3F800000u, false}, {0x00000000u, true},  {0x80000000u, true},  {0x00000001u, true},
      {0x007FFFFFu, true},  {0x807FFFFFu, true},  {0x7F800000u, true},  {0xFF800000u, true},
      {0x7F800001u, true},  {0x7FC00000u, true},  {0xFFFFFFFFu, true},  {0xFFC00000u, true},
  };
  const float root = run_one(kCbrtT[1], 3.0f);
  struct {
    const ZamKernel_sSqrt* table;
    uint32_t fast, general;  // the values for 3.0
  } const kernels[] = {{kCbrtT, 0x3FB89BA2u, 0x3FB89BA3u}, {kPow2o3T, 0x40052018u, bits(root * root)}};
  for (const auto& k : kernels) {
    for (const auto& p : probes) {
      for (int at : {0, 6, 15}) {
        std::vector<float> a(16, 3.0f);
        a[at] = fbits(p.x);
        const std::vector<float> r = run(k.table[0], a);
        const int neighbour = at == 6 ? 7 : 6;
        EXPECT_EQ(bits(r[neighbour]), p.special ? k.general : k.fast)
            << "0x" << std::hex << p.x << " at " << std::dec << at;
      }
    }
  }
}

// ---- Three-halves power ---------------------------------------------------------------------
const ZamKernel_sSqrt* const kPow3o2T = qor_zam_kernel_sPow3o2_ttab;

TEST(FloatRoots, ThreeHalvesPowerValues) {
  const Known cases[] = {
      {kPow3o2T, "vsPow3o2", kAll, 0.0f, 0u, 0},
      {kPow3o2T, "vsPow3o2", kAll, kInf, 0x7F800000u, 0},
      {kPow3o2T, "vsPow3o2", kAll, fbits(0x7F800001u), 0x7FC00001u, 0},
      {kPow3o2T, "vsPow3o2", kAll, -1.0f, kDefaultNan, 1},
      {kPow3o2T, "vsPow3o2", kAll, -0.5f, kDefaultNan, 1},
      {kPow3o2T, "vsPow3o2", kAll, -kInf, kDefaultNan, 1},
      {kPow3o2T, "vsPow3o2", kAll, -1e-40f, kDefaultNan, 1},
      {kPow3o2T, "vsPow3o2", kAll, FLT_MAX, 0x7F800000u, 0},
      {kPow3o2T, "vsPow3o2", kAll, 1e30f, 0x7F800000u, 0},
      {kPow3o2T, "vsPow3o2", kAll, 0x1p-126f, 0u, 0},
      {kPow3o2T, "vsPow3o2", kAll, 1e-40f, 0u, 0},
      {kPow3o2T, "vsPow3o2", kEP, -0.0f, 0x80000000u, 0},
      {kPow3o2T, "vsPow3o2", kLA | kHA, -0.0f, 0u, 0},
      {kPow3o2T, "vsPow3o2", kHA, 4.0f, bits(8.0f), 0},
  };
  for (const Known& k : cases) check_known(k);
  // Subnormals read as zero: +0 for either sign in high and low accuracy, the
  // zero of the argument's sign in enhanced performance; no report.
  check_known({kPow3o2T, "vsPow3o2", kAll, 1e-40f, 0u, 0}, ZAM_DENORMALS_FLUSH);
  check_known({kPow3o2T, "vsPow3o2", kLA | kHA, -1e-40f, 0u, 0}, ZAM_DENORMALS_FLUSH);
  check_known({kPow3o2T, "vsPow3o2", kEP, -1e-40f, 0x80000000u, 0}, ZAM_DENORMALS_FLUSH);
}

// -0 gives the same sign in a clean group and in the tail: +0 in high and
// low accuracy, -0 in enhanced performance; under denormals-are-zero the
// same for a negative subnormal.
TEST(FloatRoots, ThreeHalvesPowerOfMinusZeroInGroupAndTail) {
  for (uint32_t denormals : {ZAM_DENORMALS_KEEP, ZAM_DENORMALS_FLUSH}) {
    for (float zero : {-0.0f, -1e-40f}) {
      if (zero != 0.0f && denormals == ZAM_DENORMALS_KEEP) continue;
      for (int s = 0; s < 3; ++s) {
        const uint32_t want = s == 2 ? 0x80000000u : 0u;
        std::vector<float> a(17, 2.0f);
        a[4] = zero;
        a[16] = zero;
        Recording rec(denormals);
        const std::vector<float> r = run(kPow3o2T[s], a);
        EXPECT_EQ(bits(r[4]), want) << slot_name(s) << " in a group";
        EXPECT_EQ(bits(r[16]), want) << slot_name(s) << " in the tail";
        EXPECT_TRUE(reports().empty());
      }
    }
  }
}

}  // namespace
