// The low-accuracy and enhanced-performance double sine and cosine take calls
// of 32 elements and more in held steps of one block of 16 (the next block's
// reduction beside the held block's polynomial), a flagged block on its own
// once the held one is stored, then the blocks left and single elements;
// shorter calls go block by block. These calls cross each of those switches:
// every length from 1 to 80 and 1000, an element off the fast path (a large
// argument, one just past the fast path's limit, an infinity, a NaN) placed
// in the first block, at the edges of the blocks that follow, in the last
// whole block and among the last single elements; out of place and in place,
// at four alignments. Every result is checked against MPFR within the slot's
// declared bound (NaN for NaN and for an infinity), every infinity is
// reported once at its own index, and nothing else is reported.
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "tests/vm/kernels/broken_runs.h"
#include "tests/vm/kernels/trig/trig_test_support.h"

namespace {

using namespace trigtest;

struct Slot {
  const char* name;
  Kernel<double> kernel;
  MpfrFn reference;
  double bound_ulps;
  double bound_absolute;  // accepted instead of the ulps where given
  double past_limit;      // just past the fast path's limit
};

// The declared bounds: low accuracy 3.8 ulps; enhanced performance an
// absolute error of 6.1e-9 (or 5.46e7 ulps). The sine's fast paths hold for
// |x| up to 2^24, the cosine's for |x + pi/2| up to 2^23.
const Slot kSlots[] = {
    {"dSin LA", qor_zam_kernel_dSin_ttab[ZAM_SLOT_LA], mpfr_sin, 3.8, 0.0, 16777216.000000004},
    {"dSin EP", qor_zam_kernel_dSin_ttab[ZAM_SLOT_EP], mpfr_sin, 5.46e7, 6.1e-9, -16777216.000000004},
    {"dCos LA", qor_zam_kernel_dCos_ttab[ZAM_SLOT_LA], mpfr_cos, 3.8, 0.0, 8388608.0},
    {"dCos EP", qor_zam_kernel_dCos_ttab[ZAM_SLOT_EP], mpfr_cos, 5.46e7, 6.1e-9, -8388611.0},
};

struct Special {
  const char* what;
  double value;
};
const Special kSpecials[] = {
    {"large", 1e300},
    {"past the limit", 0.0},  // the slot's past_limit
    {"+inf", std::numeric_limits<double>::infinity()},
    {"-inf", -std::numeric_limits<double>::infinity()},
    {"NaN", std::numeric_limits<double>::quiet_NaN()},
};

// Where an element off the fast path goes in a call of n: the first block,
// both sides of the next block edges (the first held step and the one after
// it), the middle, the last whole block and the single elements after it.
std::set<int> places(int n) {
  std::set<int> at;
  const int last_block = n / 16 * 16 - 16;
  for (int p : {0, 7, 15, 16, 17, 31, 32, 33, 47, 48, n / 2, last_block, last_block + 15, n - 17,
                n - 16, n - 15, n - 2, n - 1})
    if (p >= 0 && p < n) at.insert(p);
  return at;
}

void check_call(const Slot& s, const BrokenRun<double>& run, int offset, bool in_place,
                std::mt19937_64& rng) {
  std::uniform_real_distribution<double> ordinary(-40.0, 40.0);
  const std::vector<double> args = broken_run_arguments(run, [&](int) { return ordinary(rng); });
  Placement<double> p(run.n, offset, in_place);
  for (int i = 0; i < run.n; ++i) p.a[i] = args[i];
  for (int i = 0; i < run.n; ++i)
    if (!in_place) p.r[i] = 7.0;
  FullRecording rec;
  s.kernel(run.n, p.a, p.r);
  const std::string where = std::string(s.name) + " n=" + std::to_string(run.n) + " " + run.what +
                            (run.breaks.empty() ? "" : " at " + std::to_string(run.breaks[0].at)) +
                            " offset " + std::to_string(offset) + (in_place ? " in place" : "");
  std::vector<int> infinities;
  for (int i = 0; i < run.n; ++i) {
    const double x = args[i];
    if (std::isnan(x) || std::isinf(x)) {
      EXPECT_TRUE(std::isnan(p.r[i])) << where << ": element " << i;
      if (std::isinf(x)) infinities.push_back(i);
      continue;
    }
    const double ulps = qor_test::ulp_error_unary(p.r[i], x, s.reference);
    if (s.bound_absolute > 0.0 && ulps > s.bound_ulps) {
      EXPECT_LE(mpfr_abs_error(s.reference, x, p.r[i]), s.bound_absolute)
          << where << ": element " << i << " x=" << x << " r=" << p.r[i];
    } else {
      EXPECT_LE(ulps, s.bound_ulps) << where << ": element " << i << " x=" << x << " r=" << p.r[i];
    }
  }
  ASSERT_EQ(full_reports().size(), infinities.size()) << where;
  for (size_t k = 0; k < infinities.size(); ++k) {
    EXPECT_EQ(full_reports()[k].index, infinities[k]) << where;
    EXPECT_EQ(full_reports()[k].status, ZAM_STATUS_ERRDOM) << where;
  }
}

TEST(HeldBlocks, LengthsAcrossTheSwitchWithSpecialsPlaced) {
  std::mt19937_64 rng(20270102);
  std::vector<int> lengths;
  for (int n = 1; n <= 80; ++n) lengths.push_back(n);
  lengths.push_back(1000);
  for (const Slot& s : kSlots) {
    for (int n : lengths) {
      std::vector<BrokenRun<double>> runs{{n, {}, "clean"}};
      for (const Special& sp : kSpecials) {
        const double value = sp.value == 0.0 ? s.past_limit : sp.value;
        for (int at : places(n)) runs.push_back({n, {{at, value}}, sp.what});
      }
      for (const BrokenRun<double>& run : runs)
        for_each_placement([&](int offset, bool in_place) { check_call(s, run, offset, in_place, rng); });
    }
  }
}

// Flagged blocks between runs of held steps: two neighbouring blocks, one
// block alone later and the last single elements, each infinity reported at
// its index in order, and every other element within the bound.
TEST(HeldBlocks, FlaggedBlocksBetweenHeldRuns) {
  std::mt19937_64 rng(8);
  const double inf = std::numeric_limits<double>::infinity();
  for (const Slot& s : kSlots) {
    for (int n : {64, 83, 1000}) {
      for (int first : {0, 16, 40, 47}) {
        BrokenRun<double> run{n, {}, "flagged blocks"};
        for (const Break<double>& b : {Break<double>{first, inf}, Break<double>{first + 16, 3e200},
                                       Break<double>{first + 50, -inf}, Break<double>{n - 1, inf}})
          if (b.at < n) run.breaks.push_back(b);
        for_each_placement([&](int offset, bool in_place) { check_call(s, run, offset, in_place, rng); });
      }
    }
  }
}

}  // namespace
