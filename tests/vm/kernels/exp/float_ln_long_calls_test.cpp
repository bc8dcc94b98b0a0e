// Long calls of the float natural logarithm kernels: runs of ordinary
// arguments broken at chosen places by zeros (reported as singularities),
// negative numbers (reported as domain errors), NaNs, infinities and
// subnormal numbers (the patterns at both ends of the positive normal range
// among them), in every alignment of the arrays, in place and apart,
// with lengths on both sides of the 48 elements from which the
// high-accuracy kernel computes three blocks of 16 at a time, and breaks in
// each block of such a step, of the two-block step after the last one and
// of the vectors after the blocks. Every ordinary and subnormal element is
// checked against a long double reference within the slot's declared bound,
// the special ones against their exact results, and the reports against the
// zeros and negative arguments, in index order.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/declared_bounds.h"
#include "tests/vm/kernels/broken_runs.h"
#include "tests/vm/kernels/kernel_checks.h"

namespace {

using namespace vmtest;

Kernel<float> slot(int s) { return qor_zam_kernel_sLn_ttab[s]; }

// Ordinary arguments: positive normal floats spread over the whole range,
// both sides of the reduction's split near 2/3 and 4/3 included.
float ordinary(int32_t i) {
  const int32_t e = (i * 37) % 241 - 120;
  return std::ldexp(1.0f + static_cast<float>((i * 11) % 64) / 64.0f, e);
}

using Case = BrokenRun<float>;

const float kNan = fbits(0x7FC00123u);
const float kInf = INFINITY;
const float kSubnormal = 1e-40f;
// The patterns on both sides of each end of the positive normal range, where
// the kernels' lane tests change their answer.
const float kLargestSubnormal = fbits(0x007FFFFFu);
const float kSmallestSubnormal = fbits(0x00000001u);
// 2^-127: read as a normal pattern it would be 1.5 times that.
const float kUpperSubnormal = fbits(0x00400000u);
const float kSmallestNormal = fbits(0x00800000u);
const float kLargestFinite = fbits(0x7F7FFFFFu);
const float kNegativeTiny = fbits(0x80000001u);
const float kNegativeNanAllOnes = fbits(0xFFFFFFFFu);

const std::vector<Case> kCases = {
    {47, {{20, 0.0f}}, "the longest call of the shorter walk"},
    {48, {}, "one step of three blocks, clean"},
    {48, {{0, -1.0f}, {16, 0.0f}, {47, kNan}}, "a break in the first, second and third block of a step"},
    {49, {{48, -0.0f}}, "one step of three blocks, then a partial vector"},
    {64, {{40, -kInf}, {50, kSubnormal}}, "a step of three blocks, then one block"},
    {80, {{33, -2.0f}, {63, 0.0f}, {64, kInf}}, "a step of three blocks, then a step of two"},
    {96, {{15, kNan}, {47, -3.0f}, {48, 0.0f}, {95, kSubnormal}}, "two steps of three blocks"},
    {112, {{100, -1.0f}}, "two steps of three blocks, then one block"},
    {132, {{96, kNan}, {127, 0.0f}, {128, -5.0f}, {131, kSubnormal}}, "after the steps: two blocks, then vectors"},
    {160, {{0, 0.0f}, {159, -1.0f}}, "the first and the last element"},
    {1000, {{47, -1.0f}, {479, 0.0f}, {960, kNan}, {991, -2.0f}, {999, kSubnormal}}, "a long call"},
    {23,
     {{0, kLargestSubnormal}, {5, kSmallestNormal}, {9, kLargestFinite}, {14, kNegativeTiny}, {16, kSmallestSubnormal},
      {19, kNegativeNanAllOnes}, {20, kUpperSubnormal}, {22, kInf}},
     "the ends of the normal range in a block, a vector and a partial vector"},
    {126,
     {{3, kSmallestNormal}, {17, kLargestSubnormal}, {40, kLargestFinite}, {50, kNegativeNanAllOnes}, {70, kInf},
      {81, kLargestSubnormal}, {97, kNegativeTiny}, {113, kSmallestSubnormal}, {118, kUpperSubnormal},
      {125, kLargestSubnormal}},
     "the ends of the normal range in the steps, the block after them, a vector and a partial vector"},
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
    if (args[i] == 0.0f) want.push_back({i, ZAM_STATUS_SING});
    else if (args[i] < 0.0f) want.push_back({i, ZAM_STATUS_ERRDOM});
  }
  std::vector<Report> got;
  {
    Recording rec(ZAM_DENORMALS_KEEP);
    slot(s)(c.n, a, r);
    got = reports();
  }
  const double bound = vmtest::declared_slot_ulps("sLn")[s];
  const auto where = [&](int32_t i) {
    return std::string("sLn ") + slot_name(s) + ": " + c.what + ", n " + std::to_string(c.n) + ", offset " +
           std::to_string(offset) + (in_place ? " in place" : "") + ", i=" + std::to_string(i);
  };
  for (int32_t i = 0; i < c.n; ++i) {
    const float x = args[i];
    if (std::isnan(x)) {
      EXPECT_EQ(bits(r[i]), bits(x)) << where(i);
    } else if (x == 0.0f) {
      EXPECT_EQ(bits(r[i]), bits(-kInf)) << where(i);
    } else if (x < 0.0f) {
      EXPECT_EQ(bits(r[i]), 0xFFC00000u) << where(i) << " x=" << x;
    } else if (x == kInf) {
      EXPECT_EQ(bits(r[i]), bits(kInf)) << where(i);
    } else {
      EXPECT_LE(float_ulp_error(r[i], logl(static_cast<long double>(x))), bound) << where(i) << " x=" << x;
    }
  }
  ASSERT_EQ(got.size(), want.size()) << where(-1);
  for (size_t k = 0; k < want.size(); ++k) {
    EXPECT_EQ(got[k].index, want[k].index) << where(want[k].index);
    EXPECT_EQ(got[k].status, want[k].status) << where(want[k].index);
  }
}

TEST(FloatLnLongCalls, RunsBrokenBySpecials) {
  for (int s = 0; s < 3; ++s)
    for (const Case& c : kCases)
      for_each_placement([&](int32_t offset, bool in_place) { check_case(s, c, offset, in_place); });
}

}  // namespace
