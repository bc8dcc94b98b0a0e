// The high-accuracy double sine-cosine takes calls of 8 and more in held
// steps of two blocks of 4 (the next step's reduction beside the held
// step's reconstructions), a step with a flagged block block by block (a
// flagged block taking the flagged blocks after it, up to 64 elements, into
// one call of the scalar routine), then the blocks left and single
// elements; shorter calls take the blocks and elements alone. These calls
// cross each of those switches: every length from 1 to 40 and a few long
// ones, an argument for the scalar routine (at or above 90112, infinite or
// NaN) placed in the first step, the step that leaves the run of held
// steps, the blocks after the steps and the last single elements, and runs
// of such arguments that reach over several steps; out of place, in place
// on the sines and in place on the cosines, at four alignments. Every
// result is checked against MPFR within the declared bound (NaN for NaN and
// for an infinity), every infinity is reported once at its own index, in
// order, and nothing else is reported.
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/vm/kernels/broken_runs.h"
#include "tests/vm/kernels/trig/trig_test_support.h"

namespace {

using namespace trigtest;

constexpr double kBoundUlps = 0.602;  // the declared bound at high accuracy
const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

enum class Where { kApart, kOnSines, kOnCosines };
const char* where_name(Where w) {
  return w == Where::kApart ? "apart" : (w == Where::kOnSines ? "a = r1" : "a = r2");
}

// One call on `args` at `offset`, checked element by element and report by
// report.
void check_call(const std::vector<double>& args, int offset, Where where, const std::string& what) {
  const int n = static_cast<int>(args.size());
  std::vector<double> in(n + 8), s_out(n + 8, 7.0), c_out(n + 8, 7.0);
  for (int i = 0; i < n; ++i) in[offset + i] = args[i];
  double* a = in.data() + offset;
  double* r1 = where == Where::kOnSines ? a : s_out.data() + offset;
  double* r2 = where == Where::kOnCosines ? a : c_out.data() + offset;
  FullRecording rec;
  qor_zam_kernel_dSinCos_ttab[ZAM_SLOT_HA](n, a, r1, r2);
  const std::string at = what + " n=" + std::to_string(n) + " offset " + std::to_string(offset) + " " +
                         where_name(where);
  std::vector<int> infinities;
  for (int i = 0; i < n; ++i) {
    const double x = args[i];
    if (std::isinf(x)) infinities.push_back(i);
    if (std::isnan(x) || std::isinf(x)) {
      EXPECT_TRUE(std::isnan(r1[i])) << at << ": sine of element " << i;
      EXPECT_TRUE(std::isnan(r2[i])) << at << ": cosine of element " << i;
    } else {
      EXPECT_LE(qor_test::ulp_error_unary(r1[i], x, mpfr_sin), kBoundUlps)
          << at << ": element " << i << " x=" << x << " sine " << r1[i];
      EXPECT_LE(qor_test::ulp_error_unary(r2[i], x, mpfr_cos), kBoundUlps)
          << at << ": element " << i << " x=" << x << " cosine " << r2[i];
    }
  }
  ASSERT_EQ(full_reports().size(), infinities.size()) << at;
  for (size_t k = 0; k < infinities.size(); ++k) {
    EXPECT_EQ(full_reports()[k].index, infinities[k]) << at;
    EXPECT_EQ(full_reports()[k].status, ZAM_STATUS_ERRDOM) << at;
  }
}

std::vector<double> ordinary_args(int n, std::mt19937_64& rng) {
  std::uniform_real_distribution<double> ordinary(-100.0, 100.0);
  std::vector<double> args(n);
  for (double& x : args) x = ordinary(rng);
  return args;
}

struct Special {
  const char* what;
  double value;
};
const Special kSpecials[] = {
    {"none", 0.0},         {"at the bound", 90112.0}, {"large", -1e300},
    {"+inf", kInf},        {"-inf", -kInf},           {"NaN", kNaN},
};

// Where a special element goes in a call of n: the first step, the second
// block of a step, the step after it, the last whole step, the blocks and
// elements after the steps, the last one.
std::set<int> places(int n) {
  std::set<int> at;
  for (int p : {0, 3, 4, 7, 8, 12, 15, 16, n / 2, n - 9, n - 8, n - 5, n - 4, n - 3, n - 1})
    if (p >= 0 && p < n) at.insert(p);
  return at;
}

TEST(DSinCosHeldSteps, LengthsAcrossTheStepsWithSpecialsPlaced) {
  std::mt19937_64 rng(20270101);
  std::vector<int> lengths;
  for (int n = 1; n <= 40; ++n) lengths.push_back(n);
  for (int n : {63, 64, 100, 1000}) lengths.push_back(n);
  for (int n : lengths) {
    for (const Special& s : kSpecials) {
      const std::set<int> at = s.value == 0.0 ? std::set<int>{-1} : places(n);
      for (int place : at) {
        for (int offset = 0; offset < 4; ++offset) {
          for (Where where : {Where::kApart, Where::kOnSines, Where::kOnCosines}) {
            std::vector<double> args = ordinary_args(n, rng);
            if (place >= 0) args[place] = s.value;
            check_call(args, offset, where,
                       std::string(s.what) + " at " + std::to_string(place));
          }
        }
      }
    }
  }
}

// Runs of flagged blocks that one call of the scalar routine takes together
// and that reach over the steps after their own: the steps they cover must
// not be taken again (in place their arguments are already results), and
// the held steps resume after them. Runs shorter and longer than one call
// of 64, starting in either block of a step, and two runs with clean
// blocks between them.
TEST(DSinCosHeldSteps, FlaggedRunsOverSeveralSteps) {
  using Run = vmtest::BrokenRun<double>;
  const auto fill = [](int32_t n, int32_t from, int32_t count, double v, const char* what) {
    Run run{n, {}, what};
    for (int32_t i = from; i < from + count; ++i) run.breaks.push_back({i, v});
    return run;
  };
  std::vector<Run> runs = {
      fill(100, 8, 24, 1e6, "three steps large from a step"),
      fill(100, 12, 20, -kInf, "infinities from a step's second block"),
      fill(200, 16, 72, 90112.5, "a run longer than one call"),
      fill(1000, 4, 9, kNaN, "NaNs over the second block and the next step"),
      fill(64, 0, 64, 2e9, "every element"),
      fill(41, 8, 28, 1e5, "into the blocks after the steps"),
  };
  Run two = fill(300, 24, 40, 3e7, "two runs with clean blocks between");
  for (int32_t i = 76; i < 120; ++i) two.breaks.push_back({i, i % 7 == 0 ? kInf : -4e5});
  runs.push_back(two);
  std::mt19937_64 rng(99);
  for (const Run& run : runs) {
    std::uniform_real_distribution<double> ordinary(-100.0, 100.0);
    const std::vector<double> args = vmtest::broken_run_arguments(run, [&](int32_t) { return ordinary(rng); });
    for (int offset = 0; offset < 4; ++offset)
      for (Where where : {Where::kApart, Where::kOnSines, Where::kOnCosines})
        check_call(args, offset, where, run.what);
  }
}

}  // namespace
