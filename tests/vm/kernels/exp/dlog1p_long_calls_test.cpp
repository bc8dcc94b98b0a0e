// Double log(1 + x), every slot: calls of eight elements and more test each
// block of eight once on the high words of its arguments; a block whose
// lanes are all in (-1, upper] runs the vector formula without lane masks
// (low and high accuracy: without the per-lane choice of y' when every |x|
// is at least 2^-31), any other block goes lane by lane.
// These calls cross each switch: lengths about eight and the blocks' edges,
// one argument of another kind placed at the first and last lane of a
// block, in the single vectors and the last element after the blocks; out
// of place and in place, at four alignments. Every result of a finite
// argument above -1 is within the slot's bound of MPFR's log1p, every other
// one is the exact value (-inf at -1, the default NaN below it, the NaN made
// quiet, +inf); each is also the same bits as a call of that element alone,
// and the reports are those of the elements at or below -1, in order.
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

Kernel<double> slot(int s) { return qor_zam_kernel_dLog1p_ttab[s]; }

// The tests' regression bounds (dlog1p_test.cpp): LA, HA, EP.
constexpr double kBound[3] = {1.51, 0.68, 1.85e6};

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kDefaultNaN = std::bit_cast<double>(0xFFF8000000000000ull);

struct Odd {
  const char* what;
  double value;
};
// Arguments the block test refuses, or that sit at the ends of what it
// takes; the ordinary ones among them are checked against MPFR.
const Odd kOdd[] = {
    {"-1", -1.0},
    {"below -1", -1.0000000000000002},
    {"-2", -2.0},
    {"-inf", -kInf},
    {"+inf", kInf},
    {"quiet NaN", std::bit_cast<double>(0x7FF8000000000123ull)},
    {"signalling NaN", std::bit_cast<double>(0x7FF0000000000456ull)},
    {"negative NaN", std::bit_cast<double>(0xFFF4000000000789ull)},
    {"largest", std::numeric_limits<double>::max()},
    {"above the bound", std::bit_cast<double>(0x7F3FFFFFFFFFF001ull)},
    {"the bound", std::bit_cast<double>(0x7F3FFFFFFFFFF000ull)},
    {"below the bound, same high word", std::bit_cast<double>(0x7F3FFFFF00000000ull)},
    {"high word below the bound's", std::bit_cast<double>(0x7F3FFFFEFFFFFFFFull)},
    {"next above -1", -0.9999999999999999},
    {"tiny", 0x1p-40},
    {"-tiny", -0x1p-45},
    {"below the cut", std::bit_cast<double>(0x3DFFFFFFFFFFFFFFull)},
    {"the cut", 0x1p-31},
    {"-cut", -0x1p-31},
    {"subnormal", std::bit_cast<double>(0x000000000000ABCDull)},
    {"-subnormal", std::bit_cast<double>(0x800FFFFFFFFFFFFFull)},
    {"+0", 0.0},
    {"-0", -0.0},
};

// A finite argument above -1 has a result within the bound of MPFR's.
bool finite_above_minus_one(double x) { return std::isfinite(x) && x > -1.0; }

// The exact result of any other argument.
double exact(double x) {
  if (std::isnan(x)) return std::bit_cast<double>(std::bit_cast<uint64_t>(x) | 0x0008000000000000ull);
  if (x == -1.0) return -kInf;
  if (x < -1.0) return kDefaultNaN;
  return kInf;
}

std::set<int32_t> places(int32_t n) {
  std::set<int32_t> at;
  for (int32_t p : {0, 1, 6, 7, 8, 9, 15, 16, 23, n / 2, n - 3, n - 2, n - 1})
    if (p >= 0 && p < n) at.insert(p);
  return at;
}

// Ordinary arguments: most with |x| at least 2^-31 (the whole-block cut
// path), both signs, the benchmark's range and near -1.
std::vector<double> pool(int32_t n, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> wide(-0.9, 1000.0), unit(-1.0, 1.0);
  std::vector<double> x(n);
  for (int32_t i = 0; i < n; ++i) {
    switch (rng() % 4) {
      case 0: x[i] = wide(rng); break;
      case 1: x[i] = unit(rng); break;
      case 2: x[i] = std::ldexp(unit(rng), -static_cast<int>(rng() % 30)); break;
      default: x[i] = -1.0 + std::ldexp(1.0, -static_cast<int>(1 + rng() % 52)); break;
    }
  }
  return x;
}

