// Constructions on function values near the ends of the range: finite
// values more than the largest number apart, whose difference overflows
// while the chord's slope does not, in both precisions, both storage classes
// and both partition kinds. Every expected coefficient is exact, derived by
// hand from powers of two and the largest number.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "df_test_support.h"

namespace {

using df_test::Df;
using df_test::TaskHolder;

template <typename T>
class RangeEdges : public df_test::AllocationsDisarmed<T> {};
TYPED_TEST_SUITE(RangeEdges, df_test::Reals);

TYPED_TEST(RangeEdges, LinearSlopesOfValuesSpanningTheRange) {
  using T = TypeParam;
  const T big = std::numeric_limits<T>::max();
  const T inf = std::numeric_limits<T>::infinity();
  // a: the largest power of two; a - (-a) = 2a overflows.
  const T a = std::ldexp(T(1), std::numeric_limits<T>::max_exponent - 1);
  struct Case {
    const char* what;
    std::vector<T> x;  // the partition, or its two ends when uniform
    int64_t xhint;     // 0 general, 4 uniform
    int64_t nx;
    std::vector<T> y;
    std::vector<T> slopes;
  };
  const Case cases[] = {
      // 2a / 4 = a / 2.
      {"one cell, rising", {0, 4}, 0, 2, {-a, a}, {a / 2}},
      // -2a / 4 = -a / 2.
      {"one cell, falling", {0, 4}, 0, 2, {a, -a}, {-a / 2}},
      // 2 big / 4 = big / 2: halving the largest number is exact.
      {"largest values", {0, 4}, 0, 2, {-big, big}, {big / 2}},
      // 2a / 2 = a, then -2a / 4 = -a / 2, then 0 / 1.
      {"cells that overflow among one that does not", {0, 2, 6, 7}, 0, 4, {-a, a, -a, -a},
       {a, -a / 2, 0}},
      // r = 2 / 8 = 1/4: 2a / 4 = a / 2, then 0.
      {"uniform partition", {0, 8}, 4, 3, {-a, a, a}, {a / 2, 0}},
      // A slope that overflows itself: 2 big / 1 stays infinite.
      {"slope beyond the range", {0, 1}, 0, 2, {-big, big}, {inf}},
      {"slope beyond the range, falling", {0, 1}, 0, 2, {big, -big}, {-inf}},
      // Differences within the range keep the chord formula.
      {"values within the range", {0, 4}, 0, 2, {-a / 2, a / 2}, {a / 4}},
  };
  for (const Case& c : cases)
    for (int64_t yhint : {0, 0x20}) {
      SCOPED_TRACE(testing::Message() << c.what << ", yhint " << yhint);
      // Two functions: the case's values and their negation, stored per
      // function or point-major.
      const int64_t nx = c.nx, cells = nx - 1;
      std::vector<T> y(2 * nx);
      for (int64_t i = 0; i < nx; ++i) {
        y[yhint == 0x20 ? 2 * i : i] = c.y[i];
        y[yhint == 0x20 ? 2 * i + 1 : nx + i] = -c.y[i];
      }
      std::vector<T> coeff(4 * cells, T(-777));
      TaskHolder task;
      ASSERT_EQ(Df<T>::new_task(task.out(), nx, c.x.data(), c.xhint, 2, y.data(), yhint, 1), 0);
      ASSERT_EQ(Df<T>::edit_spline(task.get(), 2, 0, 0, nullptr, 0, nullptr, coeff.data(), 0), 0);
      ASSERT_EQ(Df<T>::linear(task.get()), 0);
      for (int64_t f = 0; f < 2; ++f)
        for (int64_t i = 0; i < cells; ++i) {
          const T sign = f == 0 ? T(1) : T(-1);
          EXPECT_EQ(coeff[f * 2 * cells + 2 * i], sign * c.y[i]) << "function " << f << " cell " << i;
          EXPECT_EQ(coeff[f * 2 * cells + 2 * i + 1], sign * c.slopes[i])
              << "function " << f << " cell " << i;
        }
    }
}

// A non-finite value still gives the slope of the chord formula: the second
// form is only for finite values.
TYPED_TEST(RangeEdges, LinearSlopesOfInfiniteValuesKeepTheFormula) {
  using T = TypeParam;
  const T inf = std::numeric_limits<T>::infinity();
  const T big = std::numeric_limits<T>::max();
  const std::vector<T> x = {0, 1, 2, 3, 4}, y = {-big, inf, big, inf, inf};
  std::vector<T> coeff(8, T(-777));
  TaskHolder task;
  ASSERT_EQ(Df<T>::new_task(task.out(), 5, x.data(), 0, 1, y.data(), 0, 1), 0);
  ASSERT_EQ(Df<T>::edit_spline(task.get(), 2, 0, 0, nullptr, 0, nullptr, coeff.data(), 0), 0);
  ASSERT_EQ(Df<T>::linear(task.get()), 0);
  EXPECT_EQ(coeff[1], inf);
  EXPECT_EQ(coeff[3], -inf);
  EXPECT_EQ(coeff[5], inf);
  EXPECT_TRUE(std::isnan(coeff[7])) << "inf - inf";
}

}  // namespace
