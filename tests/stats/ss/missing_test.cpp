// Missing values, both precisions: the checks in their order, parameter
// conversion, the sweep operator, EM against the closed-form estimate of
// monotone bivariate data and against a long-double EM written here, the
// markers, the layouts of what is written, reproducibility, sampling
// properties of the draws, and every failure with its clean-up.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "stats/ss/matrix_estimators.h"
#include "tests/stats/rng/rngdist_support.h"
#include "tests/stats/ss/matrix_test_support.h"
#include "tests/support/error_measure.h"

namespace {

using namespace ss_matrix_test;
using ss_test::Buffer;

template <typename Real>
class Missing : public ::testing::Test {};
using Reals = ::testing::Types<double, float>;
TYPED_TEST_SUITE(Missing, Reals);

constexpr int64_t kMethod = JOX_SS_METHOD_MISSING_VALUES;

template <typename Real>
Real marker() {
  return qor_twins::ss::missing_marker<Real>();
}
template <typename Real>
Real from_bits(uint64_t bits) {
  Real v;
  if (sizeof(Real) == 8) {
    std::memcpy(&v, &bits, sizeof v);
  } else {
    const uint32_t b = static_cast<uint32_t>(bits);
    std::memcpy(&v, &b, sizeof v);
  }
  return v;
}
template <typename Real>
bool is_marker(Real v) {
  return qor_ss::Linalg<Real>::missing(v);
}

// Observations given row by row (x[i*p + j]) with NaN for a missing entry.
template <typename Real>
struct Setup {
  int64_t p, n, M = 0;
  uint32_t width;
  Ints dims, count, layout, paramCount, imputedCount, estimatesCount, priorSize, initialCount;
  Buffer<Real> x, params, imputed, estimates, prior, initial;
  ss_test::Task task;
  Setup(int64_t p_, int64_t n_, const std::vector<double>& rows, std::vector<double> par, bool variableMajor = false,
        uint32_t w = 0, bool withEstimates = true, bool withImputed = true)
      : p(p_), n(n_), width(w), dims({p_}, w), count({n_}, w),
        layout({variableMajor ? JOX_SS_OBS_VARIABLE_MAJOR : JOX_SS_OBS_OBSERVATION_MAJOR}, w), paramCount({5}, w),
        imputedCount({0}, w), estimatesCount({0}, w), priorSize({0}, w), initialCount({0}, w) {
    std::vector<Real> xs(static_cast<size_t>(p * n));
    for (int64_t i = 0; i < n; ++i)
      for (int64_t j = 0; j < p; ++j) {
        const double v = rows[static_cast<size_t>(i * p + j)];
        xs[static_cast<size_t>(variableMajor ? j * n + i : i * p + j)] = std::isnan(v) ? marker<Real>() : static_cast<Real>(v);
        M += std::isnan(v);
      }
    x = Buffer<Real>(xs, 4);
    if (par[4] < 0) par[4] = static_cast<double>(M);  // -1: the number of markers
    params = Buffer<Real>(std::vector<Real>(par.begin(), par.end()), 2);
    // Arrays for m chains (one for a count no array could hold).
    int64_t m = std::max<int64_t>(1, static_cast<int64_t>(par[3]));
    if (m > 1000) m = 1;
    int64_t D = static_cast<int64_t>(par[1]);
    if (D <= 0) D = 30;
    if (D > 1000) D = 1;
    const int64_t R = p * (p + 3) / 2;
    imputed = Buffer<Real>(static_cast<size_t>(m * M + 1), 6);
    imputed.fill(Real(-3));
    estimates = Buffer<Real>(static_cast<size_t>(R * m * D + 1), 2);
    estimates.fill(Real(-3));
    imputedCount.set(0, m * M);
    estimatesCount.set(0, R * m * D);
    EXPECT_EQ(Api<Real>::new_task(&task.task, dims.data(), count.data(), layout.data(), x.data(), nullptr, nullptr, w), 0);
    EXPECT_EQ(__joxsSSEditMissingVals(task.get(), paramCount.data(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                      withImputed ? imputedCount.data() : nullptr, nullptr,
                                      withEstimates ? estimatesCount.data() : nullptr, nullptr),
              0);
    Api<Real>::edit(task.get(), JOX_SS_ED_MV_PARAMS, params.data());
    if (withImputed) Api<Real>::edit(task.get(), JOX_SS_ED_IMPUTED, imputed.data());
    if (withEstimates) Api<Real>::edit(task.get(), JOX_SS_ED_EST_SEQUENCE, estimates.data());
  }
  void set_prior(const std::vector<double>& values) {
    prior = Buffer<Real>(std::vector<Real>(values.begin(), values.end()));
    priorSize.set(0, static_cast<int64_t>(values.size()));
    __joxiSSEditTask(task.get(), JOX_SS_ED_PRIOR_COUNT, priorSize.data());
    Api<Real>::edit(task.get(), JOX_SS_ED_PRIOR, prior.data());
  }
  void set_initial(const std::vector<double>& values) {
    initial = Buffer<Real>(std::vector<Real>(values.begin(), values.end()));
    initialCount.set(0, static_cast<int64_t>(values.size()));
    __joxiSSEditTask(task.get(), JOX_SS_ED_INITIAL_EST_COUNT, initialCount.data());
    Api<Real>::edit(task.get(), JOX_SS_ED_INITIAL_EST, initial.data());
  }
  int32_t run(int64_t method = kMethod) { return Api<Real>::missing(task.get(), 0, method, nullptr); }
  Real at(int64_t i, int64_t j, bool variableMajor = false) const {
    return x.get(static_cast<size_t>(variableMajor ? j * n + i : i * p + j));
  }
};

const double kNaN = std::nan("");

// Bivariate normal rows with variable 1 missing in about a third of them.
std::vector<double> monotone_rows(int n, uint32_t seed, double missingShare = 0.35) {
  std::mt19937_64 g(seed);
  std::normal_distribution<double> z(0.0, 1.0);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<double> rows(static_cast<size_t>(2 * n));
  for (int i = 0; i < n; ++i) {
    const double a = static_cast<float>(1.0 + 2.0 * z(g));
    const double b = static_cast<float>(-1.0 + 0.6 * a + 0.8 * z(g));
    rows[static_cast<size_t>(2 * i)] = a;
    rows[static_cast<size_t>(2 * i + 1)] = u(g) < missingShare && i > 2 ? kNaN : b;
  }
  return rows;
}

TYPED_TEST(Missing, ChecksInOrder) {
  using Real = TypeParam;
  EXPECT_EQ(Api<Real>::missing(nullptr, 0, kMethod, nullptr), JOX_SS_ERROR_NULL_TASK);
  const std::vector<double> rows = {1, 2, kNaN, 3, 4, 5};
  for (uint32_t width : {0u, 1u}) {
    {
      Setup<Real> s(2, 3, rows, {0, 2, 0, 1, -1}, false, width);
      s.dims.set(0, 0);
      EXPECT_EQ(s.run(), JOX_SS_ERROR_DIMENSION);
    }
    {
      Setup<Real> s(2, 3, rows, {0, 2, 0, 1, -1}, false, width);
      s.task.get()->dimension = nullptr;
      EXPECT_EQ(s.run(), JOX_SS_ERROR_DIMENSION) << "null dimension pointer";
    }
    {
      Setup<Real> s(2, 3, rows, {0, 2, 0, 1, -1}, false, width);
      s.task.get()->obsCount = nullptr;
      EXPECT_EQ(s.run(), JOX_SS_ERROR_OBS_COUNT) << "null count pointer";
    }
    for (int64_t word : {int64_t{0}, int64_t{0x30000}, int64_t{-1}}) {
      Setup<Real> s(2, 3, rows, {0, 2, 0, 1, -1}, false, width);
      Ints bad({word}, width);
      __joxiSSEditTask(s.task.get(), JOX_SS_ED_OBS_STORAGE, bad.data());
      EXPECT_EQ(s.run(), JOX_SS_ERROR_STORAGE) << word;
    }
    {
      Setup<Real> s(2, 3, rows, {0, 2, 0, 1, -1}, false, width);
      s.task.get()->obsStorage = nullptr;
      EXPECT_EQ(s.run(), JOX_SS_ERROR_STORAGE) << "null storage";
    }
    struct Case {
      const char* why;
      int what;  // which field to clear or change
      int32_t want;
    } cases[] = {
        {"no parameters (count missing too)", 1, JOX_SS_ERROR_MV_PARAMS},
        {"no parameter count", 2, JOX_SS_ERROR_MV_PARAM_COUNT},
        {"parameter count 4", 3, JOX_SS_ERROR_MV_PARAM_COUNT_VALUE},
        {"parameter count 6", 4, JOX_SS_ERROR_MV_PARAM_COUNT_VALUE},
        {"imputed values without count", 5, JOX_SS_ERROR_IMPUTED_COUNT},
        {"imputed count without values", 6, JOX_SS_ERROR_IMPUTED},
        {"neither output", 7, JOX_SS_ERROR_MV_NO_OUTPUT},
        {"imputed count 0, no estimates", 8, JOX_SS_ERROR_MV_NO_OUTPUT},
        {"method without 0x10", 9, JOX_SS_ERROR_METHOD},
        {"no observations", 10, JOX_SS_ERROR_OBSERVATIONS},
    };
    for (const Case& c : cases) {
      Setup<Real> s(2, 3, rows, {0, 2, 0, 1, -1}, false, width);
      JoxSSTask* t = s.task.get();
      Ints four({4}, width), six({6}, width), zero({0}, width);
      int64_t method = kMethod;
      switch (c.what) {
        case 1: t->mvParams = nullptr; t->mvParamCount = nullptr; break;
        case 2: t->mvParamCount = nullptr; break;
        case 3: t->mvParamCount = four.data(); break;
        case 4: t->mvParamCount = six.data(); break;
        case 5: t->imputedCount = nullptr; break;
        case 6: t->estImputed = nullptr; break;
        case 7: t->estImputed = nullptr; t->imputedCount = nullptr; t->estSequence = nullptr; break;
        case 8: t->imputedCount = zero.data(); t->estimatesCount = nullptr; break;
        case 9: method = 0x1 | 0x2 | 0x4 | 0x8; break;
        case 10: t->observations = nullptr; break;
      }
      EXPECT_EQ(s.run(method), c.want) << c.why << " width " << width;
    }
    // -4063 before -4051; then m, the imputed count and the estimate count.
    const std::vector<double> complete = {1, 2, 3, 4, 2, 7, 5, 1, 0, 2};
    const std::vector<double> one = {1, kNaN, 3, 4, 2, 7, 5, 1, 0, 2};
    struct Driver {
      const char* why;
      std::vector<double> rows, params;
      int64_t imputedAdjust, estimatesAdjust;
      int32_t want;
    } drivers[] = {
        {"no marker, parameter 4 = 3", complete, {0, 2, 0, 1, 3}, 0, 0, JOX_SS_ERROR_MISSING_COUNT},
        {"no marker, parameter 4 = 0", complete, {0, 2, 0, 1, 0}, 0, 0, JOX_SS_ERROR_MV_IMPUTATIONS},
        {"m = 0 and a wrong count", one, {0, 2, 0, 0, 2}, 0, 0, JOX_SS_ERROR_MISSING_COUNT},
        {"m = 0", one, {0, 2, 0, 0, 1}, 0, 0, JOX_SS_ERROR_MV_IMPUTATIONS},
        {"imputed count one short", one, {0, 2, 0, 2, 1}, -1, 0, JOX_SS_ERROR_IMPUTED_COUNT_VALUE},
        {"estimate count one short", one, {0, 2, 0, 2, 1}, 0, -1, JOX_SS_ERROR_ESTIMATES_COUNT_VALUE},
        {"counts right", one, {0, 2, 0, 2, 1}, 0, 0, 0},
    };
    for (const Driver& c : drivers) {
      Setup<Real> s(2, 5, c.rows, c.params, false, width);
      s.imputedCount.set(0, 2 * s.M + c.imputedAdjust);
      s.estimatesCount.set(0, 5 * 2 * 2 + c.estimatesAdjust);
      const std::vector<Real> before = s.x.values();
      EXPECT_EQ(s.run(), c.want) << c.why << " width " << width;
      if (c.want != 0) {
        EXPECT_TRUE(ss_test::same_values(s.x.values(), before)) << c.why;
        EXPECT_EQ(s.imputed.get(0), Real(-3)) << c.why;
        EXPECT_EQ(s.estimates.get(0), Real(-3)) << c.why;
      }
    }
  }
}

// p = 2, m = 3 and the default D = 30 need 450 estimates and 3M imputed values.
TYPED_TEST(Missing, EstimateCountOfTheDefaultChain) {
  using Real = TypeParam;
  const std::vector<double> rows = monotone_rows(40, 3);
  for (int64_t count : {449, 450, 451}) {
    Setup<Real> s(2, 40, rows, {0, 0, 0, 3, -1});
    s.estimatesCount.set(0, count);
    EXPECT_EQ(s.run(), count == 450 ? 0 : JOX_SS_ERROR_ESTIMATES_COUNT_VALUE) << count;
    if (count == 450) {
      EXPECT_EQ(s.estimates.get(450), Real(-3));
      EXPECT_EQ(s.imputed.get(static_cast<size_t>(3 * s.M)), Real(-3));
      EXPECT_NE(s.estimates.get(449), Real(-3));
    }
  }
}

// Parameters convert by truncation; defaults replace what is not positive
// (a NaN accuracy included); NaN and out-of-range values convert to the most negative integer (K and D
// take their defaults, m fails, the missing count fails).
TYPED_TEST(Missing, ParameterConversion) {
  using Real = TypeParam;
  const std::vector<double> rows = monotone_rows(30, 4);
  Setup<Real> given(2, 30, rows, {50, 3, 0.001, 1, -1});
  Setup<Real> defaults(2, 30, rows, {0.0, 3, -1.0, 1, -1});
  Setup<Real> nanK(2, 30, rows, {kNaN, 3, 0.0, 1.9, -1});
  Setup<Real> hugeK(2, 30, rows, {1e30, 3, 0.0, 1, -1});
  // A NaN accuracy is not positive either: EM stops where the default stops.
  Setup<Real> nanAccuracy(2, 30, rows, {50, 3, kNaN, 1, -1});
  for (auto* s : {&given, &defaults, &nanK, &hugeK, &nanAccuracy}) ASSERT_EQ(s->run(), 0);
  for (auto* s : {&defaults, &nanK, &hugeK, &nanAccuracy}) {
    EXPECT_TRUE(ss_test::same_values(s->estimates.values(), given.estimates.values()));
    EXPECT_TRUE(ss_test::same_values(s->imputed.values(), given.imputed.values()));
  }
  Setup<Real> defaultD(2, 30, rows, {50, 0.5, 0.001, 1, -1});
  defaultD.estimatesCount.set(0, 5 * 30);
  EXPECT_EQ(defaultD.run(), 0) << "D = 0.5 is D = 30";
  // 2.9 imputations are two: the imputed count must be 2M.
  Setup<Real> two(2, 30, rows, {50, 3, 0.001, 2.9, -1});
  two.estimatesCount.set(0, 5 * 2 * 3);
  EXPECT_EQ(two.run(), 0);
  Setup<Real> nanM(2, 30, rows, {50, 3, 0.001, kNaN, -1});
  EXPECT_EQ(nanM.run(), JOX_SS_ERROR_MV_IMPUTATIONS);
  Setup<Real> hugeM(2, 30, rows, {50, 3, 0.001, -1e30, -1});
  EXPECT_EQ(hugeM.run(), JOX_SS_ERROR_MV_IMPUTATIONS);
  Setup<Real> nanQ(2, 30, rows, {50, 3, 0.001, 1, kNaN});
  EXPECT_EQ(nanQ.run(), JOX_SS_ERROR_MISSING_COUNT);
  // m * M overflows: no imputed count can equal it.
  Setup<Real> overflow(2, 30, rows, {50, 3, 0.001, 0x1p62, -1});
  overflow.imputedCount.set(0, 0);
  EXPECT_EQ(overflow.run(), JOX_SS_ERROR_IMPUTED_COUNT_VALUE);
  // p(p+3) m D overflows: not even the count it would wrap to is taken.
  // 10 * 2^40 * (2^40 + 2^17) wraps to 10 * 2^57, half of which is 5 * 2^57.
  Setup<Real> estimates(2, 30, rows, {50, 0x1p40 + 0x1p17, 0.001, 0x1p40, -1}, false, 1);
  estimates.imputedCount.set(0, (int64_t{1} << 40) * estimates.M);
  estimates.estimatesCount.set(0, int64_t{5} << 57);
  EXPECT_EQ(estimates.run(), JOX_SS_ERROR_ESTIMATES_COUNT_VALUE);
}

// A forward then a reverse sweep on each pivot returns the matrix; the
// forward sweep of [[-1, mu], [mu, s]]-style matrices on pivot 0 turns sums
// into mean and covariance.
TYPED_TEST(Missing, SweepRoundTrip) {
  using Real = TypeParam;
  const int N = 5;
  std::vector<Real> a(N * N);
  std::mt19937 g(1);
  for (int i = 0; i < N; ++i)
    for (int j = 0; j <= i; ++j) a[i * N + j] = a[j * N + i] = static_cast<Real>((g() % 100) / 10.0 + (i == j ? 20 : 0));
  for (int k = 0; k < N; ++k) {
    std::vector<Real> b = a;
    qor_ss::sweep<Real>(N, b.data(), k, -1);
    EXPECT_EQ(b[k * N + k], Real(-1) / a[k * N + k]);
    qor_ss::sweep<Real>(N, b.data(), k, +1);
    for (int e = 0; e < N * N; ++e) EXPECT_NEAR(static_cast<double>(b[e]), static_cast<double>(a[e]), sizeof(Real) == 8 ? 1e-12 : 2e-5) << k << " " << e;
  }
  // [[1, m], [m, s]] swept on 0 is [[-1, m], [m, s - m^2]].
  std::vector<Real> t = {1, 3, 3, 13};
  qor_ss::sweep<Real>(2, t.data(), 0, -1);
  EXPECT_EQ(t, (std::vector<Real>{-1, 3, 3, 4}));
}

// EM on bivariate normal data with variable 0 complete and variable 1
// missing in some observations reaches the closed-form estimate: the mean
// and variance of variable 0 from all observations, and variable 1 through
// its regression on variable 0 over the complete pairs. The first
// imputation step is made to fail, so estimate record 0 keeps the EM result.
TYPED_TEST(Missing, EmReachesClosedFormEstimate) {
  using Real = TypeParam;
  const int n = 200;
  const std::vector<double> rows = monotone_rows(n, 11);
  long double s0 = 0, ss0 = 0, c0 = 0, c1 = 0, cnt = 0;
  for (int i = 0; i < n; ++i) {
    const long double a = rows[static_cast<size_t>(2 * i)];
    s0 += a;
    ss0 += a * a;
  }
  const long double mu0 = s0 / n, var0 = ss0 / n - mu0 * mu0;
  for (int i = 0; i < n; ++i)
    if (!std::isnan(rows[static_cast<size_t>(2 * i + 1)])) {
      c0 += rows[static_cast<size_t>(2 * i)];
      c1 += rows[static_cast<size_t>(2 * i + 1)];
      ++cnt;
    }
  const long double m0 = c0 / cnt, m1 = c1 / cnt;
  long double sxx = 0, sxy = 0;
  for (int i = 0; i < n; ++i)
    if (!std::isnan(rows[static_cast<size_t>(2 * i + 1)])) {
      const long double dx = rows[static_cast<size_t>(2 * i)] - m0, dy = rows[static_cast<size_t>(2 * i + 1)] - m1;
      sxx += dx * dx;
      sxy += dx * dy;
    }
  const long double beta = sxy / sxx, alpha = m1 - beta * m0;
  long double res = 0;
  for (int i = 0; i < n; ++i)
    if (!std::isnan(rows[static_cast<size_t>(2 * i + 1)])) {
      const long double e = rows[static_cast<size_t>(2 * i + 1)] - alpha - beta * rows[static_cast<size_t>(2 * i)];
      res += e * e;
    }
  res /= cnt;
  const long double want[5] = {mu0, alpha + beta * mu0, var0, beta * var0, res + beta * beta * var0};
  for (bool variableMajor : {false, true}) {
    Setup<Real> s(2, n, rows, {5000, 1, sizeof(Real) == 8 ? 1e-13 : 1e-6, 1, -1}, variableMajor, 1);
    const std::vector<Real> before = s.x.values();
    ASSERT_TRUE(fail_entry("libqor_sequential.so", sizeof(Real) == 8 ? "qor_lapack_dpotrf" : "qor_lapack_spotrf", 1));
    EXPECT_EQ(s.run(), JOX_SS_ERROR_RESIDUAL_FACTOR);
    fail_entry("libqor_sequential.so", nullptr, 0);
    const double tol = sizeof(Real) == 8 ? 1e-10 : 2e-4;
    for (int e = 0; e < 5; ++e)
      EXPECT_NEAR(static_cast<double>(s.estimates.get(static_cast<size_t>(e))), static_cast<double>(want[e]),
                  tol * (1 + std::fabs(static_cast<double>(want[e]))))
          << "record element " << e;
    EXPECT_EQ(s.estimates.get(5), Real(-3));
    EXPECT_TRUE(ss_test::same_values(s.x.values(), before)) << "nothing imputed before the failure";
  }
}

// EM in long double, observation by observation: the conditional mean of
// the missing entries by elimination of the observed block, the residual
// covariance added for the missing pairs.
std::vector<long double> long_double_em(int p, int n, const std::vector<double>& rows, int iterations) {
  std::vector<long double> mu(static_cast<size_t>(p), 0), sigma(static_cast<size_t>(p * p), 0);
  for (int j = 0; j < p; ++j) sigma[static_cast<size_t>(j * p + j)] = 1;
  for (int it = 0; it < iterations; ++it) {
    std::vector<long double> s1(static_cast<size_t>(p), 0), s2(static_cast<size_t>(p * p), 0);
    for (int i = 0; i < n; ++i) {
      std::vector<int> o, m;
      for (int j = 0; j < p; ++j) (std::isnan(rows[static_cast<size_t>(i * p + j)]) ? m : o).push_back(j);
      const size_t q = o.size(), k = m.size();
      // [S_oo | S_om | x_o - mu_o] eliminated.
      const size_t w = q + k + 1;
      std::vector<long double> a(q * w);
      for (size_t r = 0; r < q; ++r) {
        for (size_t c = 0; c < q; ++c) a[r * w + c] = sigma[static_cast<size_t>(o[r] * p + o[c])];
        for (size_t c = 0; c < k; ++c) a[r * w + q + c] = sigma[static_cast<size_t>(o[r] * p + m[c])];
        a[r * w + q + k] = rows[static_cast<size_t>(i * p + o[r])] - mu[static_cast<size_t>(o[r])];
      }
      for (size_t c = 0; c < q; ++c) {
        const long double pv = a[c * w + c];
        for (size_t b = 0; b < w; ++b) a[c * w + b] /= pv;
        for (size_t r = 0; r < q; ++r)
          if (r != c) {
            const long double f = a[r * w + c];
            for (size_t b = 0; b < w; ++b) a[r * w + b] -= f * a[c * w + b];
          }
      }
      std::vector<long double> x(static_cast<size_t>(p));
      for (size_t r = 0; r < q; ++r) x[static_cast<size_t>(o[r])] = rows[static_cast<size_t>(i * p + o[r])];
      for (size_t c = 0; c < k; ++c) {
        long double e = mu[static_cast<size_t>(m[c])];
        for (size_t r = 0; r < q; ++r) e += sigma[static_cast<size_t>(m[c] * p + o[r])] * a[r * w + q + k];
        x[static_cast<size_t>(m[c])] = e;
      }
      for (int a1 = 0; a1 < p; ++a1) {
        s1[static_cast<size_t>(a1)] += x[static_cast<size_t>(a1)];
        for (int b1 = 0; b1 < p; ++b1) s2[static_cast<size_t>(a1 * p + b1)] += x[static_cast<size_t>(a1)] * x[static_cast<size_t>(b1)];
      }
      for (size_t c = 0; c < k; ++c)
        for (size_t d = 0; d < k; ++d) {
          long double v = sigma[static_cast<size_t>(m[c] * p + m[d])];
          for (size_t r = 0; r < q; ++r) v -= sigma[static_cast<size_t>(m[c] * p + o[r])] * a[r * w + q + d];
          s2[static_cast<size_t>(m[c] * p + m[d])] += v;
        }
    }
    for (int a1 = 0; a1 < p; ++a1) mu[static_cast<size_t>(a1)] = s1[static_cast<size_t>(a1)] / n;
    for (int a1 = 0; a1 < p; ++a1)
      for (int b1 = 0; b1 < p; ++b1)
        sigma[static_cast<size_t>(a1 * p + b1)] = s2[static_cast<size_t>(a1 * p + b1)] / n - mu[static_cast<size_t>(a1)] * mu[static_cast<size_t>(b1)];
  }
  std::vector<long double> record;
  for (int j = 0; j < p; ++j) record.push_back(mu[static_cast<size_t>(j)]);
  for (int i = 0; i < p; ++i)
    for (int j = i; j < p; ++j) record.push_back(sigma[static_cast<size_t>(i * p + j)]);
  return record;
}

// p = 12 and 24 with patterns of 1 to p missing variables, on both sides of
// the thresholds where the expected sums go through BLAS, five EM
// iterations against the long-double EM. Recorded bound: the worst relative
// errors seen were 4.2e-14 (double) and 1.6e-5 (single).
TYPED_TEST(Missing, EmAgainstLongDouble) {
  using Real = TypeParam;
  for (int p : {12, 24}) {
    const int perPattern = 12;
    std::vector<int> ks;
    for (int k = 0; k <= p; k += (p == 12 ? 1 : 2)) ks.push_back(k);
    const int n = perPattern * static_cast<int>(ks.size());
    std::mt19937_64 g(static_cast<uint64_t>(p));
    std::normal_distribution<double> z(0.0, 1.0);
    std::vector<double> rows(static_cast<size_t>(n * p));
    for (int i = 0; i < n; ++i) {
      double common = z(g);
      for (int j = 0; j < p; ++j) rows[static_cast<size_t>(i * p + j)] = static_cast<float>(0.5 * j + common + z(g));
    }
    // Observation i of block b misses k = ks[b] variables, starting at a
    // variable that moves with i.
    for (int b = 0; b < static_cast<int>(ks.size()); ++b)
      for (int r = 0; r < perPattern; ++r) {
        const int i = b * perPattern + r;
        for (int c = 0; c < ks[static_cast<size_t>(b)]; ++c) rows[static_cast<size_t>(i * p + (c + r % 3) % p)] = kNaN;
      }
    const std::vector<long double> want = long_double_em(p, n, rows, 5);
    Setup<Real> s(p, n, rows, {5, 1, 1e-30, 1, -1});
    ASSERT_TRUE(fail_entry("libqor_sequential.so", sizeof(Real) == 8 ? "qor_lapack_dpotrf" : "qor_lapack_spotrf", 1));
    EXPECT_EQ(s.run(), JOX_SS_ERROR_RESIDUAL_FACTOR);
    fail_entry("libqor_sequential.so", nullptr, 0);
    double worst = 0;
    for (size_t e = 0; e < want.size(); ++e) {
      const double w = static_cast<double>(want[e]);
      worst = qor_test::max_error(
          worst, static_cast<double>(qor_test::absolute_error(static_cast<double>(s.estimates.get(e)), w) /
                                     (1 + std::fabs(w))));
    }
    EXPECT_LT(worst, sizeof(Real) == 8 ? 2e-13 : 5e-5) << "p = " << p;
  }
}

// Markers: any payload; positive NaNs and NaNs with the top mantissa bit
// clear are observed values. Masks of 64 and 65 variables; an observation
// with every variable missing.
TYPED_TEST(Missing, MarkersAndMasks) {
  using Real = TypeParam;
  const bool dbl = sizeof(Real) == 8;
  const uint64_t payload = dbl ? 0xFFF80000DEADBEEFull : 0xFFC0BEEFull;
  const uint64_t positive = dbl ? 0x7FF8000000000000ull : 0x7FC00000ull;
  const uint64_t signalling = dbl ? 0xFFF4000000000000ull : 0xFFA00000ull;
  {
    const std::vector<double> rows = monotone_rows(20, 5, 0.0);
    Setup<Real> s(2, 20, rows, {0, 2, 0, 1, 2});
    s.x.set(7, from_bits<Real>(payload));
    s.x.set(9, marker<Real>());
    s.x.set(11, from_bits<Real>(positive));
    s.x.set(13, from_bits<Real>(signalling));
    // Two markers; the NaNs that are not markers count as observed values.
    Setup<Real> three(2, 20, rows, {0, 2, 0, 1, 3});
    for (size_t i : {7, 9, 11, 13}) three.x.set(i, s.x.get(i));
    EXPECT_EQ(three.run(), JOX_SS_ERROR_MISSING_COUNT);
    EXPECT_NE(s.run(), JOX_SS_ERROR_MISSING_COUNT);
  }
  for (int p : {64, 65}) {
    const int n = 3 * p;
    std::mt19937_64 g(static_cast<uint64_t>(p));
    std::normal_distribution<double> z(0.0, 1.0);
    std::vector<double> rows(static_cast<size_t>(n * p));
    for (double& v : rows) v = static_cast<float>(z(g));
    // Observation i misses variable i mod p; observation 1 misses everything.
    for (int i = 0; i < n; ++i) rows[static_cast<size_t>(i * p + i % p)] = kNaN;
    for (int j = 0; j < p; ++j) rows[static_cast<size_t>(p + j)] = kNaN;
    Setup<Real> s(p, n, rows, {3, 2, 0, 1, -1}, true);
    ASSERT_EQ(s.run(), 0) << p;
    int64_t at = 0;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < p; ++j) {
        const Real v = s.at(i, j, true);
        if (std::isnan(rows[static_cast<size_t>(i * p + j)])) {
          EXPECT_FALSE(std::isnan(v)) << p << " " << i << " " << j;
          // The last block of imputed values lists the markers in order.
          EXPECT_EQ(s.imputed.get(static_cast<size_t>(at++)), v) << p << " " << i << " " << j;
        } else {
          EXPECT_EQ(v, static_cast<Real>(rows[static_cast<size_t>(i * p + j)]));
        }
      }
    EXPECT_EQ(at, s.M);
  }
}

// Two calls on fresh copies give identical bits; after success no marker is
// left, the last imputed block is what the observations hold, the estimate
// records have their layout, and a second call finds no marker.
TYPED_TEST(Missing, ReproducibleAndLayouts) {
  using Real = TypeParam;
  const int p = 3, n = 60;
  std::vector<double> rows(static_cast<size_t>(p * n));
  std::mt19937_64 g(21);
  std::normal_distribution<double> z(0.0, 1.0);
  for (double& v : rows) v = static_cast<float>(z(g));
  for (int i = 0; i < n; i += 4) rows[static_cast<size_t>(i * p + (i / 4) % p)] = kNaN;
  rows[static_cast<size_t>(5 * p + 0)] = rows[static_cast<size_t>(5 * p + 2)] = kNaN;
  const int64_t m = 2, D = 3;
  Setup<Real> a(p, n, rows, {10, D, 0, m, -1}), b(p, n, rows, {10, D, 0, m, -1});
  ASSERT_EQ(a.run(), 0);
  ASSERT_EQ(b.run(), 0);
  EXPECT_TRUE(ss_test::same_values(a.imputed.values(), b.imputed.values()));
  EXPECT_TRUE(ss_test::same_values(a.estimates.values(), b.estimates.values()));
  EXPECT_TRUE(ss_test::same_values(a.x.values(), b.x.values()));
  int64_t at = 0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < p; ++j) {
      EXPECT_FALSE(is_marker(a.at(i, j)));
      if (std::isnan(rows[static_cast<size_t>(i * p + j)])) {
        EXPECT_EQ(a.imputed.get(static_cast<size_t>((m - 1) * a.M + at)), a.at(i, j));
        EXPECT_NE(a.imputed.get(static_cast<size_t>(at)), a.at(i, j)) << "block 0 holds the first chain's draws";
        ++at;
      } else {
        EXPECT_EQ(a.at(i, j), static_cast<Real>(rows[static_cast<size_t>(i * p + j)]));
      }
    }
  EXPECT_EQ(a.imputed.get(static_cast<size_t>(m * a.M)), Real(-3));
  const int R = p * (p + 3) / 2;
  for (int r = 0; r < m * D; ++r) {
    // Means, then the upper triangle by rows: the diagonal at 3, 6, 8.
    for (int d : {3, 6, 8}) EXPECT_GT(a.estimates.get(static_cast<size_t>(r * R + d)), Real(0)) << r;
    for (int e = 0; e < 3; ++e) EXPECT_LT(std::fabs(static_cast<double>(a.estimates.get(static_cast<size_t>(r * R + e)))), 1.0);
  }
  EXPECT_EQ(a.estimates.get(static_cast<size_t>(m * D * R)), Real(-3));
  EXPECT_EQ(a.run(), JOX_SS_ERROR_MISSING_COUNT);
}

