// Checks of one-element calls shared by the exponential and logarithm
// tests: the value a call gives, the reports it makes, and the float
// logarithms' pole under the flushing mode.
#pragma once

#include <cmath>
#include <cstdint>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/nan_positions.h"
#include "tests/support/vm_kernel_support.h"

namespace vmtest {

// The reports of one one-element call made under `rec`: none for status 0;
// otherwise exactly one, for element 0, with that status and the family's
// name (e.g. "vdLn"), and the same status left in the thread state.
inline void expect_reports(const Recording& rec, int32_t status, const char* name, const std::string& where) {
  if (status == 0) {
    EXPECT_TRUE(reports().empty()) << where;
    return;
  }
  ASSERT_EQ(reports().size(), 1u) << where;
  EXPECT_EQ(reports()[0].status, status) << where;
  EXPECT_EQ(reports()[0].index, 0) << where;
  EXPECT_EQ(reports()[0].name, name) << where;
  EXPECT_EQ(rec.status(), status) << where;
}

// A result against its expected value: bit for bit, except that an expected
// NaN with status 0 stands for "within `bound` ulps of exact(x)" (MPFR).
template <typename T, typename Exact>
void expect_value(T y, T x, T expected, int32_t status, Exact exact, double bound, const std::string& where) {
  if (std::isnan(expected) && status == 0) {
    EXPECT_LE(qor_test::ulp_error_unary(y, x, exact), bound) << where;
  } else {
    EXPECT_EQ(bits(y), bits(expected)) << where << " got " << y;
  }
}

// Where a failure message says which call it is about.
template <typename T>
std::string call_name(int s, T x) {
  std::ostringstream out;
  out << slot_name(s) << " x=" << std::setprecision(17) << x;
  return out.str();
}

// One case of an anchor table: every slot of `slots` (-1: all three) gives
// `expected` (see expect_value) for x and makes the reports of `status`.
template <typename T, typename Exact>
void check_anchor(Kernel<T> (*slot)(int), int only_slot, int first_slot, T x, T expected, int32_t status,
                  const char* name, Exact exact, const double (&bound)[3]) {
  for (int s = first_slot; s < 3; ++s) {
    if (only_slot >= 0 && only_slot != s) continue;
    Recording rec;
    const T y = run_one(slot(s), x);
    expect_value(y, x, expected, status, exact, bound[s], call_name(s, x));
    expect_reports(rec, status, name, call_name(s, x));
  }
}

// Under the flushing mode a float logarithm reads a subnormal argument as
// zero: -inf with the pole reported. Kept, it is within `bound` ulps of
// exact(x) and not reported.
template <typename Exact>
void check_flushed_subnormal_is_pole(Kernel<float> (*slot)(int), float x, Exact exact, const double (&bound)[3]) {
  for (int s = 0; s < 3; ++s) {
    {
      Recording rec(ZAM_DENORMALS_FLUSH);
      EXPECT_EQ(run_one(slot(s), x), -INFINITY) << slot_name(s);
      ASSERT_EQ(reports().size(), 1u) << slot_name(s);
      EXPECT_EQ(reports()[0].status, ZAM_STATUS_SING) << slot_name(s);
    }
    Recording rec(ZAM_DENORMALS_KEEP);
    EXPECT_LE(qor_test::ulp_error_unary(run_one(slot(s), x), x, exact), bound[s]) << slot_name(s);
    EXPECT_TRUE(reports().empty()) << slot_name(s);
  }
}

// The special arguments of the float logarithms' length tests, planted in
// a pool of at least 34 ordinary arguments: zero (the pole), a NaN, -2, a
// subnormal and -inf. Returns the positions that report (zero, -2, -inf).
inline std::vector<int32_t> plant_log_specials(std::vector<float>& pool) {
  pool[1] = 0.0f;
  pool[6] = NAN;
  pool[16] = -2.0f;
  pool[20] = 1e-41f;
  pool[33] = -INFINITY;
  return {1, 16, 33};
}

// The double logarithms' NaNs at every position of arrays of 1 to 40, at
// every offset, in place or not: the enhanced-performance and high-accuracy
// paths give the NaN bit for bit, the low-accuracy routine the NaN quieted,
// as a one-element call does (check_log_nans).
inline void check_log_nan_positions(Kernel<double> (*slot)(int)) {
  for (int s = 0; s < 3; ++s) {
    const auto expected = [s](double x) { return s == 0 ? quieted(x) : x; };
    check_nan_positions<double>(slot(s), nan_patterns<double>(), expected, {3.0, 0.5, 1e3}, slot_name(s));
  }
}

}  // namespace vmtest
