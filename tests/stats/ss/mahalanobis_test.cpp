// Mahalanobis distances of both precisions against a long-double reference:
// plain and blocked forms, both layouts, the triangle that is read, the
// stack and allocated difference vectors, and the checks.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "adv_support.h"

namespace {

using adv_test::Entries;
using adv_test::TaskRecord;

// Each test builds observations, a mean and a matrix, runs the library's distance entry through
// one helper and compares the results with a direct long-double evaluation of the quadratic form.
// The helper stores the observations in the requested layout, fills a task record and returns the
// output with one extra element at the end. That element and unwritten results keep the fill value
// -3, which no distance can equal, so writes past the range show up. The last test fills a task
// record step by step to reach the refusals.
template <typename Real>
class Distances : public ::testing::Test {};
using Precisions = ::testing::Types<double, float>;
TYPED_TEST_SUITE(Distances, Precisions);

// A positive definite S = A Aᵀ / p + I, full and symmetric.
template <typename Real>
std::vector<Real> spd(int64_t p, uint32_t seed) {
  // The draws are double for both precisions and only the finished sum is rounded to Real, so the
  // float and double tests use the same underlying matrix. Adding the identity keeps every
  // eigenvalue at 1 or more, up to rounding.
  const std::vector<double> a = ss_test::uniform<double>(p * p, -1, 1, seed);
  std::vector<Real> s(p * p);
  for (int64_t i = 0; i < p; ++i)
    for (int64_t j = 0; j < p; ++j) {
      double v = i == j ? 1.0 : 0.0;
      for (int64_t k = 0; k < p; ++k) v += a[i * p + k] * a[j * p + k] / p;
      s[i * p + j] = static_cast<Real>(v);
    }
  return s;
}

// Reads the matrix only at min + max * p, the triangle the entry uses, so callers may leave the
// other one unset. With p = 3, both (0, 2) and (2, 0) read s[6].
template <typename Real>
long double reference(const std::vector<Real>& obsMajor, int64_t p, int64_t i,
                      const std::vector<Real>& mean, const std::vector<Real>& s) {
  long double q = 0;
  for (int64_t a = 0; a < p; ++a)
    for (int64_t b = 0; b < p; ++b)
      q += (static_cast<long double>(obsMajor[i * p + a]) - mean[a]) * s[std::min(a, b) + std::max(a, b) * p] *
           (static_cast<long double>(obsMajor[i * p + b]) - mean[b]);
  return std::sqrt(q);
}

// The range is half-open: end itself is not computed.
struct Run {
  int64_t first, end;
  bool variableMajor;
  bool blocked;
};

// The result for observation i is at i - r.first. Without a status pointer a nonzero return fails
// the test; with one, the caller must check it.
template <typename Real>
std::vector<Real> distances(const std::vector<Real>& obsMajor, int64_t p, int64_t n,
                            const std::vector<Real>& mean, const std::vector<Real>& s, Run r,
                            uint32_t width, int32_t* status = nullptr) {
  std::vector<Real> x(p * n);
  // With p = 2 and n = 3, variable 0 of observation 1 goes to x[1] when variable-major and to x[2]
  // otherwise.
  for (int64_t i = 0; i < n; ++i)
    for (int64_t j = 0; j < p; ++j) x[r.variableMajor ? j * n + i : i * p + j] = obsMajor[i * p + j];
  TaskRecord rec(width, Entries<Real>::precision);
  rec.data(p, n, x.data(), r.variableMajor ? 0x10000 : 0x20000);
  rec.task.mahFirst = rec.ints.one(r.first);
  rec.task.mahEnd = rec.ints.one(r.end);
  rec.task.mahMean = mean.data();
  rec.task.mahInvCov = s.data();
  // The clamp keeps the size at least 1 for an empty or reversed range.
  std::vector<Real> out(std::max<int64_t>(r.end - r.first, 0) + 1, Real(-3));
  rec.task.mahDistances = out.data();
  std::vector<Real> work;
  if (r.blocked) {
    // Two vectors of length p per observation in the range, plus three elements: p = 7 and 35
    // observations give 493.
    work.assign(2 * p * (r.end - r.first) + 3, Real(0));
    rec.task.mahWork = work.data();
    rec.task.mahWorkSize = rec.ints.one(static_cast<int64_t>(work.size()));
  }
  const int32_t got = Entries<Real>::distance(rec.get(), 0x4000000, 1, nullptr);
  if (status) *status = got;
  else EXPECT_EQ(got, 0);
  return out;
}

TYPED_TEST(Distances, OneVariableClosedForm) {
  using Real = TypeParam;
  const std::vector<Real> x = {3, -1, Real(2.5), 10};
  const std::vector<Real> mean = {Real(0.5)}, s = {Real(2.25)};
  for (bool blocked : {false, true})
    for (bool vm : {false, true}) {
      const std::vector<Real> d = distances(x, 1, 4, mean, s, {0, 4, vm, blocked}, 0);
      // The factor 1.5 is sqrt(2.25). The largest distance is 9.5 * 1.5 = 14.25, so 15 scales the
      // epsilon bound.
      for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(d[i], std::fabs(x[i] - Real(0.5)) * Real(1.5), 4 * std::numeric_limits<Real>::epsilon() * 15);
      EXPECT_EQ(d[4], Real(-3));
    }
}

TYPED_TEST(Distances, FormsAndLayoutsAgreeWithLongDouble) {
  using Real = TypeParam;
  const Real tol = std::is_same_v<Real, double> ? Real(1e-13) : Real(2e-5);
  for (int64_t p : {2, 3, 7, 33}) {
    const int64_t n = 41;
    const std::vector<Real> x = ss_test::uniform<Real>(p * n, -2, 2, 5 + p);
    const std::vector<Real> mean = ss_test::uniform<Real>(p, -0.5, 0.5, 9);
    std::vector<Real> s = spd<Real>(p, 17 + p);
    // Entries below the diagonal (a > b at a + b p) are never read.
    std::vector<Real> poisoned = s;
    // A NaN that was read would spread into the distance and fail the comparison.
    for (int64_t b = 0; b < p; ++b)
      for (int64_t a = b + 1; a < p; ++a) poisoned[a + b * p] = std::numeric_limits<Real>::quiet_NaN();
    for (uint32_t width : {0u, 1u})
      for (bool vm : {false, true})
        for (bool blocked : {false, true}) {
          // Observations are left out at both ends, so d[0] belongs to observation 3 and d[35] is
          // the extra element.
          const Run r{3, 38, vm, blocked};
          const std::vector<Real> d = distances(x, p, n, mean, poisoned, r, width);
          for (int64_t i = r.first; i < r.end; ++i) {
            const long double ref = reference(x, p, i, mean, s);
            EXPECT_NEAR(d[i - r.first], static_cast<Real>(ref), tol * ref) << p << " " << i;
          }
          EXPECT_EQ(d[r.end - r.first], Real(-3));
        }
  }
}

TYPED_TEST(Distances, WideDifferenceVectors) {
  using Real = TypeParam;
  const Real tol = std::is_same_v<Real, double> ? Real(1e-12) : Real(1e-4);
  for (int64_t p : {1024, 1025}) {
    const int64_t n = 3;
    const std::vector<Real> x = ss_test::uniform<Real>(p * n, -1, 1, 21);
    const std::vector<Real> mean(p, Real(0.125));
    std::vector<Real> s(p * p, Real(0));
    // Only the diagonal and the entries just above it are set. Each diagonal value is at least 1
    // against neighbours summing to at most 0.5, so the form stays positive definite.
    for (int64_t a = 0; a < p; ++a) {
      s[a + a * p] = Real(1) + Real(a % 7);
      if (a + 1 < p) s[a + (a + 1) * p] = Real(0.25);
    }
    const std::vector<Real> d = distances(x, p, n, mean, s, {0, n, false, false}, 1);
    for (int64_t i = 0; i < n; ++i) {
      const long double ref = reference(x, p, i, mean, s);
      EXPECT_NEAR(d[i], static_cast<Real>(ref), tol * ref);
    }
    // Only the wider vector needs memory of its own.
    adv_test::fail_allocations(0, 1);
    int32_t status;
    const std::vector<Real> e = distances(x, p, n, mean, s, {0, n, false, false}, 1, &status);
    adv_test::fail_allocations(0, 0);
    // With the first allocation failing, 1024 variables still succeed, while 1025 return -4000 and
    // leave the output untouched.
    EXPECT_EQ(status, p > 1024 ? -4000 : 0);
    if (p > 1024) {
      EXPECT_EQ(e[0], Real(-3));
    }
  }
}

TYPED_TEST(Distances, EmptyRangeAndUnfilledGroup) {
  using Real = TypeParam;
  const std::vector<Real> x = {1, 2, 3, 4};
  const std::vector<Real> mean = {0, 0}, s = {1, 0, 0, 1};
  const std::vector<Real> none = distances(x, 2, 2, mean, s, {1, 1, false, false}, 0);
  EXPECT_EQ(none[0], Real(-3));
  TaskRecord rec(0, Entries<Real>::precision);
  rec.data(2, 2, x.data(), 0x20000);
  EXPECT_EQ(Entries<Real>::distance(rec.get(), 0, 0, nullptr), -4031);
  rec.task.mahFirst = rec.ints.one(0);
  rec.task.mahEnd = rec.ints.one(2);
  // The range is now set, but the mean, matrix and output are not.
  EXPECT_EQ(Entries<Real>::distance(rec.get(), 0, 0, nullptr), -4031);
  EXPECT_EQ(Entries<Real>::distance(nullptr, 0, 0, nullptr), -4031);
  Real out[2];
  rec.task.mahMean = mean.data();
  rec.task.mahInvCov = s.data();
  rec.task.mahDistances = out;
  rec.task.mahEnd = rec.ints.one(3);  // past the observations
  EXPECT_EQ(Entries<Real>::distance(rec.get(), 0, 0, nullptr), -4031);
  // Restoring the end makes the same record succeed, so the range alone caused the refusal before
  // it.
  rec.task.mahEnd = rec.ints.one(2);
  ASSERT_EQ(Entries<Real>::distance(rec.get(), 0, 0, nullptr), 0);
  // Observation 1 is (3, 4); with zero mean and the identity its distance is sqrt(9 + 16) = 5.
  EXPECT_NEAR(out[1], std::sqrt(Real(25)), 1e-6);
}

}  // namespace
