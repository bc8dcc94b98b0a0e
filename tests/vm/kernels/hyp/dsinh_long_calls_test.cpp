// The double hyperbolic sine at high accuracy takes calls of 32 elements and
// more in steps of eight, a run of steps whose elements all lie in
// [0.2475, 708.4014) in one loop with one step held; a step with any other
// element leaves the run and goes by itself through the per-block path, and
// the elements after the steps through the walk of blocks of four and single
// elements. These calls cross each of those switches: every length from 88 to
// 136, 200 and 1000, an element of every other kind (below 0.2475 and below
// 0.035, at the edges of the range, from 708.4014 on, overflowing, infinite,
// NaN, zero) placed in the first step, the held step, the step that leaves a
// run, the last whole step and the elements after the steps, alone or with a
// second one further on; out of place and in place, at four alignments,
// keeping and flushing denormals. Every finite result is checked against
// MPFR within the slot's declared bound, infinities and NaNs bit for bit, and
// exactly the overflowing element is reported.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "qor_vm.h"
#include "tests/support/declared_bounds.h"
#include "tests/support/ulp.h"
#include "tests/support/vm_kernel_support.h"

namespace {

struct Special {
  const char* what;
  double value;
};
const double kInf = std::numeric_limits<double>::infinity();
const Special kSpecials[] = {
    {"none", 0.0},
    {"0.1 (below 0.2475)", 0.1},
    {"-0.01 (below 0.035)", -0.01},
    {"just below 0.2475", std::bit_cast<double>(0x3FCFACFC00000000ull - 1)},
    {"-0.2475 (first common word)", -std::bit_cast<double>(0x3FCFACFC00000000ull)},
    {"largest common", std::bit_cast<double>(0x4086233600000000ull - 1)},
    {"708.4013671875", 708.4013671875},
    {"-709.5", -709.5},
    {"710.473 (top scale)", 710.473},
    {"overflowing", 710.48},
    {"-overflowing", -1e300},
    {"+inf", kInf},
    {"-inf", -kInf},
    {"NaN", std::bit_cast<double>(0x7FF8000000000123ull)},
    {"-signalling NaN", std::bit_cast<double>(0xFFF0000000000005ull)},
    {"-0", -0.0},
    {"smallest normal", 0x1p-1022},
};

constexpr double kOverflowFrom = 710.475860073944;

// Where a special element goes in a call of n: the first step, the one after
// it, a middle one, the last whole step, the first element after the steps
// and the last element.
std::set<int> places(int n) {
  const int steps_end = n / 8 * 8;
  std::set<int> at;
  for (int p : {0, 5, 8, 15, 16, 23, 31, n / 2, steps_end - 16, steps_end - 9, steps_end - 8, steps_end - 1, steps_end,
                n - 1})
    if (p >= 0 && p < n) at.insert(p);
  return at;
}

// The ordinary arguments (every one in [0.2475, 708.4014)), and the MPFR error
// of each (argument, result) pair met, kept.
struct Pool {
  std::vector<double> x;
  qor_test::UnaryErrorMemo errors{mpfr_sinh};
  Pool() {
    std::mt19937_64 rng(20270101);
    std::uniform_real_distribution<double> near(0.2475, 30.0), wide(0.2475, 708.4);
    for (int i = 0; i < 1200; ++i) {
      const double v = i % 4 == 3 ? wide(rng) : near(rng);
      x.push_back(rng() & 1 ? -v : v);
    }
  }
  double error(double r, double arg) { return errors(r, arg); }
};

// The result an infinite, NaN, overflowing or zero argument has, bit for bit.
bool exact_result(double x, uint64_t& expected) {
  if (std::isnan(x)) {
    expected = ~uint64_t{0};  // the all-ones NaN, whatever the argument's
    return true;
  }
  if (std::fabs(x) >= kOverflowFrom) {
    expected = std::bit_cast<uint64_t>(std::copysign(kInf, x));
    return true;
  }
  if (x == 0.0) {
    expected = std::bit_cast<uint64_t>(x);
    return true;
  }
  return false;
}

void check_call(int n, const std::vector<int>& at, const Special& s, int offset, bool in_place, uint32_t denormals,
                double bound, Pool& pool, std::mt19937_64& rng) {
  std::vector<double> args(n);
  const size_t from = rng() % pool.x.size();
  for (int i = 0; i < n; ++i) args[i] = pool.x[(from + i) % pool.x.size()];
  for (int place : at) args[place] = s.value;
  std::vector<double> in(n + 4), out(n + 4, 7.0);
  for (int i = 0; i < n; ++i) in[offset + i] = args[i];
  double* r = (in_place ? in.data() : out.data()) + offset;
  vmtest::Recording rec(denormals);
  qor_zam_kernel_dSinh_ttab[ZAM_SLOT_HA](n, in.data() + offset, r);
  std::ostringstream where;
  where << "n=" << n << " " << s.what << " at";
  for (int place : at) where << " " << place;
  where << " offset " << offset << (in_place ? " in place" : "") << (denormals == ZAM_DENORMALS_FLUSH ? " flushing" : "");
  std::vector<int> overflowing;
  for (int i = 0; i < n; ++i) {
    const double x = args[i];
    uint64_t expected = 0;
    if (exact_result(x, expected)) {
      EXPECT_EQ(std::bit_cast<uint64_t>(r[i]), expected) << where.str() << ": element " << i << " x=" << x << " r=" << r[i];
      if (std::isfinite(x) && x != 0.0) overflowing.push_back(i);
    } else {
      EXPECT_LE(pool.error(r[i], x), bound) << where.str() << ": element " << i << " x=" << x << " r=" << r[i];
    }
  }
  ASSERT_EQ(vmtest::reports().size(), overflowing.size()) << where.str();
  for (size_t k = 0; k < overflowing.size(); ++k) {
    EXPECT_EQ(vmtest::reports()[k].index, overflowing[k]) << where.str();
    EXPECT_EQ(vmtest::reports()[k].status, ZAM_STATUS_OVERFLOW) << where.str();
  }
}

TEST(DSinhLongCalls, LengthsAcrossTheStepsWithSpecialsPlaced) {
  const double bound = vmtest::declared_slot_ulps("dSinh")[ZAM_SLOT_HA];
  std::mt19937_64 rng(20270101);
  Pool pool;
  std::vector<int> lengths;
  for (int n = 88; n <= 136; ++n) lengths.push_back(n);
  lengths.push_back(200);
  lengths.push_back(1000);
  for (uint32_t denormals : {ZAM_DENORMALS_KEEP, ZAM_DENORMALS_FLUSH}) {
    for (int n : lengths) {
      for (const Special& s : kSpecials) {
        std::vector<std::vector<int>> placings;
        if (s.value == 0.0 && !std::signbit(s.value)) {
          placings.push_back({});
        } else {
          for (int place : places(n)) {
            placings.push_back({place});
            // a second one two steps on: a run of one step between them
            if (place + 17 < n) placings.push_back({place, place + 17});
          }
        }
        for (const std::vector<int>& at : placings) {
          for (int offset = 0; offset < 4; ++offset) {
            check_call(n, at, s, offset, false, denormals, bound, pool, rng);
            check_call(n, at, s, offset, true, denormals, bound, pool, rng);
          }
        }
      }
    }
  }
}

// Runs of steps in which elements below 0.2475 stand among the common ones:
// each step a mix of common arguments, arguments in [0.035, 0.2475), in
// [2^-200, 0.035) spread over their exponents, and the edges 2^-200 and the
// double below it, with its share of small elements drawn anew for every
// step (none, one, a few or all), so that such steps follow common ones and
// each other. Every result is checked against MPFR within the slot's bound,
// and no element is reported.
TEST(DSinhLongCalls, StepsWithSmallElementsAmongCommonOnes) {
  const double bound = vmtest::declared_slot_ulps("dSinh")[ZAM_SLOT_HA];
  std::mt19937_64 rng(20270102);
  Pool pool;
  std::uniform_real_distribution<double> small(0.035, 0.2475), exponent(-200.0, std::log2(0.035));
  const double edge = 0x1p-200, below_edge = std::nextafter(0x1p-200, 0.0);
  auto small_value = [&]() {
    const uint64_t kind = rng() % 8;
    const double v = kind < 4   ? small(rng)
                     : kind < 7 ? std::exp2(exponent(rng))
                     : (rng() & 1 ? edge : below_edge);
    return rng() & 1 ? -v : v;
  };
  for (int n : {31, 32, 33, 39, 40, 47, 96, 97, 103, 128, 136, 1000}) {
    for (int round = 0; round < 6; ++round) {
      std::vector<double> args(n);
      const size_t from = rng() % pool.x.size();
      for (int step = 0; step * 8 < n; ++step) {
        const int share[] = {0, 1, 3, 8};
        const int count = share[rng() % 4];
        for (int e = step * 8; e < std::min(n, step * 8 + 8); ++e)
          args[e] = static_cast<int>(rng() % 8) < count ? small_value() : pool.x[(from + e) % pool.x.size()];
      }
      for (int offset = 0; offset < 4; ++offset) {
        for (bool in_place : {false, true}) {
          std::vector<double> in(n + 4), out(n + 4, 7.0);
          for (int i = 0; i < n; ++i) in[offset + i] = args[i];
          double* r = (in_place ? in.data() : out.data()) + offset;
          vmtest::Recording rec(ZAM_DENORMALS_KEEP);
          qor_zam_kernel_dSinh_ttab[ZAM_SLOT_HA](n, in.data() + offset, r);
          for (int i = 0; i < n; ++i)
            EXPECT_LE(pool.error(r[i], args[i]), bound)
                << "n=" << n << " offset " << offset << (in_place ? " in place" : "") << ": element " << i
                << " x=" << args[i] << " r=" << r[i];
          EXPECT_TRUE(vmtest::reports().empty()) << "n=" << n;
        }
      }
    }
  }
}

}  // namespace
