// Rank test and inversion of covariance matrices whose elements lie near the
// ends of the range, both precisions: the closed forms of dimensions 2 and 3
// multiply two or three elements, which overflows or underflows for a
// matrix of huge or tiny variances whose inverse is representable. The
// matrices are 2^k times small integer matrices whose inverses were derived
// by hand, so every expected element is 2^-k times a hand-derived value.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "qor_rng.h"
#include "twin_entries.h"

namespace {

template <typename Real>
class CovarianceRangeEdges : public ::testing::Test {};
using Reals = ::testing::Types<double, float>;
TYPED_TEST_SUITE(CovarianceRangeEdges, Reals);

template <typename Real>
int32_t invert(int64_t n, Real* a) {
  return qor_twins::rng::InvCov<Real>(n, a);
}
template <typename Real>
int32_t test_rank(int64_t n, Real* a) {
  return qor_twins::rng::TestCovRank<Real>(n, a);
}

// Scales of 2^k at which the products of the closed forms overflow (k > 0)
// or underflow (k < 0), and 2^0, where they do neither.
template <typename Real>
std::vector<int> scales() {
  return sizeof(Real) == 8 ? std::vector<int>{0, 400, 700, 1000, -400, -700, -1000}
                           : std::vector<int>{0, 50, 70, 100, -50, -70, -100};
}

TYPED_TEST(CovarianceRangeEdges, InversesOfScaledMatrices) {
  using Real = TypeParam;
  struct Case {
    const char* what;
    int64_t n;
    std::vector<Real> matrix;   // column order, symmetric
    std::vector<Real> inverse;  // of the unscaled matrix, at the upper triangle
  };
  const Real third = Real(1) / Real(3), sixth = Real(-1) / Real(6);
  const Case cases[] = {
      // det 12: (4, -2; -2, 4) / 12.
      {"two variables", 2, {4, 2, 2, 4}, {third, 0, sixth, third}},
      // det 32, cofactors 12, -8, 4, 16, -8, 12: all dyadic.
      {"three variables",
       3,
       {4, 2, 0, 2, 4, 2, 0, 2, 4},
       {Real(0.375), 0, 0, Real(-0.25), Real(0.5), 0, Real(0.125), Real(-0.25), Real(0.375)}},
  };
  static constexpr int64_t kUpper2[] = {0, 2, 3}, kUpper3[] = {0, 3, 4, 6, 7, 8};
  for (const Case& c : cases)
    for (int k : scales<Real>()) {
      SCOPED_TRACE(testing::Message() << c.what << ", scale 2^" << k);
      std::vector<Real> a(c.matrix);
      for (Real& v : a) v = std::ldexp(v, k);
      ASSERT_EQ(test_rank(c.n, a.data()), 0);
      ASSERT_EQ(invert(c.n, a.data()), 0);
      const int64_t* upper = c.n == 2 ? kUpper2 : kUpper3;
      for (int64_t e = 0; e < (c.n == 2 ? 3 : 6); ++e)
        EXPECT_EQ(a[upper[e]], std::ldexp(c.inverse[upper[e]], -k)) << "element " << upper[e];
    }
}

// A matrix that is not positive definite is not scaled: it gets the plain
// closed forms at every scale, with status 0, which at scale 1 are its
// inverse (derived by hand; exact but for the rounded thirds).
TYPED_TEST(CovarianceRangeEdges, IndefiniteMatricesGetThePlainForms) {
  using Real = TypeParam;
  const Real third = Real(-1) / Real(3), two_thirds = Real(-2) / Real(-3);
  struct Case {
    int64_t n;
    std::vector<Real> matrix, inverse;
  };
  const Case cases[] = {
      {2, {1, 2, 2, 1}, {third, 2, two_thirds, third}},  // eigenvalues -1 and 3
      {3, {1, 2, 0, 2, 1, 0, 0, 0, 1}, {third, 2, 0, two_thirds, third, 0, 0, 0, 1}},  // and 1
      {2, {-1, 0, 0, -1}, {-1, 0, 0, -1}},  // negative variances
  };
  for (const Case& c : cases)
    for (int k : scales<Real>()) {
      SCOPED_TRACE(testing::Message() << "n " << c.n << ", scale 2^" << k);
      std::vector<Real> a(c.matrix);
      for (Real& v : a) v = std::ldexp(v, k);
      EXPECT_EQ(invert(c.n, a.data()), 0);
      if (k == 0) {
        EXPECT_EQ(a, c.inverse);
      }
    }
  // A zero matrix, and one with a NaN element, give NaN entries.
  std::vector<Real> zero(4, Real(0)), nan = {1, std::numeric_limits<Real>::quiet_NaN(), 0, 1};
  EXPECT_EQ(invert(2, zero.data()), 0);
  EXPECT_TRUE(std::isnan(zero[0]) && std::isnan(zero[2]) && std::isnan(zero[3]));
  nan[2] = nan[1];
  EXPECT_EQ(invert(2, nan.data()), 0);
  EXPECT_TRUE(std::isnan(nan[0]) && std::isnan(nan[2]) && std::isnan(nan[3]));
}

}  // namespace
