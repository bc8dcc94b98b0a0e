// Double natural logarithm, high accuracy: calls of eight elements and more
// test each block of eight once on the high words of its arguments; a block
// whose lanes are all positive normal numbers away from 1 (high words
// outside [0x3FEFFC00, 0x3FF003FF], where the table logarithm's low part
// vanishes) runs the formula without lane masks, any other block as in the
// shorter calls.
// These calls cross each switch: lengths about eight and the blocks' edges,
// one argument of another kind placed at the first and last lane of a
// block, in the single vectors and the last element after the blocks; out
// of place and in place, at four alignments. Every result of a positive
// finite argument is within the slot's bound of MPFR's log, every other one
// is the exact value (-inf at zero, the default NaN below it, the NaN as
// it is, +inf); each is also the same bits as a call of that element alone,
// and the reports are those of the elements at or below zero, in order.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <set>
#include <vector>

#include "qor_vm.h"
#include "tests/support/ulp.h"
#include "tests/support/vm_kernel_support.h"
#include "tests/vm/kernels/broken_runs.h"

namespace {

using vmtest::Kernel;

constexpr int kHa = 1;
Kernel<double> ha() { return qor_zam_kernel_dLn_ttab[kHa]; }

// The high-accuracy regression bound (dln_test.cpp).
constexpr double kBound = 0.59;

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kDefaultNaN = std::bit_cast<double>(0xFFF8000000000000ull);

double from_bits(uint64_t b) { return std::bit_cast<double>(b); }

struct Odd {
  const char* what;
  double value;
};
// Arguments the block test refuses, or that sit at the ends of what it
// takes; the positive finite ones among them are checked against MPFR.
const Odd kOdd[] = {
    {"+0", 0.0},
    {"-0", -0.0},
    {"-1", -1.0},
    {"-smallest", -from_bits(1)},
    {"-inf", -kInf},
    {"+inf", kInf},
    {"quiet NaN", from_bits(0x7FF8000000000123ull)},
    {"signalling NaN", from_bits(0x7FF0000000000456ull)},
    {"negative NaN", from_bits(0xFFF4000000000789ull)},
    {"largest", std::numeric_limits<double>::max()},
    {"smallest normal", std::numeric_limits<double>::min()},
    {"largest subnormal", from_bits(0x000FFFFFFFFFFFFFull)},
    {"subnormal", from_bits(0x000000000000ABCDull)},
    {"1", 1.0},
    {"below 1", from_bits(0x3FEFFFFFFFFFFFFFull)},
    {"above 1", from_bits(0x3FF0000000000001ull)},
    {"first near 1", from_bits(0x3FEFFC0000000000ull)},
    {"below the first near 1", from_bits(0x3FEFFBFFFFFFFFFFull)},
    {"last near 1", from_bits(0x3FF003FFFFFFFFFFull)},
    {"above the last near 1", from_bits(0x3FF0040000000000ull)},
    {"2", 2.0},
    {"just below 2", from_bits(0x3FFFFFFFFFFFFFFFull)},
    {"0.5", 0.5},
};

bool positive_finite(double x) { return std::isfinite(x) && x > 0.0; }

// The exact result of any other argument; a NaN comes back as it is.
double exact(double x) {
  if (std::isnan(x)) return x;
  if (x == 0.0) return -kInf;
  if (x < 0.0) return kDefaultNaN;
  return kInf;
}

std::set<int32_t> places(int32_t n) {
  std::set<int32_t> at;
  for (int32_t p : {0, 1, 6, 7, 8, 9, 15, 16, 23, n / 2, n - 3, n - 2, n - 1})
    if (p >= 0 && p < n) at.insert(p);
  return at;
}

// Ordinary arguments: the benchmark's range, every binade, and a few close
// to 1 on either side of the near-1 range.
std::vector<double> pool(int32_t n, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> wide(0.001, 1000.0), unit(1.0, 2.0), near(-0x1p-8, 0x1p-8);
  std::vector<double> x(n);
  for (int32_t i = 0; i < n; ++i) {
    switch (rng() % 8) {
      case 0: x[i] = std::ldexp(unit(rng), static_cast<int>(rng() % 2040) - 1020); break;
      case 1: x[i] = 1.0 + near(rng); break;
      default: x[i] = wide(rng); break;
    }
  }
  return x;
}

void check_call(const std::vector<double>& args, int32_t offset, bool in_place, const char* what) {
  const int32_t n = static_cast<int32_t>(args.size());
  // Each element alone: a call of one takes the shorter calls' route, so a
  // long call's result must be the same bits whatever block it is in.
  std::vector<double> alone(n);
  {
    vmtest::Recording rec(0);
    for (int32_t i = 0; i < n; ++i) alone[i] = vmtest::run_one(ha(), args[i]);
  }
  vmtest::Placement<double> p(n, offset, in_place);
  for (int32_t i = 0; i < n; ++i) p.a[i] = args[i];
  vmtest::Recording rec(0);
  ha()(n, p.a, p.r);
  std::vector<int32_t> expected_reports;
  for (int32_t i = 0; i < n; ++i) {
    const double x = args[i];
    const double y = p.r[i];
    if (x <= 0.0 || x == -kInf) expected_reports.push_back(i);
    EXPECT_EQ(std::bit_cast<uint64_t>(y), std::bit_cast<uint64_t>(alone[i]))
        << what << " n=" << n << " i=" << i << " x=" << x << " y=" << y;
    if (x == 1.0) {
      EXPECT_EQ(std::bit_cast<uint64_t>(y), 0u) << what << " n=" << n << " i=" << i;
    } else if (positive_finite(x)) {
      EXPECT_LE(qor_test::ulp_error_unary(y, x, mpfr_log), kBound)
          << what << " n=" << n << " i=" << i << " x=" << x << " y=" << y;
    } else {
      EXPECT_EQ(std::bit_cast<uint64_t>(y), std::bit_cast<uint64_t>(exact(x)))
          << what << " n=" << n << " i=" << i << " x=" << x << " y=" << y;
    }
  }
  ASSERT_EQ(vmtest::reports().size(), expected_reports.size()) << what << " n=" << n;
  for (size_t k = 0; k < expected_reports.size(); ++k)
    EXPECT_EQ(vmtest::reports()[k].index, expected_reports[k]) << what;
}

TEST(DLnLongCalls, BreaksAtTheBlocksEdges) {
  for (int32_t n : {7, 8, 9, 10, 15, 16, 17, 23, 24, 25, 31, 33, 40, 1000}) {
    const std::vector<double> base = pool(n, 1000 + n);
    for (const Odd& odd : kOdd) {
      for (int32_t at : places(n)) {
        std::vector<double> args = base;
        args[at] = odd.value;
        vmtest::for_each_placement([&](int32_t offset, bool in_place) { check_call(args, offset, in_place, odd.what); });
      }
    }
  }
}

// Whole blocks within the near-1 range and at its edges, ±1000 ulps, beside
// blocks away from it; and a block of table-row edges in every binade.
TEST(DLnLongCalls, NearOneAndRowEdges) {
  std::vector<double> args = pool(128, 5);
  std::mt19937_64 rng(9);
  const uint64_t edges[] = {0x3FEFFC0000000000ull, 0x3FF0040000000000ull, 0x3FF0000000000000ull};
  for (int32_t i = 8; i < 40; ++i) args[i] = from_bits(edges[i % 3] + (rng() % 2001) - 1000);
  for (int32_t i = 48; i < 56; ++i) args[i] = 1.0 + std::ldexp(static_cast<double>(i - 52), -12);
  for (int32_t i = 64; i < 128; ++i) {
    const uint64_t j = rng() % 513, e = 1 + rng() % 2045;
    args[i] = from_bits((e << 52) + (j << 43) - (uint64_t{1} << 42) + (rng() % 2001) - 1000);
  }
  vmtest::for_each_placement([&](int32_t offset, bool in_place) { check_call(args, offset, in_place, "near 1"); });
}

// Long runs of covered blocks, broken by one or two arguments of another
// kind at the first or last lane of blocks around each sixteenth block and
// at the end, so that runs end early, end at their longest and start again.
TEST(DLnLongCalls, LongRunsOfCoveredBlocks) {
  for (int32_t n : {31, 32, 40, 128, 129, 135, 136, 257, 520}) {
    const std::vector<double> base = pool(n, 3000 + n);
    vmtest::for_each_placement([&](int32_t offset, bool in_place) { check_call(base, offset, in_place, "none"); });
    for (int32_t block : {0, 14, 15, 16, 17, 31, 32, 33, 64}) {
      if (8 * block + 7 >= n) continue;
      for (int32_t lane : {0, 7}) {
        std::vector<double> args = base;
        args[8 * block + lane] = kOdd[2 + lane % 3].value;
        if (block + 20 < n / 8) args[8 * (block + 20) + 7 - lane] = 0.0;
        vmtest::for_each_placement(
            [&](int32_t offset, bool in_place) { check_call(args, offset, in_place, kOdd[2 + lane % 3].what); });
      }
    }
  }
}

}  // namespace