// Without imputed values the double estimator keeps them in work memory and
// fills the observations; the single one requires them.
TYPED_TEST(Missing, EstimatesWithoutImputedValues) {
  using Real = TypeParam;
  const std::vector<double> rows = monotone_rows(40, 8);
  Setup<Real> s(2, 40, rows, {10, 2, 0, 2, -1}, false, 0, true, false);
  Setup<Real> full(2, 40, rows, {10, 2, 0, 2, -1});
  ASSERT_EQ(full.run(), 0);
  if (sizeof(Real) == 8) {
    ASSERT_EQ(s.run(), 0);
    EXPECT_TRUE(ss_test::same_values(s.estimates.values(), full.estimates.values()));
    EXPECT_TRUE(ss_test::same_values(s.x.values(), full.x.values()));
  } else {
    EXPECT_EQ(s.run(), JOX_SS_ERROR_IMPUTED_COUNT_VALUE);
  }
  // Only imputed values: the same draws.
  Setup<Real> only(2, 40, rows, {10, 2, 0, 2, -1}, false, 0, false, true);
  ASSERT_EQ(only.run(), 0);
  EXPECT_TRUE(ss_test::same_values(only.imputed.values(), full.imputed.values()));
}

// An initial estimate of the wrong size and a prior shorter than R + 2 are
// ignored; a prior that is given changes the draws.
TYPED_TEST(Missing, InitialEstimatesAndPrior) {
  using Real = TypeParam;
  const std::vector<double> rows = monotone_rows(50, 9);
  Setup<Real> plain(2, 50, rows, {1, 2, 0, 1, -1});
  ASSERT_EQ(plain.run(), 0);
  Setup<Real> shortInitial(2, 50, rows, {1, 2, 0, 1, -1});
  shortInitial.set_initial({1, 1, 2, 0});
  Setup<Real> shortPrior(2, 50, rows, {1, 2, 0, 1, -1});
  shortPrior.set_prior({0, 0, 1, 2, 1, 0});
  for (auto* s : {&shortInitial, &shortPrior}) {
    ASSERT_EQ(s->run(), 0);
    EXPECT_TRUE(ss_test::same_values(s->estimates.values(), plain.estimates.values()));
  }
  Setup<Real> initial(2, 50, rows, {1, 2, 0, 1, -1});
  initial.set_initial({1, -0.4, 4, 2.4, 2.1});
  Setup<Real> prior(2, 50, rows, {1, 2, 0, 1, -1});
  prior.set_prior({1, -0.4, 10, 5, 20, 12, 16});
  for (auto* s : {&initial, &prior}) {
    ASSERT_EQ(s->run(), 0);
    EXPECT_FALSE(ss_test::same_values(s->estimates.values(), plain.estimates.values()));
  }
}

