// The double inverse hyperbolic tangent, high accuracy, takes calls of eight
// elements and more in batches of 128 whose two passes run over stretches of
// ordinary pairs (2^-8 <= |x| < 1 for both elements) written out for the x87
// unit; a pair with any other element (the series below 2^-8, a zero, a
// subnormal, a NaN, +-1, a domain error, an infinity) goes to the
// single-element routine, both of its elements. These calls cross each
// switch: lengths around eight (shorter calls take the batch walk without
// the stretches), around one, two and several batches, a break at the edges
// of the batches and of the stretches, at the first and last pairs, beside
// another break; out of place and in place, at four alignments. A pair's
// two results share one division, so each result is checked bit for bit
// against a call of that pair alone (a last odd element: a call of three,
// where it is the odd one too) and, for ordinary arguments, against MPFR
// within the declared bound; the reports are those of the elements with
// |x| >= 1, in increasing order, each with its own index and status.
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

Kernel<double> high() { return qor_zam_kernel_dAtanh_ttab[1]; }

struct Special {
  const char* what;
  double value;
};
const Special kSpecials[] = {
    {"series", 0.001},
    {"below 2^-8", -std::bit_cast<double>(0x3F6FFFFFFFFFFFFFull)},
    {"-0", -0.0},
    {"subnormal", std::bit_cast<double>(0x000000000000ABCDull)},
    {"NaN", std::bit_cast<double>(0x7FF8000000000123ull)},
    {"negative NaN", std::bit_cast<double>(0xFFF0000000000456ull)},
    {"1", 1.0},
    {"-1", -1.0},
    {"domain", 1.5},
    {"-inf", -std::numeric_limits<double>::infinity()},
    // Ordinary ones at the ends of the range, where the loops' tables end.
    {"2^-8", 0x1p-8},
    {"largest below 1", -std::bit_cast<double>(0x3FEFFFFFFFFFFFFFull)},
};

// Where a break goes in a call of n: the batches' edges, the first and last
// pairs, the middle.
std::set<int32_t> places(int32_t n) {
  std::set<int32_t> at;
  for (int32_t p : {0, 1, 2, 3, 126, 127, 128, 129, 130, 131, 254, 255, 256, 257, 383, 384, 385, n / 2, n - 4, n - 3,
                    n - 2, n - 1})
    if (p >= 0 && p < n) at.insert(p);
  return at;
}

// Ordinary arguments of both signs: most uniform in [2^-8, 1), some near 1
// (up to the largest double below it), some just above 2^-8.
struct Pool {
  std::vector<double> x;
  qor_test::UnaryErrorMemo errors{mpfr_atanh};
  Pool() {
    std::mt19937_64 rng(20270101);
    std::uniform_real_distribution<double> any(0x1p-8, 1.0), unit(0.0, 1.0);
    std::uniform_int_distribution<int> bits(1, 53);
    for (int i = 0; i < 1500; ++i) {
      double v;
      if (i % 9 == 4) {
        v = 1.0 - std::ldexp(1.0 + unit(rng), -bits(rng) - 1);
      } else if (i % 13 == 6) {
        v = 0x1p-8 * (1.0 + unit(rng) * 0x1p-4);
      } else {
        v = any(rng);
      }
      x.push_back(i % 3 == 1 ? -v : v);
    }
  }
  double error(double r, double arg) { return errors(r, arg); }
};

bool ordinary(double x) { return std::fabs(x) >= 0x1p-8 && std::fabs(x) < 1.0; }

// The reports a call gives for x at index i: status 2 at +-1, 1 beyond and
// at the infinities, none otherwise (NaNs included).
int32_t status_of(double x) {
  if (std::isnan(x) || std::fabs(x) < 1.0) return 0;
  return std::fabs(x) == 1.0 ? ZAM_STATUS_SING : ZAM_STATUS_ERRDOM;
}

