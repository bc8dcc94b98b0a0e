// Long calls of the float complementary error function at low accuracy
// (then the steps of high accuracy and of enhanced performance, at the end):
// runs of ordinary arguments broken at chosen places by arguments beyond the
// gate (a finite one above 10.054195404052734, whose +0 is reported, a
// large negative one, the infinities, NaN), in every alignment of the
// arrays, in place and apart, with lengths on both sides of the 32 elements
// from which the kernel takes steps of two blocks of four in one loop (then
// a block, then single elements), and breaks in each block of a step, in the
// block after the steps and among the last elements. Every ordinary
// element is checked against the long double erfc within the slot's bound,
// the special ones against their exact results, and the reports come at the
// finite arguments above the top bound, in order, with status 4.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/declared_bounds.h"
#include "tests/vm/kernels/broken_runs.h"
#include "tests/vm/kernels/special/float_references.h"
#include "tests/vm/kernels/special/special_support.h"

namespace {

using namespace spectest;
using vmtest::Break;
using vmtest::BrokenRun;

constexpr float kTop = 10.054195404052734f;

// Ordinary arguments over (-3.5, 9.9), across many of the sixteenth octaves
// and both signs, none beyond the gate and none at -3.8325066566467285
// (where an ordinary block and the careful path give different results).
float ordinary(int32_t i) { return static_cast<float>((i * 53) % 241) / 18.0f - 3.5f; }

using Case = BrokenRun<float>;

const float kNan = fbits(0x7FC00000u);

// Steps of 8 from index 0 while 8 remain, then blocks of 4, then single
// elements: n = 100 has steps of 8 at 0, 8, ..., 88 and a block of 4 at 96;
// n = 104 a step of 8 at 96; n = 107 that step and the single elements 104
// to 106; n = 1003 steps to 1000 and single elements from 1000 (below 32
// elements the walk of the short calls, on the same blocks).
const std::vector<Case> kCases = {
    {100, {}, "clean throughout"},
    {100, {{1, 20.0f}}, "the first block of the first step"},
    {100, {{17, 3e38f}}, "the second block of a step"},
    {100, {{23, -20.0f}, {24, INFINITY}}, "the third block of a step, then the next step"},
    {100, {{35, kNan}, {59, -INFINITY}}, "the last lane of a step, and of a later one"},
    {100, {{97, 15.0f}}, "the block of four after the steps"},
    {104, {{98, 11.0f}, {103, kNan}}, "the last step, both blocks"},
    {107, {{105, 12.0f}, {106, -INFINITY}}, "the single elements after the blocks"},
    {104, {{0, 30.0f}, {103, 10.5f}}, "the first and the last element"},
    {1003, {{500, 20.0f}, {997, kNan}, {1002, 25.0f}}, "a long call, broken late"},
    {32, {{31, 20.0f}}, "the first long length"},
    {33, {{8, -20.0f}, {32, 15.0f}}, "just above the short calls"},
    {31, {{11, 20.0f}, {30, kNan}}, "the longest short call"},
    {28, {{27, 3e38f}}, "a short call of whole blocks"},
};

float expected_special(float x) {
  if (std::isnan(x)) return x;
  return x > 0 ? 0.0f : 2.0f;
}

// slot: 0 low accuracy, 1 high accuracy, 2 enhanced performance.
void check_case(const Case& c, int32_t offset, bool in_place, int slot = 0) {
  vmtest::Placement<float> p(c.n, offset, in_place);
  const std::vector<float> args = vmtest::broken_run_arguments(c, ordinary);
  std::copy(args.begin(), args.end(), p.a);
  const auto where = [&](int32_t i) {
    static const char* const names[] = {"sErfc LA: ", "sErfc HA: ", "sErfc EP: "};
    return std::string(names[slot]) + c.what + ", n " + std::to_string(c.n) + ", offset " +
           std::to_string(offset) + (in_place ? " in place" : "") + ", i=" + std::to_string(i);
  };
  std::vector<int32_t> reported;
  for (int32_t i = 0; i < c.n; ++i)
    if (std::isfinite(args[i]) && args[i] > kTop) reported.push_back(i);
  const double bound = vmtest::declared_slot_ulps("sErfc")[slot];
  const double relative = vmtest::declared_bound("sErfc", slot)->relative;
  Recording rec;
  qor_zam_kernel_sErfc_ttab[slot](c.n, p.a, p.r);
  for (int32_t i = 0; i < c.n; ++i) {
    const float x = args[i];
    if (std::isnan(x)) {
      EXPECT_TRUE(std::isnan(p.r[i])) << where(i);
    } else if (std::fabs(x) > kTop) {
      EXPECT_EQ(bits(p.r[i]), bits(expected_special(x))) << where(i) << " x=" << x;
    } else {
      // Enhanced performance's relative error is accepted instead of its
      // ulps for results in the normal range.
      const long double ref = erfcl(static_cast<long double>(x));
      const bool relative_holds = relative > 0 && std::fabs(ref) >= FLT_MIN &&
                                  float_relative_error(p.r[i], ref) <= relative;
      if (!relative_holds) {
        EXPECT_LE(float_ulps(p.r[i], ref), bound) << where(i) << " x=" << x;
      }
    }
  }
  ASSERT_EQ(reports().size(), reported.size()) << where(-1);
  for (size_t k = 0; k < reported.size(); ++k) {
    EXPECT_EQ(reports()[k].index, reported[k]) << where(reported[k]);
    EXPECT_EQ(reports()[k].status, ZAM_STATUS_UNDERFLOW) << where(reported[k]);
  }
}

TEST(SErfcLongCalls, LowAccuracyRunsBrokenBySpecials) {
  for (const Case& c : kCases)
    vmtest::for_each_placement([&](int32_t offset, bool in_place) { check_case(c, offset, in_place); });
}

// Low accuracy's calls from 32 elements on, like high accuracy's from 40
// (below): steps of eight in one loop that tests each step before its
// arithmetic, the next step's front beside the current step's back; a step
// with a lane beyond the gate goes block by block through the walk. One
// special at each place of calls of four steps, and of four steps, a block
// and single elements, and breaks in consecutive and late steps.
TEST(SErfcLongCalls, LowAccuracyStepsSeeEveryLane) {
  const float specials[] = {20.0f, kNan, -INFINITY, 3e38f, -20.0f, INFINITY};
  for (const int32_t n : {32, 39}) {
    for (int32_t at = 0; at < n; ++at) {
      const Case c{n, {{at, specials[at % 6]}}, "one special in a step"};
      vmtest::for_each_placement([&](int32_t offset, bool in_place) { check_case(c, offset, in_place); });
    }
  }
  const std::vector<Case> runs = {
      {41, {{9, 3e38f}}, "the step tested beside the first one's back"},
      {55, {{8, 11.0f}, {16, 30.0f}, {31, 10.5f}}, "three steps in a row"},
      {49, {{47, 15.0f}, {48, 12.0f}}, "the last step, then the single element after it"},
      {1000, {{7, -20.0f}, {500, 20.0f}, {999, kNan}}, "a long call, broken early, late and last"},
  };
  for (const Case& c : runs)
    vmtest::for_each_placement([&](int32_t offset, bool in_place) { check_case(c, offset, in_place); });
}

// Low accuracy's loop has three steps in flight: the first stage of step
// k + 2, the second of step k + 1 and the back of step k in one turn, so a
// run of clean steps ends in one of five ways: a special in its first,
// second or a later step, the end of the steps with one or two steps in
// flight, or a run of a single step. A special in each step of calls of
// seven steps and a few elements, and runs of one to five clean steps
// between specials.
TEST(SErfcLongCalls, LowAccuracyRunsOfEveryLengthEndInEveryStage) {
  static const char* const kInStep[7] = {
      "one special in step 0", "one special in step 1", "one special in step 2",
      "one special in step 3", "one special in step 4", "one special in step 5",
      "one special in step 6"};
  std::vector<Case> cases;
  for (const int32_t n : {56, 61}) {
    for (int32_t step = 0; step < 7; ++step) {
      cases.push_back({n, {{8 * step + (3 * step) % 8, step % 2 ? -20.0f : kNan}}, kInStep[step]});
    }
  }
  cases.push_back({64, {{12, 20.0f}, {30, 11.0f}, {52, -INFINITY}},
                   "clean runs of one, two and three steps, then one of one step"});
  cases.push_back({80, {{0, 15.0f}, {47, 3e38f}}, "clean runs of five steps and of four"});
  cases.push_back({48, {{39, 20.0f}}, "a clean run of four steps, then one of a single step"});
  cases.push_back({40, {}, "a clean run of five steps"});
  cases.push_back({42, {}, "a clean run of five steps and two single elements"});
  for (const Case& c : cases)
    vmtest::for_each_placement([&](int32_t offset, bool in_place) { check_case(c, offset, in_place); });
}

// High accuracy's calls from 40 elements on run their steps of eight (two
// blocks of four) in one loop that tests each step before its arithmetic
// and works out the next step's front beside the current step's back, until
// a step holds a lane beyond the gate: that step goes block by block
// through the walk, then the loop starts again; the block of four and the
// single elements after the steps go through the walk too. Breaks in the
// first step, in the step after the first (tested while the first one's
// back is pending), after clean steps, in the last step, after the steps,
// in consecutive steps, on lengths on both sides of 40; then one special
// at each place of calls of five steps, and of five steps, a block and
// single elements.
const std::vector<Case> kHighCases = {
    {40, {}, "clean throughout, the first long length"},
    {39, {{5, 20.0f}, {38, kNan}}, "the longest short call"},
    {40, {{0, 20.0f}}, "the first lane of the first step"},
    {41, {{9, 3e38f}}, "the step tested beside the first one's back"},
    {48, {{23, -20.0f}, {24, INFINITY}}, "the last lane of a step, then the next step"},
    {49, {{47, 15.0f}, {48, 12.0f}}, "the last step, then the single element after it"},
    {52, {{33, kNan}, {49, -INFINITY}}, "a step after clean ones, then the block after the steps"},
    {55, {{8, 11.0f}, {16, 30.0f}, {31, 10.5f}}, "three steps in a row"},
    {56, {{53, -INFINITY}}, "the last step of whole steps"},
    {1000, {{500, 20.0f}, {997, kNan}}, "a long call, broken late"},
    {1003, {{0, 25.0f}, {996, kNan}, {1002, 25.0f}}, "a long call, broken first and among the last"},
};

TEST(SErfcLongCalls, HighAccuracyStepsBrokenBySpecials) {
  for (const Case& c : kHighCases)
    vmtest::for_each_placement([&](int32_t offset, bool in_place) { check_case(c, offset, in_place, 1); });
  const float specials[] = {20.0f, kNan, -INFINITY, 3e38f, -20.0f, INFINITY};
  for (const int32_t n : {40, 47}) {
    for (int32_t at = 0; at < n; ++at) {
      const Case c{n, {{at, specials[at % 6]}}, "one special in a step"};
      vmtest::for_each_placement([&](int32_t offset, bool in_place) { check_case(c, offset, in_place, 1); });
    }
  }
}

// High accuracy's steps are tested two float words at a time, on the
// magnitude bits of each 32-bit lane. In each place of calls of five steps,
// and of five steps and single elements, the encodings at the gate: the
// float below the top bound (the largest magnitude the steps compute), the
// top bound (the smallest they leave to the careful path: +0, not reported),
// the float above it (+0, reported), and their negatives (the last one 2).
TEST(SErfcLongCalls, HighAccuracyStepsTestTheGateInEveryLane) {
  const float below = std::nextafter(kTop, 0.0f);
  const float above = std::nextafter(kTop, INFINITY);
  const float edges[] = {below, kTop, above, -below, -kTop, -above};
  for (const int32_t n : {40, 47}) {
    for (int32_t at = 0; at < n; ++at) {
      for (const float edge : edges) {
        const Case c{n, {{at, edge}}, "the gate's edge in a step"};
        vmtest::for_each_placement([&](int32_t offset, bool in_place) { check_case(c, offset, in_place, 1); });
      }
    }
  }
}

// Enhanced performance takes steps of two blocks of eight, each step's
// lanes tested together: a lane beyond the gate in any of a step's sixteen
// places sends the step block by block through the careful path. One
// special at each place of calls of two steps, a step and a block, and a
// step, a block and single elements.
TEST(SErfcLongCalls, EnhancedPerformanceStepsSeeEveryLane) {
  const float specials[] = {20.0f, kNan, -INFINITY, 3e38f, -20.0f, INFINITY};
  for (const int32_t n : {32, 24, 29}) {
    for (int32_t at = 0; at < n; ++at) {
      const Case c{n, {{at, specials[at % 6]}}, "one special in a step"};
      vmtest::for_each_placement([&](int32_t offset, bool in_place) { check_case(c, offset, in_place, 2); });
    }
  }
}

}  // namespace
