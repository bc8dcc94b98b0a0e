// The double hyperbolic cosine takes calls of 16 elements and more, in every
// slot, through its long-call walk: a run of blocks of sixteen with no
// element for the scalar routine goes through a software pipeline at once,
// and the walk goes on after them; a block
// with such an element, and the head, blocks of eight, pairs and last
// element, go as in short calls.
// These calls cross each switch: every length from 1 to 80, then 1000 and
// 4096, a special element placed at the edges of the blocks of sixteen and
// eight and among the elements after them; out of place and in place, at
// four alignments, keeping and flushing denormals. Every result is checked
// against MPFR within the slot's declared bound (exactly for an overflow,
// an infinity and a NaN); the overflowing elements, and only they, are
// reported, in increasing order. At each report the elements of the units
// before the reported element's unit (the head, steps of eight, pairs) hold
// their final results and the elements after its unit are still untouched:
// a block of sixteen holding a reported element goes as its two steps of
// eight. Nothing after the call's last element is stored.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "qor_vm.h"
#include "tests/support/callback_mode.h"
#include "tests/support/declared_bounds.h"
#include "tests/support/ulp.h"
#include "tests/support/vm_kernel_support.h"
#include "tests/vm/kernels/broken_runs.h"

namespace {

struct Special {
  const char* what;
  double value;
};
const double kInf = std::numeric_limits<double>::infinity();
const Special kSpecials[] = {
    {"none", 0.0},
    {"overflow bound", 710.475860073944},
    {"-1e300", -1e300},
    {"lane bound", 707.7001953125},
    {"below the lane bound", -707.7001953124999},
    {"+inf", kInf},
    {"-inf", -kInf},
    {"NaN", std::bit_cast<double>(0x7FF8000000000123ull)},
    {"subnormal", 4.9406564584124654e-324},
};

// Where a special element goes in a call of n: the first block, the edges of
// the blocks of sixteen and eight (from either end), the elements after them.
std::set<int> places(int n) {
  std::set<int> at;
  // (511 to 528: around the end of the thirty-second block of sixteen.)
  for (int p : {0, 1, 2, 15, 16, 17, 31, 32, 33, 47, 48, n / 2, 511, 512, 513, 527, 528, n - 18, n - 17, n - 16, n - 9,
                n - 8, n - 3, n - 2, n - 1})
    if (p >= 0 && p < n) at.insert(p);
  return at;
}

bool overflows(double x) { return std::isfinite(x) && std::fabs(x) >= 710.475860073944; }

// The ordinary arguments: a pool taken from a random place on, and the MPFR
// error of each (argument, result) pair met, kept.
struct Pool {
  std::vector<double> x;
  qor_test::UnaryErrorMemo errors{mpfr_cosh};
  Pool() {
    std::mt19937_64 rng(20270101);
    std::uniform_real_distribution<double> near(-25.0, 25.0), wide(-707.0, 707.0);
    for (int i = 0; i < 1500; ++i) x.push_back(i % 8 == 7 ? wide(rng) : near(rng));
  }
  double error(double r, double arg) { return errors(r, arg); }
};

// The units of a call of n at a: the head to the 16-byte boundary, blocks of
// sixteen (settled as two steps of eight) and of eight while they fit,
// pairs, the last element.
int32_t unit_begin(const double* a, int32_t n, int32_t i, int32_t& end) {
  const auto address = reinterpret_cast<uintptr_t>(a);
  int32_t at = std::min<int32_t>(static_cast<int32_t>(((16 - address % 16) % 16) / 8), n);
  if (i < at) {
    end = at;
    return 0;
  }
  for (int32_t size : {16, 8, 2, 1}) {
    while (n - at >= size) {
      if (i < at + size) {
        // A block of sixteen is settled and stored as its two steps of eight.
        const int32_t begin = size == 16 ? at + (i - at) / 8 * 8 : at;
        end = size == 16 ? begin + 8 : at + size;
        return begin;
      }
      at += size;
    }
  }
  end = n;
  return at;
}

// What the callback sees of the call in progress.
struct Seen {
  int32_t index;
  std::vector<double> r;
};
struct CallState {
  const double* a = nullptr;
  const double* r = nullptr;
  int32_t n = 0;
  std::vector<Seen> seen;
};
CallState& call_state() {
  static CallState state;
  return state;
}
int snapshot_callback(ZamErrorContext* context) {
  CallState& s = call_state();
  s.seen.push_back({context->index, std::vector<double>(s.r, s.r + s.n)});
  return 0;
}

// A call of n on ordinary arguments from the pool with the breaks placed.
void check_breaks(vmtest::Kernel<double> kernel, double bound, int n, const std::vector<std::pair<int, double>>& breaks,
                  const std::string& what, int offset, bool in_place, Pool& pool, std::mt19937_64& rng,
                  const std::string& slot_name) {
  std::vector<double> args(n);
  const size_t from = rng() % pool.x.size();
  for (int i = 0; i < n; ++i) args[i] = pool.x[(from + i) % pool.x.size()];
  for (const auto& [place, value] : breaks) args[place] = value;
  vmtest::Placement<double> at(n, offset, in_place);
  for (int i = 0; i < n; ++i) at.a[i] = args[i];
  if (!in_place)
    for (int i = 0; i < n; ++i) at.r[i] = 7.25;
  // What follows the call's elements in its storage, which no store may reach.
  double* const tail_begin = at.r + n;
  double* const tail_end = (in_place ? at.storage.data() : at.out.data()) + (in_place ? at.storage : at.out).size();
  for (double* t = tail_begin; t < tail_end; ++t) *t = -3.5;
  const std::vector<double> before(at.r, at.r + n);
  CallState& state = call_state();
  state = CallState{at.a, at.r, n, {}};
  kernel(n, at.a, at.r);
  const std::string where =
      slot_name + " n=" + std::to_string(n) + " " + what + " offset " + std::to_string(offset) + (in_place ? " in place" : "");
  for (const double* t = tail_begin; t < tail_end; ++t)
    EXPECT_EQ(std::bit_cast<uint64_t>(*t), std::bit_cast<uint64_t>(-3.5))
        << where << ": element " << (t - at.r) << ", after the call's last, was stored";
  std::vector<int32_t> expected_reports;
  for (int i = 0; i < n; ++i) {
    const double x = args[i], r = at.r[i];
    if (std::isnan(x)) {
      EXPECT_TRUE(std::isnan(r)) << where << ": element " << i;
    } else if (std::isinf(x) || overflows(x)) {
      EXPECT_EQ(r, kInf) << where << ": element " << i << " x=" << x;
      if (overflows(x)) expected_reports.push_back(i);
    } else {
      EXPECT_LE(pool.error(r, x), bound) << where << ": element " << i << " x=" << x << " r=" << r;
    }
  }
  ASSERT_EQ(state.seen.size(), expected_reports.size()) << where;
  for (size_t k = 0; k < state.seen.size(); ++k) {
    const Seen& seen = state.seen[k];
    EXPECT_EQ(seen.index, expected_reports[k]) << where;
    int32_t end = 0;
    const int32_t begin = unit_begin(at.a, n, seen.index, end);
    for (int32_t j = 0; j < begin; ++j)
      EXPECT_EQ(std::bit_cast<uint64_t>(seen.r[j]), std::bit_cast<uint64_t>(at.r[j]))
          << where << ": at the report of " << seen.index << ", element " << j << " is not stored yet";
    for (int32_t j = end; j < n; ++j)
      EXPECT_EQ(std::bit_cast<uint64_t>(seen.r[j]), std::bit_cast<uint64_t>(before[j]))
          << where << ": at the report of " << seen.index << ", element " << j << " is already stored";
  }
}

void check_call(vmtest::Kernel<double> kernel, double bound, int n, int place, const Special& s,
                int offset, bool in_place, Pool& pool, std::mt19937_64& rng, const std::string& slot_name) {
  std::vector<std::pair<int, double>> breaks;
  if (place >= 0) breaks.push_back({place, s.value});
  check_breaks(kernel, bound, n, breaks, std::string(s.what) + " at " + std::to_string(place), offset, in_place, pool,
               rng, slot_name);
}

TEST(DCoshLongCalls, LengthsAcrossTheRunsWithSpecialsPlaced) {
  const double (&bounds)[3] = vmtest::declared_slot_ulps("dCosh");
  const char* names[3] = {"LA", "HA", "EP"};
  std::mt19937_64 rng(20270101);
  Pool pool;
  std::vector<int> lengths;
  for (int n = 1; n <= 80; ++n) lengths.push_back(n);
  lengths.push_back(1000);
  lengths.push_back(4096);
  for (int slot = 0; slot < 3; ++slot) {
    for (uint32_t denormals : {ZAM_DENORMALS_KEEP, ZAM_DENORMALS_FLUSH}) {
      const qor_test::CallbackMode mode(snapshot_callback, denormals);
      const std::string name = std::string(names[slot]) + (denormals == ZAM_DENORMALS_FLUSH ? " flushing" : "");
      for (int n : lengths) {
        for (const Special& s : kSpecials) {
          const std::set<int> at = s.value == 0.0 ? std::set<int>{-1} : places(n);
          for (int place : at) {
            vmtest::for_each_placement([&](int32_t offset, bool in_place) {
              check_call(qor_zam_kernel_dCosh_ttab[slot], bounds[slot], n, place, s, offset, in_place, pool,
                         rng, name);
            });
          }
        }
      }
    }
  }
}

// A run of clean blocks goes through the pipeline until a block with an
// element for the scalar routine: such an element at each lane of a block
// deep in a run (seventeen places, so that every lane is met whichever the
// head), two broken blocks in a row, a run of one block, the last block and
// its last lane, the elements after the last block, and arguments beside the
// lane bound deep in a run. Checked as above, in every slot.
TEST(DCoshLongCalls, CleanRunsBrokenAtEachLane) {
  const double (&bounds)[3] = vmtest::declared_slot_ulps("dCosh");
  const char* names[3] = {"LA", "HA", "EP"};
  std::mt19937_64 rng(20270103);
  Pool pool;
  const double lane_bound = 707.7001953125;
  const double below = std::nextafter(lane_bound, 0.0);
  const Special breaks[] = {
      {"overflow", 800.0},  {"-1e300", -1e300},     {"+inf", kInf},
      {"-inf", -kInf},      {"NaN", std::bit_cast<double>(0x7FF8000000000123ull)},
      {"lane bound", lane_bound}, {"minus the lane bound", -lane_bound},
      {"signalling NaN", std::bit_cast<double>(0x7FF4000000000001ull)},
  };
  struct Case {
    int n;
    std::vector<std::pair<int, double>> breaks;
    const char* what;
  };
  std::vector<Case> cases = {
      {400, {}, "clean throughout"},
      {400, {{336, 800.0}, {352, -kInf}}, "two broken blocks in a row after a run"},
      {1000, {{17, -900.0}, {33, 1e300}, {999, 720.0}}, "a run of one block, a long run, the last element"},
      {129, {{128, kInf}}, "the last element after a run"},
      {128, {{127, -800.0}}, "the last lane of the last block"},
      {403, {{400, 750.0}}, "the elements after the last block"},
      {400,
       {{200, lane_bound}, {201, below}, {202, -below}, {203, -lane_bound}, {216, below}, {231, -below}},
       "beside the lane bound deep in a run"},
  };
  for (int slot = 0; slot < 3; ++slot) {
    for (uint32_t denormals : {ZAM_DENORMALS_KEEP, ZAM_DENORMALS_FLUSH}) {
      const qor_test::CallbackMode mode(snapshot_callback, denormals);
      const std::string name = std::string(names[slot]) + (denormals == ZAM_DENORMALS_FLUSH ? " flushing" : "");
      vmtest::for_each_placement([&](int32_t offset, bool in_place) {
        for (int place = 320; place <= 336; ++place)
          for (const Special& s : breaks)
            check_breaks(qor_zam_kernel_dCosh_ttab[slot], bounds[slot], 400, {{place, s.value}},
                         std::string(s.what) + " at " + std::to_string(place), offset, in_place, pool, rng, name);
        for (const Case& c : cases)
          check_breaks(qor_zam_kernel_dCosh_ttab[slot], bounds[slot], c.n, c.breaks, c.what, offset, in_place, pool,
                       rng, name);
      });
    }
  }
}

// Two runs of clean blocks with an overflowing element between them, and
// several such elements in one block and in consecutive blocks: every one
// is reported once, in order, and the results around them are the
// formula's.
TEST(DCoshLongCalls, SeveralReportsBetweenRuns) {
  const double (&bounds)[3] = vmtest::declared_slot_ulps("dCosh");
  Pool pool;
  const std::vector<std::vector<int>> patterns = {{40, 41, 55}, {16, 32, 48, 64}, {0, 100, 101, 200, 999}, {63, 64}};
  for (int slot = 0; slot < 3; ++slot) {
    const qor_test::CallbackMode mode(snapshot_callback, ZAM_DENORMALS_KEEP);
    for (const std::vector<int>& pattern : patterns) {
      for (int32_t offset = 0; offset < 4; ++offset) {
        const int n = 1000;
        std::vector<double> args(n);
        for (int i = 0; i < n; ++i) args[i] = pool.x[i];
        for (int p : pattern) args[p] = (p % 2 ? -1.0 : 1.0) * 800.0;
        vmtest::Placement<double> at(n, offset, false);
        for (int i = 0; i < n; ++i) at.a[i] = args[i];
        call_state() = CallState{at.a, at.r, n, {}};
        qor_zam_kernel_dCosh_ttab[slot](n, at.a, at.r);
        ASSERT_EQ(call_state().seen.size(), pattern.size()) << "slot " << slot;
        for (size_t k = 0; k < pattern.size(); ++k) EXPECT_EQ(call_state().seen[k].index, pattern[k]);
        for (int i = 0; i < n; ++i) {
          if (overflows(args[i])) {
            EXPECT_EQ(at.r[i], kInf);
          } else {
            EXPECT_LE(pool.error(at.r[i], args[i]), bounds[slot]) << "slot " << slot << " element " << i;
          }
        }
      }
    }
  }
}

}  // namespace
