// Rank test and inversion of covariance matrices: the worked cases, inverses
// of random positive definite matrices checked by residual (the closed forms
// of dimensions 2 and 3 against the factorisation route), refusals of
// matrices that are not positive definite, and failures of the sibling
// routines and of the workspace.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "qor_rng.h"
#include "rngdist_support.h"
#include "service/forwarders.h"
#include "tests/support/error_measure.h"

namespace {

const double kTau = std::bit_cast<double>(uint64_t{1000});
const float kTauF = std::bit_cast<float>(uint32_t{1000});

// A random symmetric positive definite n x n matrix B B^T + n I / 4.
template <typename Real>
std::vector<Real> random_spd(int n, uint32_t seed) {
  std::mt19937 engine(seed);
  std::uniform_real_distribution<double> u(-1, 1);
  std::vector<double> b(static_cast<size_t>(n * n));
  for (double& v : b) v = u(engine);
  std::vector<Real> a(static_cast<size_t>(n * n));
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      double s = i == j ? n / 4.0 : 0.0;
      for (int k = 0; k < n; ++k) s += b[i + k * n] * b[j + k * n];
      a[i + j * n] = static_cast<Real>(s);
    }
  return a;
}

// max |A X - I| with X the symmetric matrix whose upper triangle is in x.
template <typename Real>
double residual(const std::vector<Real>& a, const std::vector<Real>& x, int n) {
  auto inv = [&](int i, int j) { return static_cast<double>(i <= j ? x[i + j * n] : x[j + i * n]); };
  double worst = 0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      double s = 0;
      for (int k = 0; k < n; ++k) s += static_cast<double>(a[i + k * n]) * inv(k, j);
      worst = qor_test::max_error(worst, static_cast<double>(qor_test::absolute_error(s, i == j ? 1.0 : 0.0)));
    }
  return worst;
}

// The inverse through the factorisation, as the routine does from n = 4.
std::vector<double> library_inverse(std::vector<double> a, int n) {
  const int64_t nn = n;
  int64_t info = 0;
  qor_lapack_dpotrf("U", &nn, a.data(), &nn, &info, 1);
  EXPECT_EQ(info, 0);
  qor_lapack_dpotri("U", &nn, a.data(), &nn, &info, 1);
  EXPECT_EQ(info, 0);
  return a;
}

TEST(RoutinesCovariance, VarianceOfOneVariable) {
  struct Case {
    double v;
    int32_t status;
    double after;
  } cases[] = {
      {2.5, 0, 2.5}, {0.0, 0, kTau}, {-0.0, 0, kTau}, {-kTau, 0, kTau}, {-1.0, -4033, -1.0},
      {NAN, -4033, NAN}, {kTau / 2, 0, kTau / 2},
  };
  for (const Case& c : cases) {
    double a = c.v;
    EXPECT_EQ(__joxdTestCovRank(1, &a), c.status) << c.v;
    if (std::isnan(c.after)) {
      EXPECT_TRUE(std::isnan(a));
    } else {
      EXPECT_EQ(a, c.after) << c.v;
    }
  }
  float f = 0.0f;
  EXPECT_EQ(__joxsTestCovRank(1, &f), 0);
  EXPECT_EQ(f, kTauF);
  EXPECT_EQ(f, 1.401298464324817e-42f);
  f = -1.0f;
  EXPECT_EQ(__joxsTestCovRank(1, &f), -4033);
}

TEST(RoutinesCovariance, IndefiniteTwoByTwo) {
  // Eigenvalues -1 and 3: the diagonal is raised by 0.01 * 3, not enough to
  // make it positive definite; the closed form inverts it all the same.
  double a[4] = {1, 2, 2, 1};
  EXPECT_EQ(__joxdTestCovRank(2, a), 0);
  EXPECT_NEAR(a[0], 1.03, 1e-15);
  EXPECT_NEAR(a[3], 1.03, 1e-15);
  EXPECT_EQ(a[2], 2.0);  // the upper triangle is not touched
  const double lower = a[1];
  const long double d0 = a[0], d3 = a[3], det = d0 * d3 - 4.0L;
  EXPECT_EQ(__joxdInvCov(2, a), 0);
  // (1.03, 2; 2, 1.03)^-1 = (1.03, -2; -2, 1.03) / (1.03^2 - 4).
  EXPECT_NEAR(a[0], static_cast<double>(d3 / det), 1e-15);
  EXPECT_NEAR(a[2], static_cast<double>(-2.0L / det), 1e-15);
  EXPECT_NEAR(a[3], static_cast<double>(d0 / det), 1e-15);
  EXPECT_NEAR(a[0], -0.35044741587560818, 1e-14);
  EXPECT_NEAR(a[2], 0.68048041917593821, 1e-14);
  EXPECT_EQ(a[1], lower);  // the lower triangle is not written
  float f[4] = {1, 2, 2, 1};
  EXPECT_EQ(__joxsTestCovRank(2, f), 0);
  EXPECT_NEAR(f[0], 1.03f, 1e-6f);
  EXPECT_EQ(__joxsInvCov(2, f), 0);
  EXPECT_NEAR(f[0], -0.350447416f, 1e-6f);
  EXPECT_NEAR(f[2], 0.680480419f, 1e-6f);
  EXPECT_NEAR(f[3], -0.350447416f, 1e-6f);
}