// n = 10^4, p = 5, 20 % missing at random: every drawn mean and covariance
// lies within sampling error of the complete-data estimate.
TYPED_TEST(Missing, DrawsWithinSamplingError) {
  using Real = TypeParam;
  const int p = 5, n = 10000;
  std::mt19937_64 g(31);
  std::normal_distribution<double> z(0.0, 1.0);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<double> rows(static_cast<size_t>(p * n)), complete;
  for (int i = 0; i < n; ++i) {
    const double common = z(g);
    for (int j = 0; j < p; ++j) rows[static_cast<size_t>(i * p + j)] = static_cast<float>(j + (j + 1) * 0.5 * common + z(g));
  }
  complete = rows;
  long double mean[5] = {}, cov[25] = {};
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < p; ++j) mean[j] += complete[static_cast<size_t>(i * p + j)] / static_cast<long double>(n);
  for (int i = 0; i < n; ++i)
    for (int a = 0; a < p; ++a)
      for (int b = 0; b < p; ++b)
        cov[a * p + b] += (complete[static_cast<size_t>(i * p + a)] - mean[a]) * (complete[static_cast<size_t>(i * p + b)] - mean[b]) / n;
  for (double& v : rows)
    if (u(g) < 0.2) v = kNaN;
  const int64_t m = 2, D = 3;
  Setup<Real> s(p, n, rows, {100, D, 1e-6, m, -1});
  ASSERT_EQ(s.run(), 0);
  const int R = p * (p + 3) / 2;
  for (int r = 0; r < m * D; ++r) {
    int at = p;
    for (int a = 0; a < p; ++a) {
      const double se = std::sqrt(static_cast<double>(cov[a * p + a]) / n);
      EXPECT_NEAR(static_cast<double>(s.estimates.get(static_cast<size_t>(r * R + a))), static_cast<double>(mean[a]), 5 * se)
          << "record " << r << " mean " << a;
      for (int b = a; b < p; ++b, ++at) {
        const double c = static_cast<double>(cov[a * p + b]);
        const double seCov = std::sqrt((static_cast<double>(cov[a * p + a] * cov[b * p + b]) + c * c) / n);
        EXPECT_NEAR(static_cast<double>(s.estimates.get(static_cast<size_t>(r * R + at))), c, 5 * seCov)
            << "record " << r << " (" << a << ", " << b << ")";
      }
    }
  }
}

