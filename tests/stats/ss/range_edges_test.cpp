// Order-based estimators of both precisions on data at the ends of the
// range: subnormal observations, whose interpolated quantiles lose bits to
// underflow in the products of the rule, and the largest numbers. The
// expected values are exact, derived by hand from the least subnormal d and
// the largest number.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "adv_support.h"

namespace {

using adv_test::Entries;
using adv_test::TaskRecord;

template <typename Real>
class RangeEdges : public ::testing::Test {};
using Precisions = ::testing::Types<double, float>;
TYPED_TEST_SUITE(RangeEdges, Precisions);

TYPED_TEST(RangeEdges, QuantilesOfValuesAtTheEndsOfTheRange) {
  using Real = TypeParam;
  const Real d = std::numeric_limits<Real>::denorm_min();
  const Real least = std::numeric_limits<Real>::min();
  const Real big = std::numeric_limits<Real>::max();
  struct Case {
    const char* what;
    std::vector<Real> x;
    std::vector<Real> orders;
    std::vector<Real> expected;
  };
  const Case cases[] = {
      // h = 0.5 or 1.5, f = 1/2: (1/2) d + (1/2) d rounds to 0 + 0 unless
      // the products are formed where they do not underflow.
      {"three least subnormals", {d, d, d}, {0, Real(0.25), Real(0.5), Real(0.75), 1}, {d, d, d, d, d}},
      {"median of four least subnormals", {d, d, d, d}, {Real(0.5)}, {d}},
      {"negative subnormals", {-d, -d, -d}, {Real(0.25)}, {-d}},
      // (1/2)(3d) + (1/2)(3d): 2d + 2d = 4d by the products, 3d exactly.
      {"equal subnormals", {3 * d, 3 * d}, {Real(0.5)}, {3 * d}},
      // f = 1/4: (3/4) 4d + (1/4) 4d = 3d + d by the products, no rounding.
      {"products that stay exact", {4 * d, 4 * d}, {Real(0.25)}, {4 * d}},
      // Results in the data's range keep the rule: (1/2) 0 + (1/2) d is the
      // tie 0.5 d, rounded to the even 0; (1/2) d + (1/2) 3d = 0 + 2d.
      {"half of the least subnormal", {0, d}, {Real(0.5)}, {0}},
      {"rounded inside the range", {d, 3 * d}, {Real(0.5)}, {2 * d}},
      // The least normal number halves exactly: (1/2)(-least) + (1/2) least.
      {"least normal numbers", {least, least, -least}, {Real(0.25), Real(0.75)}, {0, least}},
      {"largest numbers", {big, big, big}, {Real(0.25), Real(0.5)}, {big, big}},
      {"across the whole range", {-big, big}, {0, Real(0.5), 1}, {-big, 0, big}},
  };
  for (const Case& c : cases)
    for (int64_t estimates : {0x10000, 0x30000}) {
      SCOPED_TRACE(testing::Message() << c.what << ", estimates " << std::hex << estimates);
      const int64_t n = static_cast<int64_t>(c.x.size()), m = static_cast<int64_t>(c.orders.size());
      TaskRecord rec(1, Entries<Real>::precision);
      std::vector<Real> q(m, Real(-777)), os(n, Real(-777));
      rec.data(1, n, c.x.data(), 0x10000);
      rec.task.quantOrderCount = rec.ints.one(m);
      rec.task.quantOrders = c.orders.data();
      rec.task.estQuantiles = q.data();
      rec.task.estOrderStats = os.data();
      rec.task.orderStatsStorage = rec.ints.one(0x10000);
      ASSERT_EQ(Entries<Real>::quantiles(rec.get(), estimates, 1, nullptr), 0);
      for (int64_t o = 0; o < m; ++o) EXPECT_EQ(q[o], c.expected[o]) << "order " << c.orders[o];
    }
}

// Outlier detection and robust covariance scale with the data: every step
// multiplies or divides by the data's scale, so data scaled by a power of
// two give the same outlier weights, a robust mean 2^k times and a robust
// covariance 2^2k times the unscaled ones, bit for bit, as long as those
// are in range. At the scales below the covariances are, but the products
// of two or three of their elements in the closed-form inverses of three
// variables are not.
TYPED_TEST(RangeEdges, OutliersAndRobustCovarianceOfScaledData) {
  using Real = TypeParam;
  const int64_t p = 3, n = 400, planted = 8;
  const std::vector<Real> x = adv_test::correlated_normals<Real>(
      p, n, 7, [&](int64_t i, int64_t, double v) { return 3.0 + v + (i < planted ? 12.0 : 0.0); });
  auto outliers = [&](const std::vector<Real>& data, Real method, std::vector<Real>& weights) {
    TaskRecord rec(0, Entries<Real>::precision);
    const Real params[3] = {method, Real(0.05), Real(0.005)};
    weights.assign(n, Real(-7));
    rec.data(p, n, data.data(), 0x20000);
    rec.task.estOutlierWeights = weights.data();
    rec.task.outlierParams = params;
    rec.task.outlierParamCount = rec.ints.one(3);
    return Entries<Real>::outliers(rec.get(), 0, 0x20, nullptr);
  };
  auto robust = [&](const std::vector<Real>& data, std::vector<Real>& mean, std::vector<Real>& cov) {
    TaskRecord rec(0, Entries<Real>::precision);
    mean.assign(p, Real(-7));
    cov.assign(p * p, Real(-7));
    rec.data(p, n, data.data(), 0x20000);
    rec.task.estRobustMean = mean.data();
    rec.task.estRobustCov = cov.data();
    rec.task.robustCovStorage = rec.ints.one(0);
    return qor_twins::ss::RobustCovariance<Real>(rec.get(), 0, 0x8, nullptr);
  };
  std::vector<Real> baseMean, baseCov;
  ASSERT_EQ(robust(x, baseMean, baseCov), 0);
  for (Real method : {Real(1), Real(2)}) {
    std::vector<Real> base;
    ASSERT_EQ(outliers(x, method, base), 0);
    for (int64_t i = 0; i < planted; ++i) ASSERT_EQ(base[i], Real(0)) << "planted outlier " << i;
    for (int k : {sizeof(Real) == 8 ? 500 : 50, sizeof(Real) == 8 ? -300 : -30}) {
      SCOPED_TRACE(testing::Message() << "method " << method << ", scale 2^" << k);
      std::vector<Real> y(x);
      for (Real& v : y) v = std::ldexp(v, k);
      std::vector<Real> weights;
      ASSERT_EQ(outliers(y, method, weights), 0);
      EXPECT_EQ(weights, base);
      if (method != 1) continue;
      std::vector<Real> mean, cov;
      ASSERT_EQ(robust(y, mean, cov), 0);
      for (int64_t j = 0; j < p; ++j) EXPECT_EQ(mean[j], std::ldexp(baseMean[j], k)) << j;
      for (int64_t e = 0; e < p * p; ++e) EXPECT_EQ(cov[e], std::ldexp(baseCov[e], 2 * k)) << e;
    }
  }
}

// One weighted median of values v with weights w at order lambda, and the
// value it must give.
template <typename Real>
struct WeightedMedianCase {
  const char* what;
  std::vector<Real> v, w;
  Real lambda, expected;
};

// Runs each case through the weighted-median entry as a one-variable task.
template <typename Real, size_t N>
void check_weighted_medians(const WeightedMedianCase<Real> (&cases)[N]) {
  for (const WeightedMedianCase<Real>& c : cases) {
    SCOPED_TRACE(c.what);
    TaskRecord rec(1, Entries<Real>::precision);
    Real lambda = c.lambda, result = -1;
    rec.data(1, static_cast<int64_t>(c.v.size()), c.v.data(), 0x10000);
    rec.task.weights = c.w.data();
    rec.task.quantOrders = &lambda;
    rec.task.estQuantiles = &result;
    ASSERT_EQ(Entries<Real>::wmedian(rec.get(), 0, 0, nullptr), 0);
    EXPECT_EQ(result, c.expected);
  }
}

// Weights whose sum overflows although each is finite: the walk to λ W runs
// as it does for the same weights scaled by a power of two, where nothing
// overflows. Hand-derived with M the largest number.
TYPED_TEST(RangeEdges, WeightedMedianOfWeightsWhoseSumOverflows) {
  using Real = TypeParam;
  const Real M = std::numeric_limits<Real>::max();
  const Real a = std::ldexp(Real(1), std::numeric_limits<Real>::max_exponent - 1);
  using Case = WeightedMedianCase<Real>;
  const Case cases[] = {
      // W = 7M/4, T = 7M/8; c = M/2, then 3M/2 > T, before = M/2, which is
      // not (W - M) / 2 = 3M/8: 1 + ((7/8 - 1/2) / 1) (2 - 1) = 1.375.
      {"interpolated", {1, 2, 3}, {M / 2, M, M / 4}, Real(0.5), Real(1.375)},
      // W = 2M, T = M reached exactly at the second value of four: the mean
      // of the second and third.
      {"reached exactly", {4, 1, 3, 2}, {M / 2, M / 2, M / 2, M / 2}, Real(0.5), Real(2.5)},
      // T = 0: the first value with weight.
      {"order 0", {4, 1, 3, 2}, {M / 2, M / 2, M / 2, M / 2}, 0, 1},
      // T = W, reached at the last value.
      {"order 1", {4, 1, 3, 2}, {M / 2, M / 2, M / 2, M / 2}, 1, 4},
      // Three weights a, the largest power of two: W = 3a, T = 3a/2 passed
      // at the second value with before = a = (W - a) / 2, n odd: the value
      // itself.
      {"largest powers of two", {3, 1, 2}, {a, a, a}, Real(0.5), 2},
      // Three weights M: W = 3M rounds, so that before = M is not (W - M)/2
      // and the rule interpolates with f = (W/2 - M) / M, the largest power
      // of two over M, just above 1/2: 1 + f rounds to 1.5, as for any
      // weights 2^k M (for M/4, where nothing overflows, too).
      {"largest weights", {3, 1, 2}, {M, M, M}, Real(0.5), Real(1.5)},
      {"largest weights, scaled", {3, 1, 2}, {M / 4, M / 4, M / 4}, Real(0.5), Real(1.5)},
      // A zero weight in between is passed over: T = 3M/4 with c = M/2 at
      // 1 and 3M/2 at 3; f = 1/4 from 1: 1 + (1/4)(3 - 1) = 1.5.
      {"zero weight passed", {1, 2, 3}, {M / 2, 0, M}, Real(0.5), Real(1.5)},
  };
  check_weighted_medians<Real>(cases);
}

// Weights of the least subnormal size d: the walk runs as it does for the
// same weights scaled by a power of two, where no product loses bits to
// underflow. Hand-derived.
TYPED_TEST(RangeEdges, WeightedMedianOfSubnormalWeights) {
  using Real = TypeParam;
  const Real d = std::numeric_limits<Real>::denorm_min();
  using Case = WeightedMedianCase<Real>;
  const Case cases[] = {
      // Five equal weights: W = 5d, T = 5d/2, passed at the third value with
      // before = 2d = (W - d)/2, n odd: the ordinary median.
      {"five equal weights", {4, 1, 5, 3, 2}, {d, d, d, d, d}, Real(0.5), 3},
      // W = 5d, T = 5d/2; c = d, then 3d > T with before = d, not (W - 2d)/2
      // = 3d/2: 1 + ((5/2 - 1) / 2) (2 - 1) = 1.75.
      {"interpolated", {1, 2, 3}, {d, 2 * d, 2 * d}, Real(0.5), Real(1.75)},
      // λ = 0.3 (rounded, in either precision λ 5 rounds to 3/2): T = 3d/2,
      // passed at the second value with before = d, not 4d λ: 1 + (1/2) 1.
      {"order 0.3", {1, 2, 3, 4, 5}, {d, d, d, d, d}, Real(0.3), Real(1.5)},
  };
  check_weighted_medians<Real>(cases);
}

}  // namespace
