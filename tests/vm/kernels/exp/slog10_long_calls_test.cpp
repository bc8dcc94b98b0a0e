// Long calls of the float base-10 logarithm, high accuracy: runs of
// ordinary arguments broken at chosen places by zeros (reported as
// singularities), negative numbers (reported as domain errors), NaNs,
// infinities and subnormal numbers (the patterns at both ends of the
// positive normal range among them), in every alignment of the arrays, in
// place and apart. The lengths lie on both sides of the 32 elements from
// which the kernel runs its clean blocks of sixteen through one loop, and
// the breaks fall in the first block, in the block after it and in the one
// after that, in several blocks in a row, in every block, and in the
// vectors after the blocks. Every ordinary and subnormal element is checked
// against a long double reference within the slot's declared bound and bit
// for bit against a call on that element alone; the special ones against
// their exact results; the reports against the zeros and negative
// arguments, in index order.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/declared_bounds.h"
#include "tests/vm/kernels/broken_runs.h"
#include "tests/vm/kernels/kernel_checks.h"

namespace {

using namespace vmtest;

constexpr int kHigh = 1;
Kernel<float> high() { return qor_zam_kernel_sLog10_ttab[kHigh]; }

// Ordinary arguments: positive normal floats over the whole exponent
// range, with significands on a grid of 1/64 and slightly off it, so that
// the table rows from R = 111 to 222 are all reached.
float ordinary(int32_t i) {
  const int32_t e = (i * 37) % 251 - 125;
  const float m = 1.0f + static_cast<float>((i * 11) % 64) / 64.0f + static_cast<float>(i % 7) * 0x1p-20f;
  return std::ldexp(m, e);
}

using Case = BrokenRun<float>;

const float kNan = fbits(0x7FC00123u);
const float kSignallingNan = fbits(0xFF800321u);
const float kInf = INFINITY;
const float kSubnormal = 1e-40f;
const float kLargestSubnormal = fbits(0x007FFFFFu);
const float kSmallestSubnormal = fbits(0x00000001u);
const float kSmallestNormal = fbits(0x00800000u);
const float kLargestFinite = fbits(0x7F7FFFFFu);
const float kNegativeTiny = fbits(0x80000001u);
const float kNegativeNanAllOnes = fbits(0xFFFFFFFFu);

// Every block of sixteen of an n-element call broken once, at a place
// that moves through the block.
Case every_block(int32_t n) {
  Case c{n, {}, "a break in every block"};
  const float values[] = {0.0f, -1.0f, kNan, kSubnormal, kInf, -kInf};
  for (int32_t b = 0; 16 * b < n; ++b) {
    const int32_t at = 16 * b + (b * 5) % 16;
    if (at < n) c.breaks.push_back({at, values[b % 6]});
  }
  return c;
}

const std::vector<Case> kCases = {
    {31, {{17, 0.0f}}, "the longest call of the shorter walk"},
    {32, {}, "two clean blocks, the shortest long call"},
    {33, {{32, -1.0f}}, "two clean blocks, then one element"},
    {32, {{0, 0.0f}}, "a break in the first of two blocks"},
    {32, {{31, kNan}}, "a break in the second of two blocks"},
    {48, {{40, -2.0f}}, "a break in the third block"},
    {64, {{16, kSubnormal}, {47, -0.0f}}, "breaks in the second and third blocks"},
    {64, {{63, kInf}}, "a break in the last block"},
    {80, {{20, -kInf}, {79, kSignallingNan}}, "breaks in the second and the last block"},
    {96, {{0, 0.0f}, {32, -3.0f}, {64, kNan}}, "breaks in every other block"},
    {101, {{97, 0.0f}, {100, -1.0f}}, "a clean run, then breaks in the vectors after the blocks"},
    {132, {{96, kNan}, {127, 0.0f}, {128, -5.0f}, {131, kSubnormal}}, "breaks in the last blocks, then vectors"},
    {160, {{0, 0.0f}, {159, -1.0f}}, "the first and the last element"},
    {1000, {{47, -1.0f}, {479, 0.0f}, {480, kNan}, {960, kNan}, {991, -2.0f}, {999, kSubnormal}}, "a long call"},
    {1000, {}, "a long clean call"},
    {1011, {{1008, 0.0f}}, "a long call with a break in its last vector"},
    every_block(163),
    {126,
     {{3, kSmallestNormal}, {17, kLargestSubnormal}, {40, kLargestFinite}, {50, kNegativeNanAllOnes}, {70, kInf},
      {81, kLargestSubnormal}, {97, kNegativeTiny}, {113, kSmallestSubnormal}, {125, kLargestSubnormal}},
     "the ends of the normal range in the blocks and the vectors after them"},
    {64, {{5, kSmallestNormal}, {20, kLargestFinite}, {40, kSmallestNormal}, {63, kLargestFinite}},
     "the ends of the normal range alone: clean blocks"},
};

void check_case(const Case& c, int32_t offset, bool in_place) {
  Placement<float> p(c.n, offset, in_place);
  const std::vector<float> args = broken_run_arguments(c, ordinary);
  std::copy(args.begin(), args.end(), p.a);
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
    high()(c.n, p.a, p.r);
    got = reports();
  }
  const double bound = vmtest::declared_slot_ulps("sLog10")[kHigh];
  const auto where = [&](int32_t i) {
    return std::string("sLog10 HA: ") + c.what + ", n " + std::to_string(c.n) + ", offset " +
           std::to_string(offset) + (in_place ? " in place" : "") + ", i=" + std::to_string(i);
  };
  for (int32_t i = 0; i < c.n; ++i) {
    const float x = args[i];
    if (std::isnan(x)) {
      EXPECT_EQ(bits(p.r[i]), bits(x) | 0x00400000u) << where(i);
    } else if (x == 0.0f) {
      EXPECT_EQ(bits(p.r[i]), bits(-kInf)) << where(i);
    } else if (x < 0.0f) {
      EXPECT_TRUE(std::isnan(p.r[i])) << where(i) << " x=" << x;
    } else if (x == kInf) {
      EXPECT_EQ(bits(p.r[i]), bits(kInf)) << where(i);
    } else {
      EXPECT_LE(float_ulp_error(p.r[i], log10l(static_cast<long double>(x))), bound) << where(i) << " x=" << x;
      float alone;
      {
        Recording rec(ZAM_DENORMALS_KEEP);
        alone = run_one(high(), x);
      }
      EXPECT_EQ(bits(p.r[i]), bits(alone)) << where(i) << " x=" << x;
    }
  }
  ASSERT_EQ(got.size(), want.size()) << where(-1);
  for (size_t k = 0; k < want.size(); ++k) {
    EXPECT_EQ(got[k].index, want[k].index) << where(want[k].index);
    EXPECT_EQ(got[k].status, want[k].status) << where(want[k].index);
  }
}

TEST(SLog10LongCalls, RunsBrokenBySpecials) {
  for (const Case& c : kCases)
    for_each_placement([&](int32_t offset, bool in_place) { check_case(c, offset, in_place); });
}

// Long clean calls of every length from 32 to 200: each element bit for
// bit as alone and within the bound of the long double reference, so that
// every count of blocks the loop runs and every length of what follows
// them is seen.
TEST(SLog10LongCalls, CleanLengths) {
  const double bound = vmtest::declared_slot_ulps("sLog10")[kHigh];
  for (int32_t n = 32; n <= 200; ++n) {
    std::vector<float> a(n), r(n);
    for (int32_t i = 0; i < n; ++i) a[i] = ordinary(3 * i + n);
    Recording rec(ZAM_DENORMALS_KEEP);
    high()(n, a.data(), r.data());
    for (int32_t i = 0; i < n; ++i) {
      ASSERT_LE(float_ulp_error(r[i], log10l(static_cast<long double>(a[i]))), bound) << "n " << n << " i " << i;
      ASSERT_EQ(bits(r[i]), bits(run_one(high(), a[i]))) << "n " << n << " i " << i;
    }
    EXPECT_TRUE(reports().empty()) << "n " << n;
  }
}

}  // namespace