// p = 44 with patterns of 21, 22 and 30 missing variables takes every BLAS
// path of the imputation step (conditional means with more than 20 missing
// and 20 observed, cross sums near p/2 missing, imputed products above p/2):
// the drawn means and variances stay within sampling error of the complete
// data's estimates (widened by the variable's share of missing entries).
TYPED_TEST(Missing, ImputationThroughBlasPaths) {
  using Real = TypeParam;
  const int p = 44, n = 2000;
  std::mt19937_64 g(44);
  std::normal_distribution<double> z(0.0, 1.0);
  std::vector<double> rows(static_cast<size_t>(p * n));
  for (int i = 0; i < n; ++i) {
    const double common = z(g);
    for (int j = 0; j < p; ++j) rows[static_cast<size_t>(i * p + j)] = static_cast<float>(0.25 * j + common + z(g));
  }
  std::vector<double> mean(p, 0.0), var(p, 0.0);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < p; ++j) mean[static_cast<size_t>(j)] += rows[static_cast<size_t>(i * p + j)] / n;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < p; ++j) {
      const double d = rows[static_cast<size_t>(i * p + j)] - mean[static_cast<size_t>(j)];
      var[static_cast<size_t>(j)] += d * d / n;
    }
  const int ks[4] = {0, 21, 22, 30};
  for (int i = 0; i < n; ++i) {
    const int k = ks[i % 4];
    for (int c = 0; c < k; ++c) rows[static_cast<size_t>(i * p + (c + i % 7) % p)] = kNaN;
  }
  // The posterior of a variable widens with its share of missing entries.
  std::vector<double> widen(p, 0.0);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < p; ++j) widen[static_cast<size_t>(j)] += std::isnan(rows[static_cast<size_t>(i * p + j)]) ? 0.0 : 1.0 / n;
  for (double& v : widen) v = 1.0 / std::sqrt(v);
  Setup<Real> s(p, n, rows, {50, 2, 0, 1, -1});
  ASSERT_EQ(s.run(), 0);
  const int R = p * (p + 3) / 2;
  for (int r = 0; r < 2; ++r) {
    int at = p;
    for (int a = 0; a < p; ++a) {
      const double se = std::sqrt(var[static_cast<size_t>(a)] / n) * widen[static_cast<size_t>(a)];
      EXPECT_NEAR(static_cast<double>(s.estimates.get(static_cast<size_t>(r * R + a))), mean[static_cast<size_t>(a)], 8 * se)
          << "record " << r << " mean " << a;
      const double v = static_cast<double>(s.estimates.get(static_cast<size_t>(r * R + at)));
      EXPECT_NEAR(v, var[static_cast<size_t>(a)], 8 * var[static_cast<size_t>(a)] * std::sqrt(2.0 / n) * widen[static_cast<size_t>(a)])
          << "record " << r << " variance " << a;
      at += p - a;
    }
  }
}

