// Outlier detection of both precisions: planted outliers in seeded Gaussian
// data, false flags within the chi-square rate, the parameter defaults, the
// checks, the smallest accepted counts, weights, threads and allocation
// failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "adv_support.h"
#include "qor_rng.h"

namespace {

using adv_test::TaskRecord;


template <typename Real>
class Outliers : public ::testing::Test {};
using Precisions = ::testing::Types<double, float>;
TYPED_TEST_SUITE(Outliers, Precisions);

// n observations of p correlated normal variables (observation-major), the
// first `planted` of them moved 12 standard deviations away.
template <typename Real>
std::vector<Real> gaussian(int64_t p, int64_t n, int64_t planted, uint32_t seed) {
  return adv_test::correlated_normals<Real>(
      p, n, seed, [&](int64_t i, int64_t, double v) { return 3.0 + v + (i < planted ? 12.0 : 0.0); });
}

template <typename Real>
struct Detect {
  TaskRecord rec;
  std::vector<Real> out;
  std::vector<Real> params;
  Detect(const std::vector<Real>& x, int64_t p, int64_t n, uint32_t width = 0, int64_t storage = 0x20000)
      : rec(width, adv_test::Entries<Real>::precision), out(n, Real(-7)) {
    rec.data(p, n, x.data(), storage);
    rec.task.estOutlierWeights = out.data();
  }
  void set_params(std::vector<Real> v, int64_t count) {
    params = std::move(v);
    rec.task.outlierParams = params.data();
    rec.task.outlierParamCount = rec.ints.one(count);
  }
  int32_t run(const ThreadingServiceTable* t = nullptr, int64_t method = 0x20) {
    return adv_test::Entries<Real>::outliers(rec.get(), 0, method, t);
  }
};

TYPED_TEST(Outliers, PlantedOutliersAreFlagged) {
  using Real = TypeParam;
  const int64_t p = 4, n = 3000, planted = 30;
  const std::vector<Real> x = gaussian<Real>(p, n, planted, 41);
  for (Real method : {Real(1), Real(2)}) {
    Detect<Real> d(x, p, n);
    d.set_params({method, Real(0.05), Real(0.005)}, 3);
    ASSERT_EQ(d.run(), 0) << method;
    int64_t falseFlags = 0;
    for (int64_t i = 0; i < n; ++i) {
      if (i < planted) EXPECT_EQ(d.out[i], Real(0)) << i;
      else if (d.out[i] == Real(0)) ++falseFlags;
      else EXPECT_EQ(d.out[i], Real(1));
    }
    // Clean observations are flagged at the rate of the fixed point of the
    // rounds: the subset is the Gaussian cut at radius² s L², whose
    // covariance is s times the true one, s = F_{p+2}(s L²) / F_p(s L²).
    const double r = static_cast<double>(n - falseFlags - planted), h = (n + p + 1) * 0.5;
    const double L = (std::max(0.0, (h - r) / (h + r)) + 1 + (p + 1.0) / (n - p) + 2.0 / ((n - 1.0) - 3 * p)) *
                     std::sqrt(__joxdChi2ICDF(p, 0.95));
    double scale = 1;
    for (int k = 0; k < 500; ++k) scale = __joxdChi2CDF(p + 2, L * L * scale) / __joxdChi2CDF(p, L * L * scale);
    const double rate = 1 - __joxdChi2CDF(p, L * L * scale);
    const double clean = static_cast<double>(n - planted);
    EXPECT_NEAR(falseFlags / clean, rate, 4 * std::sqrt(rate * (1 - rate) / clean) + 0.01) << method;
  }
}

TYPED_TEST(Outliers, ObservationWeightsAndLayouts) {
  using Real = TypeParam;
  const int64_t p = 3, n = 600;
  const std::vector<Real> x = gaussian<Real>(p, n, 5, 43);
  std::vector<Real> w(n);
  for (int64_t i = 0; i < n; ++i) w[i] = Real(1 + i % 3);
  std::vector<Real> byVariable(p * n);
  for (int64_t i = 0; i < n; ++i)
    for (int64_t j = 0; j < p; ++j) byVariable[j * n + i] = x[i * p + j];
  Detect<Real> plain(x, p, n);
  ASSERT_EQ(plain.run(), 0);
  Detect<Real> rows(byVariable, p, n, 1, 0x10000);
  ASSERT_EQ(rows.run(), 0);
  EXPECT_TRUE(ss_test::same_values(rows.out, plain.out));
  Detect<Real> weighted(x, p, n);
  weighted.rec.task.weights = w.data();
  ASSERT_EQ(weighted.run(), 0);
  for (int64_t i = 0; i < 5; ++i) EXPECT_EQ(weighted.out[i], Real(0));
  for (int64_t i = 5; i < n; ++i) EXPECT_TRUE(weighted.out[i] == Real(0) || weighted.out[i] == w[i]) << i;
}

TYPED_TEST(Outliers, ParameterDefaults) {
  using Real = TypeParam;
  const int64_t p = 2, n = 400;
  const std::vector<Real> x = gaussian<Real>(p, n, 3, 47);
  auto flags = [&](std::vector<Real> params, int64_t count) {
    Detect<Real> d(x, p, n);
    if (count >= 0) d.set_params(std::move(params), count);
    EXPECT_EQ(d.run(), 0);
    return d.out;
  };
  const std::vector<Real> defaults = flags({}, -1);
  const std::vector<Real> loose = flags({2, Real(0.5), Real(0.005)}, 3);
  int64_t a = 0, b = 0;
  for (int64_t i = 0; i < n; ++i) a += defaults[i] == 0, b += loose[i] == 0;
  ASSERT_GT(b, a) << "alpha changes the flags, so the comparisons below can fail";
  EXPECT_EQ(flags({2, Real(1.5), Real(0.005)}, 3), defaults);       // alpha 1.5
  EXPECT_EQ(flags({2, Real(-0.1), Real(0)}, 3), defaults);          // alpha, s refused
  EXPECT_EQ(flags({3, Real(0.05), Real(-1)}, 3), defaults);         // method 3 is 2
  EXPECT_EQ(flags({1, Real(0.5), Real(0.005), 0}, 4), defaults);    // count 4
  EXPECT_EQ(flags({1, Real(0.5)}, 2), defaults);                    // count 2
  EXPECT_EQ(flags({Real(1.9), Real(0.05), Real(0.005)}, 3), flags({1, Real(0.05), Real(0.005)}, 3));
}

TYPED_TEST(Outliers, ChecksAndSmallestCounts) {
  using Real = TypeParam;
  const std::vector<Real> x = gaussian<Real>(2, 10, 0, 53);
  {
    Detect<Real> d(x, 2, 9);
    EXPECT_EQ(d.run(), -4002);
    EXPECT_EQ(d.out[0], Real(-7));
  }
  {
    // n = 5p: the subset can never exceed 5p; the weights are written.
    Detect<Real> d(x, 2, 10);
    EXPECT_EQ(d.run(), -4026);
    for (Real v : d.out) EXPECT_TRUE(v == Real(0) || v == Real(1));
  }
  struct Case {
    const char* why;
    void (*edit)(Detect<Real>&);
    int64_t method;
    int32_t status;
  } cases[] = {
      {"no dimension", [](Detect<Real>& d) { d.rec.task.dimension = nullptr; }, 0x20, -4001},
      {"p = 0", [](Detect<Real>& d) { d.rec.task.dimension = d.rec.ints.one(0); }, 0x20, -4001},
      {"no count", [](Detect<Real>& d) { d.rec.task.obsCount = nullptr; }, 0x20, -4002},
      {"no storage", [](Detect<Real>& d) { d.rec.task.obsStorage = nullptr; }, 0x20, -4003},
      {"storage 0x30000", [](Detect<Real>& d) { d.rec.task.obsStorage = d.rec.ints.one(0x30000); }, 0x20, -4003},
      {"no weights out", [](Detect<Real>& d) { d.rec.task.estOutlierWeights = nullptr; }, 0x20, -4041},
      {"no method bit", [](Detect<Real>&) {}, 0x8, -4029},
      {"no observations", [](Detect<Real>& d) { d.rec.task.observations = nullptr; }, 0x20, -4032},
  };
  for (const Case& c : cases) {
    Detect<Real> d(x, 2, 10);
    c.edit(d);
    EXPECT_EQ(d.run(nullptr, c.method), c.status) << c.why;
    EXPECT_EQ(d.out[0], Real(-7)) << c.why;
  }
  EXPECT_EQ(adv_test::Entries<Real>::outliers(nullptr, 0, 0x20, nullptr), -4031);
}

// The first initial method takes the weighted median, which refuses weights
// without meaning (negative, not a number, infinite, or all zero): the call
// refuses them with -4005 before it writes any outlier weight.
TYPED_TEST(Outliers, WeightsWithoutMeaningAreRefusedBeforeAnythingIsWritten) {
  using Real = TypeParam;
  const int64_t p = 2, n = 40;
  const std::vector<Real> x = gaussian<Real>(p, n, 0, 59);
  const Real bad[] = {Real(-1), std::numeric_limits<Real>::quiet_NaN(), std::numeric_limits<Real>::infinity(),
                      Real(0)};
  for (const Real b : bad) {
    // One bad weight among ones, or (for 0) every weight zero.
    std::vector<Real> w(n, b == Real(0) ? Real(0) : Real(1));
    w[7] = b;
    Detect<Real> d(x, p, n);
    d.set_params({2, Real(0.05), Real(0.005)}, 3);
    d.rec.task.weights = w.data();
    EXPECT_EQ(d.run(), -4005) << b;
    for (const Real v : d.out) EXPECT_EQ(v, Real(-7)) << b;
  }
}

// A failing call leaves the weights as far as its steps had written them:
// every weight zeroed first, then the initial subset's weights. Twelve equal
// observations sit at the coordinate-wise median, so the basic subset is the
// first ten of them and its covariance is zero: the first round fails with
// -4033. With initial method 1 the covariance of all observations (all
// equal) fails before the subset is chosen, and only the zeros are written.
TYPED_TEST(Outliers, FailedRoundLeavesWhatItsStepsWrote) {
  using Real = TypeParam;
  const int64_t p = 2, n = 40;
  std::vector<Real> x(p * n);
  for (int64_t i = 0; i < n; ++i) {
    // Observations 5..16 at (1, 1); the others alternately below and above.
    const Real v = i >= 5 && i < 17 ? Real(1) : Real(i % 2 == 0 ? -1 - i : 3 + i);
    x[i * p] = v;
    x[i * p + 1] = v;
  }
  std::vector<Real> w(n);
  for (int64_t i = 0; i < n; ++i) w[i] = Real(2 + i % 3);
  for (bool weighted : {false, true}) {
    Detect<Real> d(x, p, n);
    if (weighted) d.rec.task.weights = w.data();
    EXPECT_EQ(d.run(), -4033) << weighted;
    for (int64_t i = 0; i < n; ++i) {
      const Real want = i >= 5 && i < 15 ? (weighted ? w[i] : Real(1)) : Real(0);
      EXPECT_EQ(d.out[i], want) << weighted << " " << i;
    }
  }
  const std::vector<Real> equal(p * n, Real(4));
  Detect<Real> d(equal, p, n);
  d.set_params({1, Real(0.05), Real(0.005)}, 3);
  EXPECT_EQ(d.run(), -4033);
  for (int64_t i = 0; i < n; ++i) EXPECT_EQ(d.out[i], Real(0)) << i;
}

TYPED_TEST(Outliers, ThreadsGiveTheSameFlags) {
  using Real = TypeParam;
  const int64_t p = 5, n = 5000;
  const std::vector<Real> x = gaussian<Real>(p, n, 40, 59);
  Detect<Real> one(x, p, n);
  ASSERT_EQ(one.run(), 0);
  for (const ThreadingServiceTable* t : {adv_test::pool(4), adv_test::inline_table(3), adv_test::inline_table(0)}) {
    Detect<Real> d(x, p, n);
    ASSERT_EQ(d.run(t), 0);
    EXPECT_EQ(d.out, one.out);
  }
}

TYPED_TEST(Outliers, AllocationFailuresReturnCleanly) {
  using Real = TypeParam;
  const int64_t p = 2, n = 300;
  const std::vector<Real> x = gaussian<Real>(p, n, 2, 61);
  for (Real method : {Real(1), Real(2)})
    adv_test::expect_clean_allocation_failures(60, [&](auto failing) {
      Detect<Real> d(x, p, n);
      d.set_params({method, Real(0.05), Real(0.005)}, 3);
      return failing([&] { return d.run(); });
    });
}

}  // namespace
