// Long calls of the float logarithm kernels (base 10 and natural) with one
// element outside the positive normal range among ordinary ones, placed in
// turn at every position of a step of three blocks of 16 (and of a later
// step of a call of 1000): zeros (reported as singularities), negative
// numbers (domain errors), NaNs, infinities and subnormal numbers, and the
// patterns next to both ends of the normal range on either side, in every
// alignment, in place and apart. The high-accuracy kernels test a whole
// block or step of a long call at once, per pair of elements, so an odd or
// even position alone, or a pattern just past an end of the range, is what
// such a test could miss. Every element is checked against a long double
// reference within the slot's declared bound or against its exact result,
// and the reports against the zeros and negative arguments.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/declared_bounds.h"
#include "tests/vm/kernels/broken_runs.h"
#include "tests/vm/kernels/kernel_checks.h"

namespace {

using namespace vmtest;

struct Family {
  const char* name;
  const Kernel<float>* table;
  long double (*reference)(long double);
};
const Family kFamilies[] = {
    {"sLog10", qor_zam_kernel_sLog10_ttab, [](long double x) { return log10l(x); }},
    {"sLn", qor_zam_kernel_sLn_ttab, [](long double x) { return logl(x); }},
};

float ordinary(int32_t i) {
  const int32_t e = (i * 37) % 241 - 120;
  return std::ldexp(1.0f + static_cast<float>((i * 11) % 64) / 64.0f, e);
}

const float kInf = INFINITY;
// Outside the positive normal range (each flagged), then the ends of the
// range itself (each ordinary).
const float kLone[] = {
    0.0f, -0.0f, -1.0f, fbits(0x80000001u), fbits(0x80800000u), fbits(0xFF7FFFFFu), -kInf,
    fbits(0xFFFFFFFFu), fbits(0xFFC00000u), fbits(0x00000001u), fbits(0x007FFFFFu), kInf,
    fbits(0x7FC00123u), fbits(0x7FFFFFFFu), fbits(0x00800000u), fbits(0x7F7FFFFFu),
};

void check(const Family& f, int s, int32_t n, int32_t at, float lone, int32_t offset, bool in_place) {
  Placement<float> p(n, offset, in_place);
  std::vector<float> args(n);
  for (int32_t i = 0; i < n; ++i) args[i] = ordinary(i);
  args[at] = lone;
  std::copy(args.begin(), args.end(), p.a);
  std::vector<Report> got;
  {
    Recording rec(ZAM_DENORMALS_KEEP);
    f.table[s](n, p.a, p.r);
    got = reports();
  }
  const float* r = p.r;
  const double bound = vmtest::declared_slot_ulps(f.name)[s];
  const auto where = [&](int32_t i) {
    char pattern[16];
    std::snprintf(pattern, sizeof pattern, "0x%08X", static_cast<unsigned>(bits(lone)));
    return std::string(f.name) + " " + slot_name(s) + ": n " + std::to_string(n) + ", lone " + pattern + " at " +
           std::to_string(at) + ", offset " + std::to_string(offset) + (in_place ? " in place" : "") +
           ", i=" + std::to_string(i);
  };
  for (int32_t i = 0; i < n; ++i) {
    const float x = args[i];
    if (std::isnan(x)) {
      EXPECT_EQ(bits(r[i]), bits(x) | 0x00400000u) << where(i);
    } else if (x == 0.0f) {
      EXPECT_EQ(bits(r[i]), bits(-kInf)) << where(i);
    } else if (x < 0.0f) {
      EXPECT_EQ(bits(r[i]), 0xFFC00000u) << where(i);
    } else if (x == kInf) {
      EXPECT_EQ(bits(r[i]), bits(kInf)) << where(i);
    } else {
      EXPECT_LE(float_ulp_error(r[i], f.reference(static_cast<long double>(x))), bound) << where(i) << " x=" << x;
    }
  }
  if (lone == 0.0f || lone < 0.0f) {
    ASSERT_EQ(got.size(), 1u) << where(at);
    EXPECT_EQ(got[0].index, at) << where(at);
    EXPECT_EQ(got[0].status, lone == 0.0f ? ZAM_STATUS_SING : ZAM_STATUS_ERRDOM) << where(at);
  } else {
    EXPECT_TRUE(got.empty()) << where(at);
  }
}

TEST(FloatLogLoneSpecial, EveryPositionOfAStep) {
  struct Length {
    int32_t n, first;  // the call's length and the step whose positions are tried
  };
  const Length kLengths[] = {{48, 0}, {96, 48}, {1000, 480}};
  for (const Family& f : kFamilies)
    for (int s = 0; s < 3; ++s)
      for (const Length& len : kLengths)
        for (int32_t k = 0; k < 48; ++k)
          for (float lone : kLone)
            for_each_placement([&](int32_t offset, bool in_place) {
              check(f, s, len.n, len.first + k, lone, offset, in_place);
            });
}

}  // namespace