// Every posterior step folds the completed data into the prior values, so
// the weight of the prior mean grows by n per step and successive mean
// draws move less and less: over 60 steps the late steps move several
// times less than the early ones (about sqrt(55 / 5) times).
TYPED_TEST(Missing, PriorAccumulatesOverTheChain) {
  using Real = TypeParam;
  const std::vector<double> rows = monotone_rows(40, 17);
  const int64_t D = 60;
  Setup<Real> s(2, 40, rows, {50, D, 0, 1, -1});
  ASSERT_EQ(s.run(), 0);
  auto moves = [&](int64_t from, int64_t to) {
    double total = 0;
    for (int64_t r = from; r < to; ++r)
      total += std::fabs(static_cast<double>(s.estimates.get(static_cast<size_t>((r + 1) * 5)) - s.estimates.get(static_cast<size_t>(r * 5))));
    return total / static_cast<double>(to - from);
  };
  EXPECT_GT(moves(0, 10), 2.0 * moves(D - 11, D - 1));
}

// Each posterior step draws m0 - i normal numbers for diagonal entry i of
// its Bartlett factor, so a prior's degrees of freedom are bounded: above
// 2^24 the prior is refused with -4062 before anything is written (10^18
// would mean 10^18 draws a step). At the bound the call runs, and the drawn
// covariance is that of the prior: the inverse-Wishart mean
// Lambda^-1 / (m0 + n - p - 1), here diag(4, 9) to within 10^-5, with a
// relative spread of sqrt(2 / m0) = 3.5e-4. The estimator's fixed stream
// repeats after 128 numbers, so that the mean square of its normal numbers
// is 0.995 instead of 1: the check allows 2 %.
TYPED_TEST(Missing, PriorDegreesOfFreedomBounded) {
  using Real = TypeParam;
  const std::vector<double> rows = monotone_rows(50, 21);
  const double bound = 16777216.0;  // 2^24
  for (const double m0 : {1e18, bound + 2, 9.2e18}) {
    EXPECT_TRUE(rngdist::bounded(
        [&] {
          Setup<Real> s(2, 50, rows, {5, 2, 0, 1, -1});
          s.set_prior({0, 0, 1, m0, 1, 0, 1});
          const std::vector<Real> before = s.x.values();
          const int32_t status = s.run();
          if (status != JOX_SS_ERROR_PRIOR) {
            std::fprintf(stderr, "m0 %g: status %d\n", m0, status);
            return false;
          }
          // Nothing written: the observations keep their markers, the
          // imputed values and estimates their fill.
          const std::vector<Real> after = s.x.values();
          if (std::memcmp(before.data(), after.data(), before.size() * sizeof(Real)) != 0) return false;
          for (Real v : s.imputed.values())
            if (v != Real(-3)) return false;
          for (Real v : s.estimates.values())
            if (v != Real(-3)) return false;
          return true;
        },
        60))
        << "m0 " << m0;
  }
  // Degrees below p are raised to p, as before; so are those without an
  // i64 value, which convert as the processor's truncation does (to the
  // smallest i64).
  for (const double m0 : {-5.0, 0.0, kNaN, 1e300, HUGE_VAL}) {
    Setup<Real> low(2, 50, rows, {5, 2, 0, 1, -1});
    low.set_prior({0, 0, 1, m0, 1, 0, 1});
    Setup<Real> two(2, 50, rows, {5, 2, 0, 1, -1});
    two.set_prior({0, 0, 1, 2, 1, 0, 1});
    ASSERT_EQ(low.run(), 0) << m0;
    ASSERT_EQ(two.run(), 0);
    EXPECT_TRUE(ss_test::same_values(low.estimates.values(), two.estimates.values())) << m0;
  }
  if (sizeof(Real) == 4) return;  // a float sum of 2^24 squares is coarse
  Setup<Real> at(2, 50, rows, {5, 1, 0, 1, -1});
  at.set_prior({0, 0, 1, bound, 4 * bound, 0, 9 * bound});
  ASSERT_EQ(at.run(), 0);
  EXPECT_NEAR(static_cast<double>(at.estimates.get(2)), 4.0, 4.0 * 0.02);
  EXPECT_NEAR(static_cast<double>(at.estimates.get(3)), 0.0, 0.1);
  EXPECT_NEAR(static_cast<double>(at.estimates.get(4)), 9.0, 9.0 * 0.02);
}