TEST(RoutinesCovariance, ZeroMatrixCannotBeRepaired) {
  double a[9] = {};
  EXPECT_EQ(__joxdTestCovRank(3, a), -4033);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(a[4 * i], 0.0);
  float f[9] = {};
  EXPECT_EQ(__joxsTestCovRank(3, f), -4033);
}

TEST(RoutinesCovariance, SingularMatrixIsShifted) {
  // Eigenvalues 0, 1, 2 exactly: the diagonal gains 0.01 times 1, the least
  // eigenvalue of at least tau.
  std::vector<double> a = {0, 0, 0, 0, 1, 0, 0, 0, 2};
  ASSERT_EQ(__joxdTestCovRank(3, a.data()), 0);
  EXPECT_EQ(a[0], 0.01);
  EXPECT_EQ(a[4], 1.01);
  EXPECT_EQ(a[8], 2.0 + 0.01);
  std::vector<float> f = {0, 0, 0, 0, 1, 0, 0, 0, 2};
  ASSERT_EQ(__joxsTestCovRank(3, f.data()), 0);
  EXPECT_EQ(f[0], 0.01f);
  EXPECT_EQ(f[4], 1.0f + 0.01f);
}

TEST(RoutinesCovariance, PositiveDefiniteMatricesAreKept) {
  for (int n : {2, 3, 5, 17}) {
    std::vector<double> a = random_spd<double>(n, static_cast<uint32_t>(n));
    std::vector<double> before = a;
    ASSERT_EQ(__joxdTestCovRank(n, a.data()), 0);
    for (int j = 0; j < n; ++j)
      for (int i = 0; i <= j; ++i) EXPECT_EQ(a[i + j * n], before[i + j * n]);
  }
}

TEST(RoutinesCovariance, InversesByResidual) {
  for (int n = 1; n <= 12; ++n) {
    for (uint32_t seed = 0; seed < 5; ++seed) {
      const std::vector<double> a = random_spd<double>(n, seed * 31 + static_cast<uint32_t>(n));
      std::vector<double> x = a;
      ASSERT_EQ(__joxdInvCov(n, x.data()), 0) << n;
      const double ours = residual(a, x, n);
      const double lapack = residual(a, library_inverse(a, n), n);
      EXPECT_LT(ours, 1e-12) << "n = " << n;
      // The closed forms are as good as the factorisation route.
      if (n <= 3) {
        EXPECT_LT(ours, 8 * lapack + 1e-15) << "n = " << n;
      }
      // The strictly lower triangle is not written.
      for (int j = 0; j < n; ++j)
        for (int i = j + 1; i < n; ++i) EXPECT_EQ(x[i + j * n], a[i + j * n]);
      std::vector<float> af(a.begin(), a.end()), xf = af;
      ASSERT_EQ(__joxsInvCov(n, xf.data()), 0) << n;
      EXPECT_LT(residual(af, xf, n), 2e-4) << "float n = " << n;
    }
  }
}

// Equal, or both NaN.
bool same_value(double x, double y) { return x == y || (std::isnan(x) && std::isnan(y)); }

TEST(RoutinesCovariance, ClosedFormsMakeNoCheck) {
  // Singular and indefinite matrices of dimensions 1 to 3 are inverted by the
  // closed forms all the same, with status 0: a zero determinant gives
  // infinite or NaN entries. Expected entries derived by hand from the forms.
  const double inf = INFINITY;
  struct Case {
    int n;
    std::vector<double> a, inverse;
  } cases[] = {
      {1, {0.0}, {inf}},
      {1, {-0.0}, {-inf}},
      {1, {-2.0}, {-0.5}},
      {1, {NAN}, {NAN}},
      // negative definite: (-1, 0; 0, -1) is its own inverse
      {2, {-1, 0, 0, -1}, {-1, 0, 0, -1}},
      // singular: 1/0, -1/0, 1/0; a[1] not written
      {2, {1, 1, 1, 1}, {inf, 1, -inf, inf}},
      // indefinite diagonal matrices: their own inverses
      {3, {1, 0, 0, 0, -1, 0, 0, 0, -1}, {1, 0, 0, 0, -1, 0, 0, 0, -1}},
      {3, {-1, 0, 0, 0, -1, 0, 0, 0, 1}, {-1, 0, 0, 0, -1, 0, 0, 0, 1}},
      // singular: every numerator and the determinant are 0; a[1], a[2],
      // a[5] not written
      {3, {1, 2, 3, 2, 4, 6, 3, 6, 9}, {NAN, 2, 3, NAN, NAN, 6, NAN, NAN, NAN}},
  };
  for (const Case& c : cases) {
    std::vector<double> x = c.a;
    EXPECT_EQ(__joxdInvCov(c.n, x.data()), 0) << c.n;
    std::vector<float> f(c.a.begin(), c.a.end());
    EXPECT_EQ(__joxsInvCov(c.n, f.data()), 0) << c.n;
    for (size_t i = 0; i < x.size(); ++i) {
      EXPECT_TRUE(same_value(x[i], c.inverse[i])) << "n " << c.n << " a[" << i << "] = " << x[i];
      EXPECT_TRUE(same_value(f[i], c.inverse[i])) << "n " << c.n << " f[" << i << "] = " << f[i];
    }
  }
  // From n = 4 the factorisation reports it; the matrix stays the caller's.
  std::vector<double> a(16, 0.0);
  for (int i = 0; i < 4; ++i) a[5 * i] = i == 2 ? -1.0 : 1.0;
  EXPECT_EQ(__joxdInvCov(4, a.data()), -5041);
}

