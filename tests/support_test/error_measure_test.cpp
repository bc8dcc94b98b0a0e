// The shared error measure: NaN and wrong infinities count as infinite
// errors, and the worst of a set keeps them, where std::fmax and
// std::max(worst, e) drop a NaN and let a NaN result pass any bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tests/support/error_measure.h"

namespace {

using qor_test::absolute_error;
using qor_test::disagreement;
using qor_test::max_error;
using qor_test::relative_error;

constexpr long double kInf = __builtin_infl();
const long double kNan = std::nanl("");

TEST(ErrorMeasure, AbsoluteError) {
  const struct {
    long double computed, reference, error;
  } cases[] = {
      {1.5L, 1.0L, 0.5L},  {1.0L, 1.5L, 0.5L},   {-2.0L, 2.0L, 4.0L},   {kNan, 1.0L, kInf},   {1.0L, kNan, kInf},
      {kNan, kNan, 0.0L},  {kInf, kInf, 0.0L},   {-kInf, -kInf, 0.0L},  {kInf, -kInf, kInf}, {kInf, 1e300L, kInf},
      {1e300L, kInf, kInf}, {kNan, kInf, kInf}, {0.0L, -0.0L, 0.0L},
  };
  for (const auto& c : cases)
    EXPECT_EQ(absolute_error(c.computed, c.reference), c.error) << c.computed << " against " << c.reference;
}

TEST(ErrorMeasure, DisagreementOfTwoResults) {
  EXPECT_EQ(disagreement(1.0L, 1.25L), 0.25L);
  EXPECT_EQ(disagreement(kNan, kNan), kInf) << "two NaN results of ours are no agreement";
  EXPECT_EQ(disagreement(kNan, 1.0L), kInf);
  EXPECT_EQ(disagreement(kInf, kInf), 0.0L);
  EXPECT_EQ(disagreement(kInf, -kInf), kInf);
}

TEST(ErrorMeasure, RelativeError) {
  EXPECT_EQ(relative_error(3.0L, 2.0L), 0.5L);
  EXPECT_EQ(relative_error(-3.0L, -2.0L), 0.5L);
  EXPECT_EQ(relative_error(0.0L, 0.0L), 0.0L);
  EXPECT_EQ(relative_error(1e-30L, 0.0L), kInf);
  EXPECT_EQ(relative_error(1e-30L, 0.0L, 1e-20L), 1e-10L);
  EXPECT_EQ(relative_error(kNan, 2.0L), kInf);
  EXPECT_EQ(relative_error(2.0L, kNan), kInf);
  EXPECT_EQ(relative_error(kInf, 2.0L), kInf);
  EXPECT_EQ(relative_error(kInf, kInf), 0.0L);
}

// A NaN among the errors makes the maximum infinite wherever it comes; the
// standard maxima keep the finite value when the NaN comes second.
TEST(ErrorMeasure, MaximumKeepsNan) {
  const double nan = std::nan("");
  EXPECT_EQ(std::fmax(0.5, nan), 0.5);
  EXPECT_EQ(std::max(0.5, nan), 0.5);
  EXPECT_EQ(max_error(0.5, nan), INFINITY);
  EXPECT_EQ(max_error(nan, 0.5), INFINITY);
  EXPECT_EQ(max_error(0.5, 0.25), 0.5);
  EXPECT_EQ(max_error(0.25L, 0.5L), 0.5L);
  EXPECT_EQ(max_error(0.25f, std::nanf("")), INFINITY);
}

// The shape of the collectors the tests use: the largest difference of a
// result set against its reference, then held to a bound. One NaN result
// (the last, as a NaN in the last coefficient of a spline) fails it.
TEST(ErrorMeasure, NanResultFailsTheBound) {
  const std::vector<double> want = {1.0, -2.0, 0.5, 3.0};
  std::vector<double> got = {1.0, -2.0000000000000004, 0.5, 3.0};
  auto largest = [&] {
    double worst = 0;
    for (size_t i = 0; i < got.size(); ++i) worst = max_error(worst, static_cast<double>(absolute_error(got[i], want[i])));
    return worst;
  };
  EXPECT_LE(largest(), 1e-15);
  for (double bad : {std::nan(""), double(INFINITY), -double(INFINITY)}) {
    got.back() = bad;
    EXPECT_FALSE(largest() <= 1e-15) << bad;
    double dropped = 0;
    for (size_t i = 0; i < got.size(); ++i) dropped = std::fmax(dropped, std::fabs(got[i] - want[i]));
    if (std::isnan(bad)) {
      EXPECT_LE(dropped, 1e-15) << "what std::fmax made of it";
    }
  }
}

TEST(ErrorMeasure, WorstErrorCollector) {
  qor_test::WorstError w;
  w.add(0.25, 1.0);
  w.add(0.5, 2.0);
  EXPECT_EQ(w.worst(), 0.5);
  EXPECT_EQ(w.at, 2.0);
  w.add(std::nan(""), 3.0);
  w.add(0.75, 4.0);
  EXPECT_EQ(w.worst(), INFINITY);
  EXPECT_EQ(w.at, 3.0);
  EXPECT_EQ(w.count, 4u);
  EXPECT_FALSE(w.worst() <= 1.0);
  EXPECT_NE(w.describe().find("inf"), std::string::npos);
}

}  // namespace
