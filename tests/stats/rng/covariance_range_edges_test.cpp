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

// A matrix that is not positive definite stays refused at every scale, and
// the refused matrix is left as it was.
TYPED_TEST(CovarianceRangeEdges, IndefiniteMatricesStayRefused) {
  using Real = TypeParam;
  const std::vector<std::vector<Real>> matrices = {
      {1, 2, 2, 1},                    // eigenvalues -1 and 3
      {1, 2, 0, 2, 1, 0, 0, 0, 1},     // the same block and 1
      {-1, 0, 0, -1},                  // negative variances
  };
  for (const std::vector<Real>& m : matrices)
    for (int k : scales<Real>()) {
      const int64_t n = m.size() == 4 ? 2 : 3;
      SCOPED_TRACE(testing::Message() << "n " << n << ", scale 2^" << k);
      std::vector<Real> a(m);
      for (Real& v : a) v = std::ldexp(v, k);
      const std::vector<Real> before = a;
      EXPECT_EQ(invert(n, a.data()), -5041);
      EXPECT_EQ(a, before);
    }
  // A zero matrix, and one with a NaN element, are refused as before.
  std::vector<Real> zero(4, Real(0)), nan = {1, std::numeric_limits<Real>::quiet_NaN(), 0, 1};
  EXPECT_EQ(invert(2, zero.data()), -5041);
  nan[2] = nan[1];
  EXPECT_EQ(invert(2, nan.data()), -5041);
}

}  // namespace
