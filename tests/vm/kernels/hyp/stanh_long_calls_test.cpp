// Long calls of the float hyperbolic tangent kernels: runs of ordinary
// arguments broken at chosen places by an infinity, a NaN or a magnitude
// from 10 on (whose result is +-1 exactly), in every alignment of the
// arrays, in place and apart, keeping and flushing denormals, with lengths
// on both sides of the 32 elements from which the kernels hold steps (of
// twelve at high accuracy, of eight at low accuracy and enhanced
// performance), and breaks in a held step, in the step after one and in the
// elements after the last step. Every ordinary element is checked against a
// long double reference within the slot's declared bound, the special ones
// against their exact results; and a call raises inexact exactly when it
// holds a finite magnitude from 10 on, wherever it stands.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/declared_bounds.h"
#include "tests/vm/kernels/broken_runs.h"
#include "tests/vm/kernels/kernel_checks.h"

namespace {

using namespace vmtest;

// Ordinary arguments over (-6, 6), across many of the intervals, none of
// them special.
float ordinary(int32_t i) { return static_cast<float>((i * 53) % 241) / 20.0f - 6.01f; }

using Case = BrokenRun<float>;

const float kNan = fbits(0x7FC00000u);
const float kSignallingNan = fbits(0xFFA5A5A5u);

const std::vector<Case> kCases = {
    {160, {}, "clean throughout"},
    {160, {{20, INFINITY}}, "an infinity in the second step"},
    {160, {{16, kNan}}, "a NaN at the start of the second step"},
    {160, {{15, 12.0f}}, "from 10 on at the end of the first step"},
    {160, {{33, -INFINITY}}, "the step after a held one"},
    {160, {{47, -INFINITY}, {48, 10.0f}}, "breaks in consecutive steps"},
    {160, {{64, kSignallingNan}, {100, -10.0f}}, "a signalling NaN, then a step held between breaks"},
    {160, {{0, kNan}, {159, -12.0f}}, "the first and the last element"},
    {150, {{145, INFINITY}}, "in the elements after the last step"},
    {150, {{143, 3e38f}, {144, kNan}}, "the last step's end and the first element after it"},
    {64, {{63, kNan}}, "a NaN in the last step"},
    {48, {{17, -INFINITY}, {40, 3e38f}}, "three steps, two broken"},
    {33, {}, "just above the short calls"},
    {32, {{3, 11.0f}}, "the first held length"},
    {31, {{30, INFINITY}}, "the longest short call"},
    // The steps of eight.
    {40, {{7, INFINITY}}, "the end of the first step of eight"},
    {40, {{8, kNan}}, "the start of the second step of eight"},
    {40, {{23, -11.0f}, {24, 10.0f}}, "the end of the third step of eight and the start of the fourth"},
    {41, {{9, kSignallingNan}, {33, -INFINITY}, {40, 12.0f}}, "two steps of eight held between breaks, the last after the steps"},
    {47, {{39, 3e38f}, {40, kNan}}, "the last step of eight and the first element after it"},
    {56, {{16, -INFINITY}, {24, INFINITY}, {32, kNan}}, "every other step of eight from the third"},
    // The steps of twelve.
    {60, {{11, INFINITY}}, "the end of the first step of twelve"},
    {60, {{12, kNan}}, "the start of the second step of twelve"},
    {60, {{28, kNan}}, "the second vector of the third step of twelve"},
    {60, {{44, 12.0f}}, "the third vector of the fourth step of twelve"},
    {60, {{35, -11.0f}, {36, 10.0f}}, "the end of the third step of twelve and the start of the fourth"},
    {62, {{13, kSignallingNan}, {47, -INFINITY}, {61, 12.0f}}, "steps of twelve held between breaks, the last after the steps"},
    {71, {{59, 3e38f}, {60, kNan}}, "the last step of twelve and the first element after it"},
    {84, {{24, -INFINITY}, {48, INFINITY}, {72, kNan}}, "every other step of twelve from the third"},
};

void check_case(int s, const Case& c, int32_t offset, bool in_place, uint32_t denormals) {
  Placement<float> p(c.n, offset, in_place);
  float* a = p.a;
  float* r = p.r;
  const std::vector<float> args = broken_run_arguments(c, ordinary);
  std::copy(args.begin(), args.end(), a);
  {
    Recording rec(denormals);
    qor_zam_kernel_sTanh_ttab[s](c.n, a, r);
    EXPECT_TRUE(reports().empty()) << "sTanh " << slot_name(s) << ": " << c.what;
  }
  const double bound = vmtest::declared_slot_ulps("sTanh")[s];
  const auto where = [&](int32_t i) {
    return std::string("sTanh ") + slot_name(s) + ": " + c.what + ", offset " + std::to_string(offset) +
           (in_place ? " in place" : "") + (denormals == ZAM_DENORMALS_FLUSH ? " flushing" : "") +
           ", i=" + std::to_string(i);
  };
  for (int32_t i = 0; i < c.n; ++i) {
    const float x = args[i];
    if (std::isnan(x)) {
      EXPECT_EQ(bits(r[i]), bits(x) | 0x00400000u) << where(i);
    } else if (std::fabs(x) >= 10.0f) {
      EXPECT_EQ(bits(r[i]), bits(std::copysign(1.0f, x))) << where(i);
    } else {
      EXPECT_LE(float_ulp_error(r[i], tanhl(static_cast<long double>(x))), bound) << where(i) << " x=" << x;
    }
  }
}

TEST(STanhLongCalls, RunsBrokenBySpecials) {
  for (uint32_t denormals : {ZAM_DENORMALS_KEEP, ZAM_DENORMALS_FLUSH})
    for (int s = 0; s < 3; ++s)
      for (const Case& c : kCases)
        for_each_placement([&](int32_t offset, bool in_place) { check_case(s, c, offset, in_place, denormals); });
}

// tanh of a zero is exact, and of a finite magnitude from 10 on rounds to
// +-1 (the kernels give it by exact steps, so the flag is the kernel's own):
// a call of zeros raises inexact exactly when it holds such an element,
// wherever it stands, in a held step, in a step that leaves the held ones or
// after the last step. Infinities and quiet NaNs leave every flag unraised.
TEST(STanhLongCalls, InexactExactlyForSaturatedElements) {
  constexpr unsigned kInexact = 0x20u;
  struct FlagCase {
    float x;
    unsigned flags;
  };
  const FlagCase cases[] = {{0.0f, 0},       {-0.0f, 0},     {10.0f, kInexact}, {-10.25f, kInexact},
                            {3e38f, kInexact}, {INFINITY, 0}, {-INFINITY, 0},    {kNan, 0}};
  for (int s = 0; s < 3; ++s)
    for (int32_t n : {1, 7, 8, 16, 31, 32, 33, 40, 47, 48, 64, 100})
      for (int32_t place : {0, 3, 7, 8, 15, 16, 23, 24, 31, 32, 39, 40, 47, 63, 99})
        if (place < n)
          for (const FlagCase& c : cases) {
            std::vector<float> a(n, 0.0f), r;
            a[place] = c.x;
            const unsigned flags = flags_of(qor_zam_kernel_sTanh_ttab[s], a, r);
            EXPECT_EQ(flags, c.flags) << "sTanh " << slot_name(s) << " n=" << n << " x=" << c.x << " at " << place;
            for (int32_t i = 0; i < n; ++i) {
              const float want = i != place ? a[i] : std::isnan(c.x) ? c.x : std::copysign(c.x == 0.0f ? 0.0f : 1.0f, c.x);
              EXPECT_EQ(bits(r[i]), bits(want)) << "sTanh " << slot_name(s) << " n=" << n << " x=" << c.x << " at "
                                                << place << " element " << i;
            }
          }
}

// Every interval of the low-accuracy and enhanced-performance tables (16 a
// binade from 1/32, four quarters of [8, 10), and below 1/32) in one long
// clean call: the first, a middle and the last encoding of each, both signs,
// spread by a fixed stride so that neighbouring lanes take records far
// apart, and the smallest magnitudes (zeros, the least normal, 1e-30). Each
// result is checked against a long double reference within the slot's
// declared bound: an element given the record of another lane or of a
// neighbouring interval misses it in the middle of its interval.
TEST(STanhLongCalls, EveryIntervalInHeldSteps) {
  std::vector<float> points = {0.0f, -0.0f, 0x1p-126f, -0x1p-126f, 1e-30f, -1e-30f};
  constexpr uint32_t kStart = 0x3CF80000u;  // 1/32
  for (uint32_t k = 0; k < 133; ++k) {
    const uint32_t lo = kStart + (k << 19), hi = lo + (1u << 19) - 1;
    for (uint32_t w : {k == 0 ? kStart - 1 : lo, lo + (1u << 18) + 0x1235u, hi}) {
      points.push_back(fbits(w));
      points.push_back(fbits(w | 0x80000000u));
    }
  }
  ASSERT_LT(std::fabs(points.back()), 10.0f);
  const int32_t n = static_cast<int32_t>(points.size());
  std::vector<float> args(n);
  for (int32_t i = 0; i < n; ++i) args[i] = points[(static_cast<int64_t>(i) * 97) % n];
  ASSERT_NE(n % 97, 0);
  for (uint32_t denormals : {ZAM_DENORMALS_KEEP, ZAM_DENORMALS_FLUSH})
    for (int s = 0; s < 3; ++s) {
      const double bound = vmtest::declared_slot_ulps("sTanh")[s];
      for_each_placement([&](int32_t offset, bool in_place) {
        Placement<float> p(n, offset, in_place);
        std::copy(args.begin(), args.end(), p.a);
        {
          Recording rec(denormals);
          qor_zam_kernel_sTanh_ttab[s](n, p.a, p.r);
        }
        for (int32_t i = 0; i < n; ++i) {
          const float x = args[i];
          if (x == 0.0f) {
            EXPECT_EQ(bits(p.r[i]), bits(x)) << "sTanh " << slot_name(s) << " i=" << i;
          } else {
            EXPECT_LE(float_ulp_error(p.r[i], tanhl(static_cast<long double>(x))), bound)
                << "sTanh " << slot_name(s) << ", offset " << offset << (in_place ? " in place" : "")
                << (denormals == ZAM_DENORMALS_FLUSH ? " flushing" : "") << ", i=" << i << " x=" << x;
          }
        }
      });
    }
}

}  // namespace
