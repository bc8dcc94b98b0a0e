// Long calls of the double complementary error function: runs of ordinary
// arguments broken at chosen places by the arguments the blocks of four
// leave to their careful route (a finite one from 27.226017111108366, whose
// +0 is reported; 26.6, whose result is subnormal; -27.2421875 and below,
// whose result is 2; the infinities; quiet and signalling NaNs of both
// signs), in every alignment of the arrays, in place and apart, with lengths
// on both sides of the 32 elements from which the kernel takes its long-call
// walk, and breaks in the head element, in each block of a step of two
// blocks, in the block of four after the steps and among the last pairs.
// Every ordinary element is checked against the long double erfc within the
// declared bound, the others against their exact results, and the reports
// come at the finite arguments from 27.226017111108366, in order, with
// status 4.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/declared_bounds.h"
#include "tests/vm/kernels/broken_runs.h"
#include "tests/vm/kernels/special/special_support.h"

namespace {

using namespace spectest;
using vmtest::Break;
using vmtest::BrokenRun;

constexpr double kReported = 27.226017111108366;

// Ordinary arguments over (-6, 26), both signs, many grid rows, none in the
// careful route's range.
double ordinary(int32_t i) { return static_cast<double>((i * 53) % 241) * (32.0 / 241.0) - 6.0; }

using Case = BrokenRun<double>;

const double kNan = dbits(0x7FF8000000000000ull);
const double kNegativeNan = dbits(0xFFF8000000000000ull);
const double kSignalling = dbits(0x7FF4000000000001ull);
const double kNegativeSignalling = dbits(0xFFF4000000000001ull);
const double kSubnormalAt = 26.6;
const double kSubnormal = 1.088512588544227e-309;

// From an aligned start the long walk takes steps of eight (two blocks of
// four) while eight remain, then one block of four if four remain, then
// pairs and a last element; with the array 8 bytes past a boundary the
// first element goes alone before them. n = 100: steps at 0, 8, ..., 88 and
// a block at 96; n = 102: that block and a pair at 100; n = 103 also a last
// element; n = 32 and 33: four steps (and a last element).
const std::vector<Case> kCases = {
    {100, {}, "clean throughout"},
    {100, {{1, 40.0}}, "the first block of the first step"},
    {100, {{13, kSubnormalAt}}, "the second block of a step"},
    {100, {{23, -27.2421875}, {24, INFINITY}}, "the last lane of a step, then the next step"},
    {100, {{35, kNegativeNan}, {59, -INFINITY}}, "a negative NaN, and minus infinity in a later step"},
    {100, {{42, kNegativeSignalling}, {77, kSignalling}}, "signalling NaNs of both signs"},
    {100, {{50, -1e300}, {66, kNan}}, "a large negative argument, a quiet NaN"},
    {100, {{97, 30.0}}, "the block of four after the steps"},
    {102, {{100, kReported}, {101, -40.0}}, "the pair after the block of four"},
    {103, {{0, 1e300}, {102, kSubnormalAt}}, "the first and the last element"},
    {1003, {{500, 40.0}, {997, kNan}, {1002, 35.0}}, "a long call, broken late"},
    {32, {{31, 40.0}}, "the first long length"},
    {33, {{8, -INFINITY}, {32, 30.0}}, "just above the short calls"},
    {31, {{11, 40.0}, {30, kNegativeNan}}, "the longest short call"},
    {28, {{27, kSubnormalAt}}, "a short call of whole blocks"},
    // The steps' loop tests each step before its first arithmetic, the
    // first one on entry and every later one while the step before it is
    // computed, and starts again after a step it stops at.
    {100, {{8, 40.0}}, "the first lane of the second step"},
    {100, {{16, 40.0}, {24, kNan}, {39, -INFINITY}}, "three steps in a row"},
    {100, {{87, kSignalling}, {95, -1e300}}, "the last two steps"},
    {100, {{0, kNan}, {88, 30.0}}, "the first element and the last step"},
    {32, {{16, kSubnormalAt}}, "one step left after the break"},
    {40, {{7, -INFINITY}, {31, 40.0}}, "the ends of the first and the fourth step"},
    {1000, {{8 * 61 + 3, kNegativeNan}, {8 * 62 + 4, kReported}}, "two steps in a row late in a call"},
    {100, {{30, -27.0}, {31, -27.24}, {45, 26.49}, {46, -26.6}}, "near the ends, on the steps' route"},
};

// The error of y in ulps of the double result (subnormal spacing below the
// normal range) against the long double erfc.
double error_ulps(double y, double x) {
  const long double want = erfcl(static_cast<long double>(x));
  const double rounded = static_cast<double>(want);
  const double spacing = std::fmax(std::fabs(std::nextafter(rounded, INFINITY) - rounded), 0x1p-1074);
  return static_cast<double>(std::fabs(static_cast<long double>(y) - want) / spacing);
}

bool special_argument(double x) { return std::isnan(x) || x >= 26.5 || x <= -27.2421875; }

double expected_special(double x) {
  if (x == kSubnormalAt) return kSubnormal;
  return x > 0 ? 0.0 : 2.0;
}

void check_case(const Case& c, int32_t offset, bool in_place, int slot) {
  vmtest::Placement<double> p(c.n, offset, in_place);
  const std::vector<double> args = vmtest::broken_run_arguments(c, ordinary);
  std::copy(args.begin(), args.end(), p.a);
  const auto where = [&](int32_t i) {
    return std::string("dErfc slot ") + std::to_string(slot) + ": " + c.what + ", n " + std::to_string(c.n) +
           ", offset " + std::to_string(offset) + (in_place ? " in place" : "") + ", i=" + std::to_string(i);
  };
  std::vector<int32_t> reported;
  for (int32_t i = 0; i < c.n; ++i)
    if (std::isfinite(args[i]) && args[i] >= kReported) reported.push_back(i);
  const double bound = vmtest::declared_slot_ulps("dErfc")[slot];
  Recording rec;
  qor_zam_kernel_dErfc_ttab[slot](c.n, p.a, p.r);
  for (int32_t i = 0; i < c.n; ++i) {
    const double x = args[i];
    if (std::isnan(x)) {
      EXPECT_TRUE(std::isnan(p.r[i])) << where(i);
    } else if (special_argument(x)) {
      EXPECT_EQ(bits(p.r[i]), bits(expected_special(x))) << where(i) << " x=" << x;
    } else {
      EXPECT_LE(error_ulps(p.r[i], x), bound) << where(i) << " x=" << x;
    }
  }
  ASSERT_EQ(reports().size(), reported.size()) << where(-1);
  for (size_t k = 0; k < reported.size(); ++k) {
    EXPECT_EQ(reports()[k].index, reported[k]) << where(reported[k]);
    EXPECT_EQ(reports()[k].status, ZAM_STATUS_UNDERFLOW) << where(reported[k]);
  }
}

TEST(DErfcLongCalls, RunsBrokenBySpecials) {
  for (int slot = 0; slot < 3; ++slot)
    for (const Case& c : kCases)
      vmtest::for_each_placement([&](int32_t offset, bool in_place) { check_case(c, offset, in_place, slot); });
}

}  // namespace