TEST(RoutinesCovariance, EmptyDimensionTouchesNothing) {
  double a = 7;
  EXPECT_EQ(__joxdTestCovRank(0, &a), 0);
  EXPECT_EQ(__joxdInvCov(0, &a), 0);
  EXPECT_EQ(__joxdTestCovRank(-5, &a), 0);
  EXPECT_EQ(__joxsInvCov(-1, nullptr), 0);
  EXPECT_EQ(a, 7);
}

class RoutinesCovarianceFailures : public ::testing::Test {
 protected:
  void SetUp() override {
    // Bind every forwarder the routines use (and load the stand-ins).
    std::vector<double> a = random_spd<double>(5, 1);
    ASSERT_EQ(__joxdTestCovRank(5, a.data()), 0);
    ASSERT_EQ(__joxdInvCov(5, a.data()), 0);
    std::vector<float> f = random_spd<float>(5, 1);
    ASSERT_EQ(__joxsTestCovRank(5, f.data()), 0);
    ASSERT_EQ(__joxsInvCov(5, f.data()), 0);
  }
  void TearDown() override { rngdist::fail_sibling(nullptr, 0); }
};

TEST_F(RoutinesCovarianceFailures, SiblingFailuresBecomeStatuses) {
  // Indefinite, so that the rank test reaches its eigenvalue call and beyond.
  std::vector<double> indefinite(25, 0.0);
  for (int i = 0; i < 5; ++i) indefinite[6 * i] = i == 0 ? -1.0 : 1.0;
  struct Case {
    const char* entry;
    int32_t rank_status, inverse_status;
  } cases[] = {
      {"qor_serv_allocate", -4000, 0},
      {"qor_lapack_dsyev", -5040, 0},
      {"qor_lapack_dpotrf", 0, -5041},
      {"qor_lapack_dpotri", 0, -5042},
  };
  for (const Case& c : cases) {
    std::vector<double> a = indefinite;
    ASSERT_GT(rngdist::fail_sibling(c.entry, 1), 0) << c.entry;
    const int32_t rank = __joxdTestCovRank(5, a.data());
    if (c.rank_status != 0) {
      EXPECT_EQ(rank, c.rank_status) << c.entry;
      rngdist::fail_sibling(nullptr, 0);
      continue;
    }
    EXPECT_EQ(rank, 0) << c.entry;
    std::vector<double> spd = random_spd<double>(5, 3);
    EXPECT_EQ(__joxdInvCov(5, spd.data()), c.inverse_status) << c.entry;
    rngdist::fail_sibling(nullptr, 0);
  }
  // The eigenvalue failure leaves the diagonal as it was saved.
  std::vector<double> a = indefinite;
  ASSERT_GT(rngdist::fail_sibling("qor_lapack_dsyev", 1), 0);
  EXPECT_EQ(__joxdTestCovRank(5, a.data()), -5040);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(a[6 * i], indefinite[6 * i]);
  // The float routines.
  std::vector<float> f(indefinite.begin(), indefinite.end());
  ASSERT_GT(rngdist::fail_sibling("qor_lapack_ssyev", 1), 0);
  EXPECT_EQ(__joxsTestCovRank(5, f.data()), -5040);
  ASSERT_GT(rngdist::fail_sibling("qor_serv_allocate", 1), 0);
  EXPECT_EQ(__joxsTestCovRank(5, f.data()), -4000);
  std::vector<float> g = random_spd<float>(5, 4);
  ASSERT_GT(rngdist::fail_sibling("qor_lapack_spotrf", 1), 0);
  EXPECT_EQ(__joxsInvCov(5, g.data()), -5041);
  g = random_spd<float>(5, 4);
  ASSERT_GT(rngdist::fail_sibling("qor_lapack_spotri", 1), 0);
  EXPECT_EQ(__joxsInvCov(5, g.data()), -5042);
}

}  // namespace
