// Long calls of the float hyperbolic tangent kernels: runs of ordinary
// arguments broken at chosen places by an infinity, a NaN or a magnitude
// from 10 on (whose result is +-1 exactly), in every alignment of the
// arrays, in place and apart, with lengths on both sides of the 32 elements
// from which the high-accuracy kernel holds steps of sixteen, and breaks in
// a held step, in the step after one and in the elements after the last
// step. Every ordinary element is checked against a long double reference
// within the slot's declared bound, the special ones against their exact
// results.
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
};

void check_case(int s, const Case& c, int32_t offset, bool in_place) {
  Placement<float> p(c.n, offset, in_place);
  float* a = p.a;
  float* r = p.r;
  const std::vector<float> args = broken_run_arguments(c, ordinary);
  std::copy(args.begin(), args.end(), a);
  qor_zam_kernel_sTanh_ttab[s](c.n, a, r);
  const double bound = vmtest::declared_slot_ulps("sTanh")[s];
  const auto where = [&](int32_t i) {
    return std::string("sTanh ") + slot_name(s) + ": " + c.what + ", offset " + std::to_string(offset) +
           (in_place ? " in place" : "") + ", i=" + std::to_string(i);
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
  for (int s = 0; s < 3; ++s)
    for (const Case& c : kCases)
      for_each_placement([&](int32_t offset, bool in_place) { check_case(s, c, offset, in_place); });
}

}  // namespace
