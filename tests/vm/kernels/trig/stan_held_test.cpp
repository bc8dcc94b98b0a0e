// The low-accuracy float tangent (also the enhanced-performance slot) takes
// calls of 32 and more in held steps of four blocks of 4 (the next step's
// reduction beside the held step's quotients), a step with a flagged block
// block by block (a flagged block whole to the double scalar routine), then
// the blocks left and single elements; shorter calls take the blocks and
// elements alone. These calls cross each of those switches: every length
// from 1 to 40 and a few long ones, an argument for the scalar routine
// (above 10000, infinite or NaN) placed in the first step, in each block of
// a step, in the step that leaves the run of held steps, in the blocks
// after the steps and among the last single elements, and runs of them over
// several steps; out of place and in place, at four alignments. Every
// result is checked against MPFR within the declared bound (NaN for NaN and
// for an infinity), every element the scalar routine takes (each of a
// flagged block, and a flagged single element) against the routine's own
// result, every infinity is reported once at its own index under
// the low-accuracy name, in order, and nothing else is reported.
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

constexpr double kBoundUlps = 3.95;  // the declared bound at low accuracy
const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

void check_call(int slot, const std::vector<float>& args, int offset, bool in_place, const std::string& what) {
  check_tan_call({slot, qor_zam_kernel_sTan_LA_callout, "sTan_LA", kBoundUlps, "block", false}, args, offset, in_place,
                 0, what + " slot " + std::to_string(slot));
}

const Special kSpecials[] = {
    {"none", 0.0f},
    {"just above the fast range", std::nextafter(10000.0f, 20000.0f)},
    {"large", -3e30f},
    {"+inf", kInf},
    {"-inf", -kInf},
    {"NaN", kNaN},
};

// Where a special element goes in a call of n: each block of the first
// step, the step after it, the last whole step, the blocks and elements
// after the steps, the last one.
std::set<int> places(int n) {
  std::set<int> at;
  for (int p : {0, 3, 4, 9, 14, 15, 16, 20, 31, 32, n / 2, n - 17, n - 16, n - 5, n - 4, n - 3, n - 1})
    if (p >= 0 && p < n) at.insert(p);
  return at;
}

TEST(STanHeldSteps, LengthsAcrossTheStepsWithSpecialsPlaced) {
  std::mt19937_64 rng(20270102);
  std::vector<int> lengths;
  for (int n = 1; n <= 40; ++n) lengths.push_back(n);
  for (int n : {47, 48, 63, 64, 65, 100, 1000}) lengths.push_back(n);
  for (int slot : {ZAM_SLOT_LA, ZAM_SLOT_EP}) {
    for (int n : lengths) {
      for (const Special& s : kSpecials) {
        const std::set<int> at = s.value == 0.0f ? std::set<int>{-1} : places(n);
        for (int place : at) {
          vmtest::for_each_placement([&](int32_t offset, bool in_place) {
            std::vector<float> args = ordinary_args(n, rng);
            if (place >= 0) args[place] = s.value;
            check_call(slot, args, offset, in_place, std::string(s.what) + " at " + std::to_string(place));
          });
        }
      }
    }
  }
}

// Runs of flagged blocks over several steps, and flagged blocks on both
// sides of clean runs: each flagged block once through the scalar routine,
// the held steps resuming after them.
TEST(STanHeldSteps, FlaggedRunsOverSeveralSteps) {
  using Run = vmtest::BrokenRun<float>;
  const auto fill = [](int32_t n, int32_t from, int32_t count, float v, const char* what) {
    Run run{n, {}, what};
    for (int32_t i = from; i < from + count; ++i) run.breaks.push_back({i, v});
    return run;
  };
  std::vector<Run> runs = {
      fill(100, 16, 40, 2e4f, "large over two and a half steps"),
      fill(100, 4, 8, -kInf, "infinities in the second and third blocks of a step"),
      fill(64, 0, 64, kNaN, "every element"),
      fill(50, 12, 30, 1e9f, "into the blocks after the steps"),
  };
  Run two = fill(300, 20, 9, 3e7f, "flagged blocks between clean runs");
  for (int32_t i = 130; i < 150; i += 3) two.breaks.push_back({i, i % 2 ? kInf : -4e5f});
  two.breaks.push_back({298, kNaN});
  runs.push_back(two);
  std::mt19937_64 rng(98);
  std::uniform_real_distribution<float> ordinary(-100.0f, 100.0f);
  for (int slot : {ZAM_SLOT_LA, ZAM_SLOT_EP}) {
    for (const Run& run : runs) {
      const std::vector<float> args = vmtest::broken_run_arguments(run, [&](int32_t) { return ordinary(rng); });
      vmtest::for_each_placement(
          [&](int32_t offset, bool in_place) { check_call(slot, args, offset, in_place, run.what); });
    }
  }
}

}  // namespace
