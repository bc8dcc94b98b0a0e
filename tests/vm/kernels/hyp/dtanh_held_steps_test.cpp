// The double hyperbolic tangent takes longer calls in steps: at high
// accuracy from 16 elements in steps of 8 with one held (the next step's
// records and Horner steps beside the held step's compensated end) and from
// 24 elements in steps of 12 in one asm loop, from 32 elements in steps of 12
// in the kernel of low accuracy and enhanced performance (one asm loop); in
// both loops each step's six vectors go side by side and the next step's
// records are found among them; a step with a magnitude from 20 on, an
// infinity or a NaN goes through the loop of the short calls on its own,
// and so do the elements after the last step. These calls cross
// each of those switches in every slot: every length from 1 to 80 and 1000,
// a special element placed in the first step, the held step, the step that
// leaves the run of held steps and the elements after the steps; out of
// place and in place, at four alignments, keeping and flushing denormals.
// Every result is checked against MPFR within the slot's declared bound (+-1
// exactly for an infinity and from 20 on, a NaN bit for bit), and nothing is
// reported.
#include <gtest/gtest.h>
#include <mpfr.h>
#include <xmmintrin.h>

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
#include "tests/support/declared_bounds.h"
#include "tests/support/ulp.h"
#include "tests/support/vm_kernel_support.h"