// A residual covariance that is not positive definite gives -5021; a
// variable that is 0 throughout, without a prior, makes the posterior scale
// singular: -5024. Failing draws give -5022 and -5023.
TYPED_TEST(Missing, StepFailures) {
  using Real = TypeParam;
  // x1 = x0 in the complete pairs, started at the exact estimate (mean 0,
  // covariance [[1, 1], [1, 1]]): EM stays there exactly, and the residual
  // variance of x1 given x0 is exactly 0.
  const std::vector<double> exactRows = {-1, -1, 1, 1, -1, kNaN, 1, kNaN};
  Setup<Real> exact(2, 4, exactRows, {50, 2, 0, 1, -1});
  exact.set_initial({0, 0, 1, 1, 1});
  EXPECT_EQ(exact.run(), JOX_SS_ERROR_RESIDUAL_FACTOR);
  EXPECT_EQ(exact.estimates.get(2), Real(1));
  EXPECT_EQ(exact.estimates.get(4), Real(1));

  std::vector<double> zero(static_cast<size_t>(3 * 30));
  const std::vector<double> base = monotone_rows(30, 13);
  for (int i = 0; i < 30; ++i) {
    zero[static_cast<size_t>(3 * i)] = base[static_cast<size_t>(2 * i)];
    zero[static_cast<size_t>(3 * i + 1)] = base[static_cast<size_t>(2 * i + 1)];
    zero[static_cast<size_t>(3 * i + 2)] = 0.0;
  }
  Setup<Real> singular(3, 30, zero, {50, 2, 0, 1, -1});
  EXPECT_EQ(singular.run(), JOX_SS_ERROR_POSTERIOR_SCALE);
  // A prior with a positive definite scale removes the failure.
  Setup<Real> withPrior(3, 30, zero, {50, 2, 0, 1, -1});
  withPrior.set_prior({0, 0, 0, 1, 3, 1, 0, 0, 1, 0, 1});
  EXPECT_EQ(withPrior.run(), 0);
}