TEST(DAtanhLongCalls, LengthsAcrossTheBatchesWithSpecialsPlaced) {
  const double bound = vmtest::declared_slot_ulps("dAtanh")[1];
  Pool pool;
  // The results of short calls (a pair, or three for the last odd element),
  // kept by their arguments.
  std::map<std::vector<uint64_t>, std::vector<uint64_t>> short_calls;
  auto short_call = [&](std::vector<double> x) {
    std::vector<uint64_t> key;
    for (double v : x) key.push_back(std::bit_cast<uint64_t>(v));
    const auto found = short_calls.find(key);
    if (found != short_calls.end()) return found->second;
    std::vector<double> r(x.size());
    vmtest::Recording rec;
    high()(static_cast<int32_t>(x.size()), x.data(), r.data());
    std::vector<uint64_t> out;
    for (double v : r) out.push_back(std::bit_cast<uint64_t>(v));
    short_calls.emplace(key, out);
    return out;
  };
  const int32_t lengths[] = {6, 7, 8, 9, 10, 16, 17, 33, 127, 128, 129, 130, 131, 132, 255, 256, 257, 258, 259, 383, 384, 385, 1000, 1001, 4096};
  int32_t shift = 0;
  for (int32_t n : lengths) {
    std::vector<vmtest::BrokenRun<double>> runs = {{n, {}, "none"}};
    for (const Special& s : kSpecials)
      for (int32_t at : places(n)) runs.push_back({n, {{at, s.value}}, s.what});
    // Breaks beside each other, in one pair, and in batches after each other.
    runs.push_back({n, {{2, 0.001}, {3, 1.5}, {4, -1.0}}, "three in a row"});
    if (n >= 128) runs.push_back({n, {{126, 1.0}, {127, 0.0}}, "one pair, last of the batch"});
    if (n > 260) runs.push_back({n, {{130, 2.0}, {250, 0.001}, {257, kSpecials[4].value}}, "three in two batches"});
    for (const vmtest::BrokenRun<double>& run : runs) {
      ++shift;
      const std::vector<double> args = vmtest::broken_run_arguments(
          run, [&](int32_t i) { return pool.x[static_cast<size_t>(i + 7 * shift) % pool.x.size()]; });
      std::vector<std::pair<int32_t, int32_t>> want;
      for (int32_t i = 0; i < n; ++i)
        if (status_of(args[i]) != 0) want.emplace_back(i, status_of(args[i]));
      std::vector<uint64_t> expected(n);
      for (int32_t i = 0; i + 1 < n; i += 2) {
        const std::vector<uint64_t> pair = short_call({args[i], args[i + 1]});
        expected[i] = pair[0];
        expected[i + 1] = pair[1];
      }
      if (n & 1) expected[n - 1] = short_call({args[n - 3], args[n - 2], args[n - 1]})[2];
      vmtest::for_each_placement([&](int32_t offset, bool in_place) {
        vmtest::Placement<double> at(n, offset, in_place);
        std::copy(args.begin(), args.end(), at.a);
        std::vector<std::pair<int32_t, int32_t>> got;
        {
          vmtest::Recording rec;
          high()(n, at.a, at.r);
          for (const vmtest::Report& r : vmtest::reports()) got.emplace_back(r.index, r.status);
        }
        EXPECT_EQ(got, want) << "n " << n << " " << run.what << " offset " << offset << " in place " << in_place;
        int32_t wrong = 0;
        for (int32_t i = 0; i < n && wrong < 3; ++i) {
          const double r = at.r[i];
          const bool same = std::bit_cast<uint64_t>(r) == expected[i];
          const bool close = !ordinary(args[i]) || pool.error(r, args[i]) <= bound;
          if (!same || !close) {
            ++wrong;
            ADD_FAILURE() << "n " << n << " " << run.what << " offset " << offset << " in place " << in_place
                          << " element " << i << ": atanh(" << args[i] << ") = " << r
                          << (same ? "" : ", not what the short call gives")
                          << (close ? "" : ", beyond the declared bound");
          }
        }
      });
    }
  }
}

}  // namespace
