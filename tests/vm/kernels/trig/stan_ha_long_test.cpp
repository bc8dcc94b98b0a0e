// The high-accuracy float tangent takes calls of 128 and more in held blocks
// of 16 (the next block's reduction beside the held block's quotients),
// each block tested first: a block with an element for the scalar routine
// (above 10000, infinite or NaN) or with a zero or subnormal element goes
// group by group, a group of 4 with an element for the routine whole to
// it, the others by the vector formula; then the elements after the blocks
// as shorter calls take all of theirs (steps of 8, groups of 4, single
// elements). These calls cross each of those switches: every length from 1
// to 40, the lengths around 128 and 144 and some others, such an element
// placed in the first block, in each group of a block, in the block that
// leaves the run of held blocks, in the groups after the blocks and among
// the last single elements, and runs of them over several blocks; out of place and in place, at four alignments,
// with subnormals kept and flushed. Every result is checked against MPFR
// within the declared bound (NaN for NaN and for an infinity; a zero, and
// under flushing a subnormal, gives the zero of the argument's sign), every
// element the scalar routine takes against the routine's own result, every
// infinity is reported once at its own index under the high-accuracy name,
// in order, and nothing else is reported.
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/vm/kernels/broken_runs.h"
#include "tests/vm/kernels/trig/stan_call_check.h"
#include "tests/vm/kernels/trig/trig_test_support.h"
#include "vm/shared/sincos/trig.h"

namespace {

using namespace trigtest;

constexpr double kBoundUlps = 0.936;  // the declared bound at high accuracy
const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

void check_call(const std::vector<float>& args, int offset, bool in_place, bool flush, const std::string& what) {
  check_tan_call({ZAM_SLOT_HA, qor_zam_kernel_sTan_HA_callout, "sTan_HA", kBoundUlps, "group", true}, args, offset,
                 in_place, flush ? ZAM_DENORMALS_FLUSH : ZAM_DENORMALS_KEEP, what);
}

const Special kSpecials[] = {
    {"none", 1.0f},
    {"just above the fast range", std::nextafter(10000.0f, 20000.0f)},
    {"the top of the fast range", -10000.0f},
    {"large", -3e30f},
    {"+inf", kInf},
    {"-inf", -kInf},
    {"NaN", kNaN},
    {"+0", 0.0f},
    {"-0", -0.0f},
    {"negative subnormal", -0x1.8p-140f},
    {"largest subnormal", 0x1.fffffcp-127f},
    {"smallest normal", -0x1p-126f},
};

// Where a special element goes in a call of n: each group of the first
// block, the block after it, the last whole block, the groups and elements
// after the blocks, the last one.
std::set<int> places(int n) {
  std::set<int> at;
  for (int p : {0, 3, 4, 9, 14, 15, 16, 20, 31, 32, 47, 48, n / 2, n - 17, n - 16, n - 9, n - 8, n - 5, n - 4, n - 3,
                n - 1, n / 16 * 16 - 16, n / 16 * 16 - 1, n / 16 * 16})
    if (p >= 0 && p < n) at.insert(p);
  return at;
}

TEST(STanHaLongCalls, LengthsAcrossTheBlocksWithSpecialsPlaced) {
  std::mt19937_64 rng(20270101);
  std::vector<int> lengths;
  for (int n = 1; n <= 40; ++n) lengths.push_back(n);
  for (int n : {63, 64, 65, 120, 124, 126, 127, 128, 129, 130, 132, 136, 140, 142, 143, 144, 145, 146, 152, 159, 160,
                200, 1000})
    lengths.push_back(n);
  for (bool flush : {false, true}) {
    for (int n : lengths) {
      for (const Special& s : kSpecials) {
        // Flushing changes only the zeros' and subnormals' route.
        if (flush && !(std::fabs(s.value) < 0x1p-125f || s.value == 1.0f)) continue;
        const std::set<int> at = s.value == 1.0f ? std::set<int>{-1} : places(n);
        for (int place : at) {
          vmtest::for_each_placement([&](int32_t offset, bool in_place) {
            std::vector<float> args = ordinary_args(n, rng);
            if (place >= 0) args[place] = s.value;
            check_call(args, offset, in_place, flush, std::string(s.what) + " at " + std::to_string(place));
          });
        }
      }
    }
  }
}

// Runs of flagged blocks over several blocks, and flagged blocks on both
// sides of clean runs: each flagged group once through the scalar routine,
// the held blocks resuming after them.
TEST(STanHaLongCalls, FlaggedRunsOverSeveralBlocks) {
  using Run = vmtest::BrokenRun<float>;
  const auto fill = [](int32_t n, int32_t from, int32_t count, float v, const char* what) {
    Run run{n, {}, what};
    for (int32_t i = from; i < from + count; ++i) run.breaks.push_back({i, v});
    return run;
  };
  std::vector<Run> runs = {
      fill(200, 16, 40, 2e4f, "large over two and a half blocks"),
      fill(200, 4, 8, -kInf, "infinities in the second and third groups of a block"),
      fill(128, 0, 128, kNaN, "every element"),
      fill(140, 100, 40, 1e9f, "into the groups after the blocks"),
      fill(160, 30, 20, -0.0f, "negative zeros over two blocks"),
  };
  Run two = fill(300, 20, 9, 3e7f, "flagged blocks between clean runs");
  for (int32_t i = 130; i < 150; i += 3) two.breaks.push_back({i, i % 2 ? kInf : -4e5f});
  two.breaks.push_back({200, 0.0f});
  two.breaks.push_back({298, kNaN});
  runs.push_back(two);
  std::mt19937_64 rng(99);
  std::uniform_real_distribution<float> ordinary(-100.0f, 100.0f);
  for (bool flush : {false, true}) {
    for (const Run& run : runs) {
      const std::vector<float> args = vmtest::broken_run_arguments(run, [&](int32_t) { return ordinary(rng); });
      vmtest::for_each_placement(
          [&](int32_t offset, bool in_place) { check_call(args, offset, in_place, flush, run.what); });
    }
  }
}

}  // namespace