// Sums that are not numbers never come back as a success. A prior scale or
// mean with an entry that is not a number makes the posterior scale one
// that is not positive definite (-5024). Data whose covariances are near
// 1e28 (float) or 1e200 (double) are inside the range, but the sweeps of
// the EM stage multiply two covariances before dividing by a third, which
// overflows, so the residual covariance of the missing variables is no
// number and cannot be factorised (-5021). A smaller spread is estimated as
// usual, every value written finite.
TYPED_TEST(Missing, NonFiniteSumsFailWithAFactorStatus) {
  using Real = TypeParam;
  const bool single = sizeof(Real) == 4;
  auto rows_of = [](double centre, double spread) {
    std::vector<double> rows;
    for (int i = 0; i < 12; ++i) {
      rows.push_back(centre + spread * ((i * 7) % 5 - 2));
      rows.push_back(centre / 2 + spread * ((i * 3) % 4 - 1.5));
    }
    rows[3 * 2 + 1] = kNaN;
    rows[7 * 2] = kNaN;
    return rows;
  };
  struct Case {
    const char* why;
    double spread;
    std::vector<double> prior;  // empty: none
    int32_t want;
  };
  const Case cases[] = {
      {"prior scale with a NaN entry", 1, {0, 0, 1, 3, kNaN, 0, 1}, JOX_SS_ERROR_POSTERIOR_SCALE},
      {"prior scale with a NaN off the diagonal", 1, {0, 0, 1, 3, 1, kNaN, 1}, JOX_SS_ERROR_POSTERIOR_SCALE},
      {"prior mean with a NaN entry", 1, {kNaN, 0, 1, 3, 1, 0, 1}, JOX_SS_ERROR_POSTERIOR_SCALE},
      {"covariances whose products overflow", single ? 1e14 : 1e100, {}, JOX_SS_ERROR_RESIDUAL_FACTOR},
      {"covariances whose products stay in range", single ? 1e8 : 1e60, {}, JOX_SS_OK},
      {"a finite prior", 1, {0, 0, 1, 3, 1, 0, 1}, JOX_SS_OK},
  };
  for (const Case& c : cases) {
    Setup<Real> s(2, 12, rows_of(10 * c.spread, c.spread), {50, 3, 0, 2, -1});
    if (!c.prior.empty()) s.set_prior(c.prior);
    EXPECT_EQ(s.run(), c.want) << c.why;
    if (c.want != JOX_SS_OK) continue;
    for (size_t i = 0; i + 1 < s.imputed.values().size(); ++i)
      EXPECT_TRUE(std::isfinite(s.imputed.get(i))) << c.why << ", imputed value " << i;
    for (size_t i = 0; i + 1 < s.estimates.values().size(); ++i)
      EXPECT_TRUE(std::isfinite(s.estimates.get(i))) << c.why << ", estimate " << i;
  }
}