void check_call(int s, const std::vector<double>& args, int32_t offset, bool in_place, const char* what,
                uint32_t denormals) {
  const int32_t n = static_cast<int32_t>(args.size());
  // Each element alone: a call of one takes the lane-by-lane route, so a
  // long call's result must be the same bits whatever block it is in.
  std::vector<double> alone(n);
  {
    vmtest::Recording rec(denormals);
    for (int32_t i = 0; i < n; ++i) alone[i] = vmtest::run_one(slot(s), args[i]);
  }
  vmtest::Placement<double> p(n, offset, in_place);
  for (int32_t i = 0; i < n; ++i) p.a[i] = args[i];
  vmtest::Recording rec(denormals);
  slot(s)(n, p.a, p.r);
  std::vector<int32_t> expected_reports;
  for (int32_t i = 0; i < n; ++i) {
    const double x = args[i];
    const double y = p.r[i];
    if (x <= -1.0) expected_reports.push_back(i);
    EXPECT_EQ(std::bit_cast<uint64_t>(y), std::bit_cast<uint64_t>(alone[i]))
        << vmtest::slot_name(s) << " " << what << " n=" << n << " i=" << i << " x=" << x << " y=" << y;
    const bool flushed = denormals == ZAM_DENORMALS_FLUSH && x != 0 && std::fabs(x) < 0x1p-1022;
    if (flushed) {
      // Read as a zero of its sign (+0 in enhanced performance).
      EXPECT_EQ(std::bit_cast<uint64_t>(y), std::bit_cast<uint64_t>(s == 2 ? 0.0 : std::copysign(0.0, x)))
          << vmtest::slot_name(s) << " " << what << " n=" << n << " i=" << i;
    } else if (x == 0.0) {
      EXPECT_EQ(std::bit_cast<uint64_t>(y), std::bit_cast<uint64_t>(s == 2 ? 0.0 : x))
          << vmtest::slot_name(s) << " " << what << " n=" << n << " i=" << i;
    } else if (finite_above_minus_one(x)) {
      EXPECT_LE(qor_test::ulp_error_unary(y, x, mpfr_log1p), kBound[s])
          << vmtest::slot_name(s) << " " << what << " n=" << n << " i=" << i << " x=" << x << " y=" << y;
    } else {
      EXPECT_EQ(std::bit_cast<uint64_t>(y), std::bit_cast<uint64_t>(exact(x)))
          << vmtest::slot_name(s) << " " << what << " n=" << n << " i=" << i << " x=" << x << " y=" << y;
    }
  }
  ASSERT_EQ(vmtest::reports().size(), expected_reports.size()) << vmtest::slot_name(s) << " " << what << " n=" << n;
  for (size_t k = 0; k < expected_reports.size(); ++k)
    EXPECT_EQ(vmtest::reports()[k].index, expected_reports[k]) << vmtest::slot_name(s) << " " << what;
}

TEST(DLog1pLongCalls, BreaksAtTheBlocksEdges) {
  for (int s : {0, 1, 2}) {
    for (int32_t n : {7, 8, 9, 10, 15, 16, 17, 23, 24, 25, 31, 33, 40, 1000}) {
      const std::vector<double> base = pool(n, 1000 + n);
      for (const Odd& odd : kOdd) {
        for (int32_t at : places(n)) {
          std::vector<double> args = base;
          args[at] = odd.value;
          vmtest::for_each_placement(
              [&](int32_t offset, bool in_place) { check_call(s, args, offset, in_place, odd.what, 0); });
        }
      }
    }
  }
}

// Blocks of tiny arguments (below the cut, where y' is y whole) beside
// blocks of larger ones, and a block holding one of each; both denormal
// modes.
TEST(DLog1pLongCalls, CutMixes) {
  for (int s : {0, 1, 2}) {
    for (uint32_t denormals : {0u, static_cast<uint32_t>(ZAM_DENORMALS_FLUSH)}) {
      std::vector<double> args = pool(96, 7);
      std::mt19937_64 rng(11);
      std::uniform_real_distribution<double> m(1.0, 2.0);
      for (int32_t i = 8; i < 16; ++i) args[i] = std::ldexp(i % 2 ? m(rng) : -m(rng), -32 - (i - 8));
      for (int32_t i = 64; i < 96; ++i) args[i] = std::ldexp(i % 3 ? m(rng) : -m(rng), -32 - (i % 20));
      args[20] = 0x1p-35;
      args[27] = -std::bit_cast<double>(0x3DFFFFFFFFFFFFFFull);
      args[33] = std::bit_cast<double>(0x0000000000000001ull);
      args[44] = -0.0;
      for (int32_t i = 48; i < 56; ++i) args[i] = std::ldexp(1.0 + i, -1074 + i);  // subnormals
      vmtest::for_each_placement([&](int32_t offset, bool in_place) {
        check_call(s, args, offset, in_place, "cut mixes", denormals);
      });
    }
  }
}

}  // namespace