namespace {

const int kSlots[] = {ZAM_SLOT_LA, ZAM_SLOT_HA, ZAM_SLOT_EP};
const char* const kSlotNames[] = {"LA", "HA", "EP"};

struct Special {
  const char* what;
  double value;
};
const Special kSpecials[] = {
    {"none", 0.0},
    {"20", 20.0},
    {"just below 20", 19.999999999999996},
    {"-25", -25.0},
    {"huge", 1e300},
    {"+inf", std::numeric_limits<double>::infinity()},
    {"-inf", -std::numeric_limits<double>::infinity()},
    {"NaN", std::bit_cast<double>(0x7FF8000000000123ull)},
    {"-NaN", std::bit_cast<double>(0xFFF8000000000456ull)},
    {"tiny normal", 0x1.15c87bfff8bcdp-1004},
    {"signalling NaN", std::bit_cast<double>(0x7FF4000000000001ull)},
    {"-signalling NaN", std::bit_cast<double>(0xFFF0000000000005ull)},
    {"[16, 20)", -19.0615474653985},
    {"just below 1/8", 0.12499999999999999},
};

// Where a special element goes in a call of n: the first step, the one after
// it, a middle one, the last whole step, the elements after the steps.
std::set<int> places(int n) {
  std::set<int> at;
  for (int p : {0, 3, 7, 8, 11, 12, 15, 16, 23, 24, 35, 36, n / 2, n - 13, n - 12, n - 9, n - 8, n - 5, n - 4, n - 3, n - 1})
    if (p >= 0 && p < n) at.insert(p);
  return at;
}

double expected_exact(double x) {
  if (std::isnan(x) || x == 0.0) return x;
  return std::copysign(1.0, x);  // |x| >= 20
}

// The ordinary arguments: a pool taken from a random place on, and the MPFR
// error of each (argument, result) pair met, kept.
struct Pool {
  std::vector<double> x;
  qor_test::UnaryErrorMemo errors{mpfr_tanh};
  Pool() {
    std::mt19937_64 rng(20270102);
    std::uniform_real_distribution<double> ordinary(-6.0, 6.0);
    for (int i = 0; i < 1500; ++i) x.push_back(ordinary(rng));
  }
  double error(double r, double arg) { return errors(r, arg); }
};

void check_call(int slot, int n, int place, const Special& s, int offset, bool in_place, uint32_t denormals,
                double bound, Pool& pool, std::mt19937_64& rng) {
  std::vector<double> args(n);
  const size_t from = rng() % pool.x.size();
  for (int i = 0; i < n; ++i) args[i] = pool.x[(from + i) % pool.x.size()];
  if (place >= 0) args[place] = s.value;
  std::vector<double> in(n + 4), out(n + 4, 7.0);
  for (int i = 0; i < n; ++i) in[offset + i] = args[i];
  double* r = (in_place ? in.data() : out.data()) + offset;
  vmtest::Recording rec(denormals);
  qor_zam_kernel_dTanh_ttab[slot](n, in.data() + offset, r);
  const std::string where = std::string(kSlotNames[slot]) + " n=" + std::to_string(n) + " " + s.what + " at " + std::to_string(place) + " offset " +
                            std::to_string(offset) + (in_place ? " in place" : "") +
                            (denormals == ZAM_DENORMALS_FLUSH ? " flushing" : "");
  for (int i = 0; i < n; ++i) {
    const double x = args[i];
    if (std::isnan(x) || std::fabs(x) >= 20.0) {
      EXPECT_EQ(std::bit_cast<uint64_t>(r[i]), std::bit_cast<uint64_t>(expected_exact(x)))
          << where << ": element " << i << " x=" << x << " r=" << r[i];
    } else {
      EXPECT_LE(pool.error(r[i], x), bound)
          << where << ": element " << i << " x=" << x << " r=" << r[i];
    }
  }
  EXPECT_TRUE(vmtest::reports().empty()) << where;
}

TEST(DTanhHeldSteps, LengthsAcrossTheStepsWithSpecialsPlaced) {
  for (int slot : kSlots) {
  const double bound = vmtest::declared_slot_ulps("dTanh")[slot];
  std::mt19937_64 rng(20270102);
  Pool pool;
  std::vector<int> lengths;
  for (int n = 1; n <= 80; ++n) lengths.push_back(n);
  lengths.push_back(1000);
  for (uint32_t denormals : {ZAM_DENORMALS_KEEP, ZAM_DENORMALS_FLUSH}) {
    for (int n : lengths) {
      for (const Special& s : kSpecials) {
        const std::set<int> at = s.value == 0.0 ? std::set<int>{-1} : places(n);
        for (int place : at) {
          for (int offset = 0; offset < 4; ++offset) {
            check_call(slot, n, place, s, offset, false, denormals, bound, pool, rng);
            check_call(slot, n, place, s, offset, true, denormals, bound, pool, rng);
          }
        }
      }
    }
  }
  }
}

// tanh of a zero is exact, and of a finite magnitude from 20 on rounds to
// +-1: a call of zeros raises inexact exactly when it holds such an element,
// wherever it stands (the steps give +-1 there by exact operations, so the
// flag is the kernel's own). Infinities and NaNs (quiet) leave every flag
// unraised.
TEST(DTanhHeldSteps, InexactExactlyForSaturatedElements) {
  constexpr unsigned kFlags = 0x3Fu, kInexact = 0x20u;
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double x;
    unsigned flags;
  };
  const Case cases[] = {{0.0, 0}, {-0.0, 0}, {20.0, kInexact}, {-1e300, kInexact}, {inf, 0}, {-inf, 0},
                        {std::numeric_limits<double>::quiet_NaN(), 0}};
  for (int slot : kSlots) {
    for (int n : {1, 7, 8, 11, 12, 15, 16, 17, 20, 23, 24, 31, 32, 33, 40, 41, 44, 45, 64, 1000}) {
      for (int place : places(n)) {
        for (const Case& c : cases) {
          std::vector<double> a(n, 0.0), r;
          a[place] = c.x;
          const unsigned flags = vmtest::flags_of(qor_zam_kernel_dTanh_ttab[slot], a, r) & kFlags;
          EXPECT_EQ(flags, c.flags) << kSlotNames[slot] << " n=" << n << " x=" << c.x << " at " << place;
          for (int i = 0; i < n; ++i)
            EXPECT_EQ(std::bit_cast<uint64_t>(r[i]), std::bit_cast<uint64_t>(i == place ? expected_exact(c.x)
                                                                                        : a[i]))
                << kSlotNames[slot] << " n=" << n << " x=" << c.x << " at " << place << " element " << i;
        }
      }
    }
  }
}

}  // namespace