// Every allocation made to fail in turn, and a failing stream creation:
// each returns its code; the sanitizer runs find nothing leaked.
TYPED_TEST(Missing, EveryAllocationFailure) {
  using Real = TypeParam;
  const std::vector<double> rows = monotone_rows(12, 14);
  Setup<Real> ok(2, 12, rows, {5, 2, 0, 1, -1});
  ASSERT_EQ(ok.run(), 0);
  int failures = 0;
  for (int skip = 0; skip < 200; ++skip) {
    Setup<Real> s(2, 12, rows, {5, 2, 0, 1, -1});
    ss_test::fail_allocations(skip, 1);
    const int32_t status = s.run();
    ss_test::fail_allocations(0, 0);
    if (status == 0) {
      EXPECT_TRUE(ss_test::same_values(s.estimates.values(), ok.estimates.values()));
      break;
    }
    EXPECT_EQ(status, JOX_SS_ERROR_MEMORY) << "allocation " << skip;
    ++failures;
  }
  // T_obs, the mask scratch, 12 nodes and 2 patterns, EM, indices, DA and a
  // posterior block in each of two iterations.
  EXPECT_EQ(failures, 1 + 1 + 12 + 2 * 2 + 1 + 1 + 1 + 2);
  // The stream's memory: its creation fails with its own code.
  Setup<Real> s(2, 12, rows, {5, 2, 0, 1, -1});
  const std::vector<Real> before = s.x.values();
  bool armed = false;
  for (const char* lib : {"libqor_cobo.so", "libqor_fesk.so", "libqor_vuq.so", "libqor_navo.so", "libqor_tilp.so"})
    armed |= fail_entry(lib, "qor_serv_qor_malloc", 1);
  ASSERT_TRUE(armed);
  const int32_t status = s.run();
  EXPECT_LT(status, 0);
  EXPECT_NE(status, JOX_SS_ERROR_MEMORY);
  EXPECT_TRUE(ss_test::same_values(s.x.values(), before));
  EXPECT_EQ(s.estimates.get(0), Real(-3));
  for (const char* lib : {"libqor_cobo.so", "libqor_fesk.so", "libqor_vuq.so", "libqor_navo.so", "libqor_tilp.so"})
    fail_entry(lib, nullptr, 0);
}

}  // namespace
