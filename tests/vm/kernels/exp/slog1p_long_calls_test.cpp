// Long calls of the float log(1 + x) kernels: runs of ordinary arguments
// broken at chosen places by -1 (reported as a singularity), arguments below
// -1 and -infinity (reported as domain errors), NaNs, +infinity, arguments
// beyond the high-accuracy vector formula's range, and small ones on both
// sides of the cut 2^-12 below which that formula keeps 1 + x whole (zeros
// and subnormal numbers among them), in every alignment of the arrays, in
// place and apart. The lengths lie on both sides of the block of sixteen
// elements the walks take at a time, and the breaks fall in the first, a
// middle and the last block of a run of clean blocks, in the block after
// such a run, in the vectors after the blocks and in the last partial
// vector. Every element is checked against a long double reference within
// the slot's declared bound (the special ones against their exact results),
// and the reports against the arguments at and below -1, in index order.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/declared_bounds.h"
#include "tests/vm/kernels/broken_runs.h"
#include "tests/vm/kernels/kernel_checks.h"

namespace {

using namespace vmtest;

Kernel<float> slot(int s) { return qor_zam_kernel_sLog1p_ttab[s]; }

// Ordinary arguments at least the cut in magnitude: positive ones from 2^-12
// to about 2^40 and negative ones in (-1, -2^-12], both signs mixed.
float ordinary(int32_t i) {
  const float m = 1.0f + static_cast<float>((i * 11) % 64) / 64.0f;
  if (i % 5 == 3) return -std::ldexp(m, -((i * 7) % 12) - 1);  // (-1, -2^-12]
  return std::ldexp(m, (i * 37) % 53 - 12);
}

using Case = BrokenRun<float>;

const float kNan = fbits(0x7FC00123u);
const float kNegativeNan = fbits(0xFFC00077u);
const float kInf = INFINITY;
const float kCut = 0x1p-12f;
const float kBelowCut = fbits(0x397FFFFFu);
const float kAboveMinusOne = fbits(0xBF7FFFFFu);  // -1 + 2^-24, still ordinary
const float kUpper = 3.32307e+35f;                // the vector formula's largest argument
const float kAboveUpper = fbits(0x7A800001u);
const float kSubnormal = -1e-40f;

const std::vector<Case> kCases = {
    {15, {{3, -1.0f}}, "the longest call of the shorter walk"},
    {16, {}, "one clean block"},
    {16, {{15, -2.0f}}, "one block, broken at its end"},
    {17, {{16, kNan}}, "one clean block, then a partial vector"},
    {32, {{0, -1.0f}}, "two blocks, the first broken at its start"},
    {33, {{20, kBelowCut}, {32, -kInf}}, "a clean block, a small argument in the next, a partial vector"},
    {48, {{24, kAboveUpper}}, "a break in the middle block of three"},
    {64, {{47, kInf}, {48, 0.0f}}, "two clean blocks, breaks at the edge of the third and fourth"},
    {80, {{64, -1.5f}, {79, kCut}}, "four clean blocks, then a broken fifth"},
    {84, {{80, -1.0f}, {83, kNegativeNan}}, "five clean blocks, then a broken vector"},
    {87, {{85, -0.0f}, {86, -3.0f}}, "five clean blocks, a clean vector, a broken partial vector"},
    {96, {{16, -1.0f}, {17, kSubnormal}, {63, kAboveMinusOne}, {95, kUpper}}, "breaks and edge values in several blocks"},
    {130, {{31, kBelowCut}, {32, kCut}, {33, -kCut}, {34, -kBelowCut}, {128, kNan}},
     "both sides of the cut within one block, then a broken partial vector"},
    {160, {{0, -1.0f}, {159, -1.0f}}, "the first and the last element"},
    {1000, {{47, -1.0f}, {479, kNan}, {480, -7.0f}, {960, kInf}, {991, kAboveUpper}, {999, -1.0f}}, "a long call"},
    {1000, {}, "a long clean call"},
};

void check_case(int s, const Case& c, int32_t offset, bool in_place) {
  Placement<float> p(c.n, offset, in_place);
  float* a = p.a;
  float* r = p.r;
  const std::vector<float> args = broken_run_arguments(c, ordinary);
  std::copy(args.begin(), args.end(), a);
  struct Want {
    int32_t index, status;
  };
  std::vector<Want> want;
  for (int32_t i = 0; i < c.n; ++i) {
    if (args[i] == -1.0f) want.push_back({i, ZAM_STATUS_SING});
    else if (args[i] < -1.0f) want.push_back({i, ZAM_STATUS_ERRDOM});
  }
  std::vector<Report> got;
  {
    Recording rec(ZAM_DENORMALS_KEEP);
    slot(s)(c.n, a, r);
    got = reports();
  }
  const double bound = vmtest::declared_slot_ulps("sLog1p")[s];
  const auto where = [&](int32_t i) {
    return std::string("sLog1p ") + slot_name(s) + ": " + c.what + ", n " + std::to_string(c.n) + ", offset " +
           std::to_string(offset) + (in_place ? " in place" : "") + ", i=" + std::to_string(i);
  };
  for (int32_t i = 0; i < c.n; ++i) {
    const float x = args[i];
    if (std::isnan(x)) {
      EXPECT_TRUE(std::isnan(r[i])) << where(i);
    } else if (x == -1.0f) {
      EXPECT_EQ(bits(r[i]), bits(-kInf)) << where(i);
    } else if (x < -1.0f) {
      EXPECT_TRUE(std::isnan(r[i])) << where(i) << " x=" << x;
    } else if (x == kInf) {
      EXPECT_EQ(bits(r[i]), bits(kInf)) << where(i);
    } else if (x == 0.0f) {
      EXPECT_EQ(bits(r[i]), bits(x)) << where(i);
    } else {
      EXPECT_LE(float_ulp_error(r[i], log1pl(static_cast<long double>(x))), bound) << where(i) << " x=" << x;
    }
  }
  ASSERT_EQ(got.size(), want.size()) << where(-1);
  for (size_t k = 0; k < want.size(); ++k) {
    EXPECT_EQ(got[k].index, want[k].index) << where(want[k].index);
    EXPECT_EQ(got[k].status, want[k].status) << where(want[k].index);
  }
}

TEST(FloatLog1pLongCalls, RunsBrokenBySpecials) {
  for (int s = 0; s < 3; ++s)
    for (const Case& c : kCases)
      for_each_placement([&](int32_t offset, bool in_place) { check_case(s, c, offset, in_place); });
}

}  // namespace
