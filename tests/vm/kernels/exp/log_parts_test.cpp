// The table reduction of the double logarithms' high-accuracy paths, against
// its definition worked out by hand: x = 2^E m with m in [1, 2), the row
// j = floor(512 (m - 1) + 1/2) (the nearest point 1 + j/512, halves up),
// its byte offset 32 j in rows of four doubles, and the exponent E, plus one
// for j >= 256 where the rows hold the logarithm of the halved significand.
// Both lanes of a vector and the one-element form are checked on the
// arguments where the row or the exponent changes.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "tests/support/vm_kernel_support.h"
#include "vm/kernels/exp/log_parts.h"

namespace {

using namespace vmtest;
namespace logs = qor_vm::log_parts;
using qor_vm::lanes::D2;

struct Expected {
  double m;
  uint64_t offset;
  double e;
};

Expected by_definition(double x, bool bump) {
  int exponent;
  const double half = std::frexp(x, &exponent);  // x = half 2^exponent, half in [1/2, 1)
  const double m = 2 * half;
  // 512 (m - 1) is exact (m has 52 fraction bits); adding 1/2 and taking
  // the floor in long double is exact as well.
  const long double j = std::floor(512.0L * (static_cast<long double>(m) - 1) + 0.5L);
  const double e = (exponent - 1) + ((bump && j >= 256) ? 1 : 0);
  return {m, static_cast<uint64_t>(j) * 32, e};
}

// Arguments at each switch of the row, one ulp on each side, the ends of
// the significand range, and the exponents from the smallest normal number
// to the largest.
std::vector<double> switch_points() {
  std::vector<double> significands = {1.0, next_up(1.0), next_down(2.0)};
  for (int k : {0, 1, 2, 127, 254, 255, 256, 257, 383, 509, 510, 511}) {
    const double at = 1.0 + (2 * k + 1) / 1024.0;  // the half-way point between rows k and k + 1
    for (double m : {next_down(at), at, next_up(at)}) significands.push_back(m);
  }
  std::vector<double> args;
  for (int exponent : {-1022, -1021, -600, -2, -1, 0, 1, 2, 600, 1022, 1023})
    for (double m : significands) args.push_back(std::ldexp(m, exponent));
  args.push_back(DBL_MIN);
  args.push_back(DBL_MAX);
  return args;
}

template <bool Bump>
void check_reduction() {
  const std::vector<double> args = switch_points();
  for (size_t i = 0; i < args.size(); ++i) {
    const double x = args[i];
    const Expected want = by_definition(x, Bump);
    const auto one = logs::reduce_rows<Bump, 4>(x);
    EXPECT_EQ(bits(one.m), bits(want.m)) << x;
    EXPECT_EQ(one.offset, want.offset) << x;
    EXPECT_EQ(bits(one.e), bits(want.e)) << x;
    // The same argument in either lane, beside a neighbour of another row.
    const double other = args[(i + 7) % args.size()];
    const Expected want_other = by_definition(other, Bump);
    for (int lane = 0; lane < 2; ++lane) {
      const D2 v = lane == 0 ? D2{x, other} : D2{other, x};
      const auto both = logs::reduce_rows<Bump, 4>(v);
      EXPECT_EQ(bits(both.m[lane]), bits(want.m)) << x << " lane " << lane;
      EXPECT_EQ(both.offset[lane], want.offset) << x << " lane " << lane;
      EXPECT_EQ(bits(both.e[lane]), bits(want.e)) << x << " lane " << lane;
      EXPECT_EQ(both.offset[1 - lane], want_other.offset) << other << " lane " << 1 - lane;
      EXPECT_EQ(bits(both.e[1 - lane]), bits(want_other.e)) << other << " lane " << 1 - lane;
    }
  }
}

TEST(LogReduction, RowsAndExponentWithBump) { check_reduction<true>(); }
TEST(LogReduction, RowsAndExponent) { check_reduction<false>(); }

// Hand-worked values: 1.5 lies on row 256 (2^0 3/2, e' = 0 + 1 with the
// bump); 2^-1022 (1 + 1023/1024), half-way, rounds up to row 512; 0.75 is
// 2^-1 (1 + 256/512).
TEST(LogReduction, WorkedValues) {
  const struct {
    double x;
    bool bump;
    uint64_t offset;
    double e;
  } cases[] = {
      {1.5, true, 256 * 32, 1.0},
      {1.5, false, 256 * 32, 0.0},
      {std::ldexp(1.0 + 1023.0 / 1024, -1022), true, 512 * 32, -1021.0},
      {0.75, true, 256 * 32, 0.0},
      {0.75, false, 256 * 32, -1.0},
      {1.0 + 1.0 / 1024 - 0x1p-52, true, 0, 0.0},
      {1.0 + 1.0 / 1024, true, 32, 0.0},
      {std::ldexp(1.0 + 510.5 / 512, 1023), true, 511 * 32, 1024.0},
  };
  for (const auto& c : cases) {
    const auto one = c.bump ? logs::reduce_rows<true, 4>(c.x) : logs::reduce_rows<false, 4>(c.x);
    EXPECT_EQ(one.offset, c.offset) << c.x;
    EXPECT_EQ(one.e, c.e) << c.x;
  }
}

}  // namespace
