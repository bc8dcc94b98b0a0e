// The double inverse hyperbolic cosine, high accuracy, takes calls of more
// than 128 elements through runs: batches of 128 whose elements are all
// ordinary (from 1.00048828125 on, finite) join one loop that goes on
// across batches, reducing sixteen elements ahead of the logarithms; a batch
// with any other element (a domain error, a NaN, +infinity, an argument of
// the series near 1) takes the two passes. These calls cross each switch:
// lengths around one, two and several batches and around the sixteen
// elements of the loop's lead, a break placed at the edges of the batches
// and sixteen elements from them; out of place and in place, at four
// alignments. Every result is checked bit for bit against the call of that
// element alone and, for ordinary arguments, against MPFR within the
// declared bound; the reports are those of the elements below 1, in
// increasing order, each with its own index.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "qor_vm.h"
#include "tests/support/declared_bounds.h"
#include "tests/support/ulp.h"
#include "tests/support/vm_kernel_support.h"
#include "tests/vm/kernels/broken_runs.h"

namespace {

using vmtest::Kernel;

Kernel<double> high() { return qor_zam_kernel_dAcosh_ttab[1]; }

struct Special {
  const char* what;
  double value;
};
const Special kSpecials[] = {
    {"below 1", 0.5},
    {"-0", -0.0},
    {"NaN", std::bit_cast<double>(0x7FF8000000000123ull)},
    {"negative NaN", std::bit_cast<double>(0xFFF0000000000456ull)},
    {"+inf", std::numeric_limits<double>::infinity()},
    {"series", 1.0002},
    {"below the series switch", std::bit_cast<double>(0x3FF001FFFFFFFFFFull)},
};

// Where a break goes in a call of n: the batches' edges and sixteen elements
// from them, the middle and the last elements.
std::set<int32_t> places(int32_t n) {
  std::set<int32_t> at;
  for (int32_t p : {0, 1, 15, 16, 17, 110, 111, 112, 126, 127, 128, 129, 143, 144, 145, 255, 256, 257, 383, 384, n / 2,
                    n - 18, n - 17, n - 16, n - 3, n - 2, n - 1})
    if (p >= 0 && p < n) at.insert(p);
  return at;
}

// Ordinary arguments: most in [1, 100], some over the whole range up to the
// largest double, the switch to the logarithm itself; the MPFR error of each
// (argument, result) pair met, kept.
struct Pool {
  std::vector<double> x;
  qor_test::UnaryErrorMemo errors{mpfr_acosh};
  Pool() {
    std::mt19937_64 rng(20270102);
    std::uniform_real_distribution<double> near(1.00048828125, 100.0), exponent(0.0, 1023.99);
    for (int i = 0; i < 1500; ++i) {
      if (i % 97 == 5) {
        x.push_back(1.00048828125);
      } else if (i % 211 == 7) {
        x.push_back(std::numeric_limits<double>::max());
      } else {
        x.push_back(i % 8 == 7 ? std::exp2(exponent(rng)) : near(rng));
      }
    }
  }
  double error(double r, double arg) { return errors(r, arg); }
};

bool below_one(double x) { return !std::isnan(x) && x < 1.0; }

TEST(DAcoshLongCalls, LengthsAcrossTheBatchesWithSpecialsPlaced) {
  const double bound = vmtest::declared_slot_ulps("dAcosh")[1];
  Pool pool;
  // The results of single-element calls, one per pool argument and special.
  std::map<uint64_t, uint64_t> alone;
  auto single = [&](double x) {
    const auto key = std::bit_cast<uint64_t>(x);
    const auto found = alone.find(key);
    if (found != alone.end()) return found->second;
    double r = 0.0;
    vmtest::Recording rec;
    high()(1, &x, &r);
    alone.emplace(key, std::bit_cast<uint64_t>(r));
    return std::bit_cast<uint64_t>(r);
  };
  const int32_t lengths[] = {129, 130, 131, 144, 145, 146, 147, 255, 256, 257, 258, 271, 272, 273, 274, 1000, 1001, 4096};
  int32_t shift = 0;
  for (int32_t n : lengths) {
    std::vector<vmtest::BrokenRun<double>> runs = {{n, {}, "none"}};
    for (const Special& s : kSpecials)
      for (int32_t at : places(n)) runs.push_back({n, {{at, s.value}}, s.what});
    // Two breaks in one batch and in batches after each other.
    runs.push_back({n, {{3, 0.5}, {100, kSpecials[2].value}}, "two in the first batch"});
    if (n > 260) runs.push_back({n, {{130, 0.5}, {250, 1.0002}}, "two in the second batch"});
    for (const vmtest::BrokenRun<double>& run : runs) {
      ++shift;
      const std::vector<double> args = vmtest::broken_run_arguments(
          run, [&](int32_t i) { return pool.x[static_cast<size_t>(i + 7 * shift) % pool.x.size()]; });
      std::vector<int32_t> want;
      for (int32_t i = 0; i < n; ++i)
        if (below_one(args[i])) want.push_back(i);
      vmtest::for_each_placement([&](int32_t offset, bool in_place) {
        vmtest::Placement<double> at(n, offset, in_place);
        std::copy(args.begin(), args.end(), at.a);
        std::vector<int32_t> got;
        {
          vmtest::Recording rec;
          high()(n, at.a, at.r);
          for (const vmtest::Report& r : vmtest::reports()) {
            EXPECT_EQ(r.status, ZAM_STATUS_ERRDOM);
            got.push_back(r.index);
          }
        }
        EXPECT_EQ(got, want) << "n " << n << " " << run.what << " offset " << offset << " in place " << in_place;
        int32_t wrong = 0;
        for (int32_t i = 0; i < n && wrong < 3; ++i) {
          const double r = at.r[i];
          const bool same = std::bit_cast<uint64_t>(r) == single(args[i]);
          const bool ordinary = !std::isnan(args[i]) && args[i] >= 1.0;
          const bool close = !ordinary || pool.error(r, args[i]) <= bound;
          if (!same || !close) {
            ++wrong;
            ADD_FAILURE() << "n " << n << " " << run.what << " offset " << offset << " in place " << in_place
                          << " element " << i << ": acosh(" << args[i] << ") = " << r
                          << (same ? "" : ", not what the element alone gives")
                          << (close ? "" : ", beyond the declared bound");
          }
        }
      });
    }
  }
}

}  // namespace
