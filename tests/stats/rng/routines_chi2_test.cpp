// Chi-square distribution function, density and quantile against offline
// mpmath values, the worked values, and the arguments for which the
// iterations would never end. The bounds are the measured maximum relative
// errors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "chi2_reference.h"
#include "qor_rng.h"
#include "qor_vm.h"
#include "tests/stats/rng/rngdist_support.h"
#include "tests/support/error_measure.h"

namespace {

double relative(double got, double want) {
  return static_cast<double>(want == 0 ? qor_test::absolute_error(got, want) : qor_test::relative_error(got, want));
}

TEST(RoutinesChi2, AgainstMpmath) {
  double worst_cdf = 0, worst_pdf = 0, worst_quantile = 0;
  for (const auto& p : chi2_reference::points) {
    const double cdf = __joxdChi2CDF(p.k, p.x);
    const double pdf = __joxdChi2PDF(p.k, p.x);
    if (p.cdf > 1e-300) {
      worst_cdf = qor_test::max_error(worst_cdf, relative(cdf, p.cdf));
      // The series sums up to a few thousand rounded terms for large k.
      EXPECT_LE(relative(cdf, p.cdf), 4e-13) << "k " << p.k << " x " << p.x;
    } else {
      EXPECT_LE(cdf, 1e-300) << "k " << p.k << " x " << p.x;
    }
    if (p.pdf > 1e-300) {
      // The density's normalisation takes ln 2 as 0.6931471805999999 (4e-11
      // above it), a relative error of up to k/2 * 4e-11.
      const double bound = 2e-14 + p.k / 2 * 4.1e-11;
      worst_pdf = qor_test::max_error(worst_pdf, relative(pdf, p.pdf) / bound);
      EXPECT_LE(relative(pdf, p.pdf), bound) << "k " << p.k << " x " << p.x;
    }
  }
  for (const auto& q : chi2_reference::quantiles) {
    // The search works on the upper function against 1 - p and stops within
    // 5 epsilon of it, so a small p is met to about 5 epsilon / p, and x to
    // that over the power a = k/2 of the distribution function near 0.
    const double x = __joxdChi2ICDF(q.k, q.p);
    const double bound = std::max(1e-13, 25 * 2.220446049250313e-16 / (q.p * std::min(q.k / 2, 1.0)));
    worst_quantile = qor_test::max_error(worst_quantile, relative(x, q.x) / bound);
    EXPECT_LE(relative(x, q.x), bound) << "k " << q.k << " p " << q.p;
  }
  std::printf("  max relative error: distribution function %.3g, density %.3g of its bound, quantile %.3g of its bound\n", worst_cdf,
              worst_pdf, worst_quantile);
}

TEST(RoutinesChi2, WorkedValues) {
  EXPECT_NEAR(__joxdChi2CDF(2, 2), 1 - std::exp(-1.0), 1e-15);
  EXPECT_NEAR(__joxdChi2CDF(2, 4), 1 - std::exp(-2.0), 1e-15);
  for (double k : {0.5, 2.0, 10.0}) {
    EXPECT_EQ(__joxdChi2CDF(k, 0), 0.0);
    EXPECT_EQ(__joxdChi2CDF(k, -3), 0.0);
    EXPECT_EQ(__joxdChi2CDF(k, 1e6), 1.0);  // the upper function underflows
    EXPECT_EQ(__joxdChi2PDF(k, 0), 0.0);
    EXPECT_EQ(__joxdChi2PDF(k, -1), 0.0);
  }
  EXPECT_EQ(__joxdChi2CDF(0, 3), 0.0);
  EXPECT_EQ(__joxdChi2CDF(-2, 3), 0.0);
  EXPECT_EQ(__joxdChi2PDF(3, NAN), 0.0);
  for (double x : {0.1, 1.0, 7.5, 40.0}) EXPECT_NEAR(__joxdChi2PDF(2, x), 0.5 * std::exp(-x / 2), 4.2e-11 * std::exp(-x / 2));
  EXPECT_NEAR(__joxdChi2ICDF(5, 0.95), 11.0705, 0.0001);
  EXPECT_NEAR(__joxdChi2ICDF(10, 0.05), 3.94030, 0.00001);
  EXPECT_NEAR(__joxdChi2ICDF(100, 0.999), 149.449, 0.001);
  const double p = 1 - 1e-12;
  EXPECT_NEAR(__joxdChi2ICDF(2, p), -2 * std::log1p(-p), 1e-10);
  EXPECT_NEAR(__joxdChi2ICDF(2, p), 55.26209, 0.00001);
  // Inverse of each other to within the stop tolerances.
  for (double k : {0.2, 1.0, 3.0, 17.0, 250.0})
    for (double q : {1e-6, 0.01, 0.3, 0.7, 0.99, 0.999999}) {
      const double x = __joxdChi2ICDF(k, q);
      EXPECT_NEAR(__joxdChi2CDF(k, x), q, 1e-12 * q + 25 * 2.220446049250313e-16) << k << " " << q;
    }
}

int reports = 0;
int counting(ZamErrorContext*) {
  ++reports;
  return 0;
}

// Arguments for which the Newton and widening stages would never end, and
// the series and continued fraction on terms that are not numbers.
TEST(RoutinesChi2, ArgumentsAnsweredBeforeAnyIteration) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_TRUE(std::isnan(__joxdChi2CDF(NAN, 1)));
  EXPECT_TRUE(std::isnan(__joxdChi2CDF(3, NAN)));
  EXPECT_EQ(__joxdChi2CDF(3, inf), 1.0);
  EXPECT_EQ(__joxdChi2CDF(inf, 5), 0.0);
  EXPECT_EQ(__joxdChi2CDF(3, -inf), 0.0);
  EXPECT_TRUE(std::isnan(__joxdChi2ICDF(NAN, 0.5)));
  EXPECT_TRUE(std::isnan(__joxdChi2ICDF(3, NAN)));
  EXPECT_TRUE(std::isnan(__joxdChi2ICDF(0, 0.5)));
  EXPECT_TRUE(std::isnan(__joxdChi2ICDF(-1, 0.5)));
  EXPECT_EQ(__joxdChi2ICDF(3, 1), inf);
  EXPECT_EQ(__joxdChi2ICDF(3, 1.5), inf);
  EXPECT_EQ(__joxdChi2ICDF(inf, 0.5), inf);
  EXPECT_EQ(__joxdChi2ICDF(3, 0), 0.0);
  EXPECT_EQ(__joxdChi2ICDF(3, -0.25), 0.0);
  EXPECT_TRUE(std::isnan(__joxdChi2PDF(NAN, 2)));
  // Degrees of freedom for which k/2 + 1 rounds to k/2.
  EXPECT_TRUE(std::isnan(__joxdChi2CDF(0x1p53, 0x1p53)));
  EXPECT_TRUE(std::isnan(__joxdChi2CDF(1e300, 1e300)));
  EXPECT_TRUE(std::isnan(__joxdChi2ICDF(1e17, 0.5)));
  EXPECT_FALSE(std::isnan(__joxdChi2CDF(1e6, 1e6)));
  // Far in either tail of such a distribution the log-prefactor of the
  // series or of the fraction underflows before anything iterates, so the
  // answer is the 0 or 1 it is for every other k (as for k = inf above). By
  // hand, with a = k/2 and y = x/2: k = 1e300, x = 5 takes the series with
  // a ln y - y - ln Gamma(a) about 4.6e299 - 3.4e302; k = 2^53, x = 1 the
  // series with about -3.1e15 - 1.6e17; k = 1e17, x = 1e19 the fraction with
  // about 2.2e18 - 5e18 - 1.9e18; k = 1e300, x = DBL_MAX the fraction with
  // about 3.5e302 - 9e307.
  EXPECT_EQ(__joxdChi2CDF(1e300, 5), 0.0);
  EXPECT_EQ(__joxdChi2CDF(0x1p53, 1), 0.0);
  EXPECT_EQ(__joxdChi2CDF(1e17, 1e19), 1.0);
  EXPECT_EQ(__joxdChi2CDF(1e300, std::numeric_limits<double>::max()), 1.0);
  // An infinite start value (k so small that 1/(9 a) overflows).
  const double tiny = __joxdChi2ICDF(1e-310, 0.5);
  EXPECT_GE(tiny, 0.0);
  // The smallest positive k, whose half rounds to 0: the distribution
  // function is 0 at every point (a = 0), so every quantile is +inf; the
  // start value is 0 times an infinite cube, not a number, which the
  // widening must not grow for ever. In a child with a time limit.
  const double least = std::numeric_limits<double>::denorm_min();
  EXPECT_EQ(__joxdChi2CDF(least, 1.0), 0.0);
  EXPECT_EQ(__joxdChi2CDF(least, 1e300), 0.0);
  EXPECT_TRUE(rngdist::bounded(
      [least] {
        for (double q : {1e-300, 0.1, 0.5, 0.9})
          if (__joxdChi2ICDF(least, q) != std::numeric_limits<double>::infinity()) return false;
        return true;
      },
      20));
  // 1 - p rounds to 1: the search begins at the widening and finds where
  // the upper function reaches 1 (the quantile of 1 - (1 - p)); the
  // caller's mode hears of no singularity.
  qor_zam_kernel_SetErrorCallBack(counting);
  reports = 0;
  for (double q : {1e-17, 1e-30}) {
    const double x = __joxdChi2ICDF(3, q);
    EXPECT_GT(x, 0.0);
    EXPECT_LT(__joxdChi2CDF(3, x), 1e-15) << q;
  }
  EXPECT_EQ(reports, 0);
  qor_zam_kernel_ClearErrorCallBack();
  // A negative start (small k) enters the widening at once.
  for (double q : {0.01, 0.5, 0.9}) {
    const double x = __joxdChi2ICDF(0.05, q);
    EXPECT_NEAR(__joxdChi2CDF(0.05, x), q, 1e-11) << q;
  }
}

// Values the routines can be trusted with. Distribution-function values
// stay within [0, 1]: for k = 1e-30 and below the upper function at these
// points is at most k/2 (-0.5772 - ln(x/2)) < 1e-27, so P rounds to 1
// exactly. From k = 2^49 on, where the series and the fraction would take
// seconds a value and lose every digit to the log-prefactor's rounding, the
// answer is NaN at once (far tails, whose prefactor underflows, keep their 0
// and 1); just below, a number still comes (2^48 at its centre, where the
// true value is within 1e-7 of 0.5).
TEST(RoutinesChi2, ValuesInRangeAndHugeDegreesAnswered) {
  struct Case {
    double k, x;
  };
  const Case ones[] = {{1e-30, 1e-300}, {1e-30, 1e-30}, {1e-30, 1e-16}, {1e-30, 1e-10}, {1e-30, 1e-7},
                       {1e-30, 0.5},    {1e-30, 1},     {1e-30, 2},     {1e-300, 0.999999}};
  for (const Case& c : ones) EXPECT_EQ(__joxdChi2CDF(c.k, c.x), 1.0) << c.k << " " << c.x;
  EXPECT_TRUE(rngdist::bounded(
      [] {
        for (double k : {0x1p49, 1e15, 9e15}) {
          if (!std::isnan(__joxdChi2CDF(k, k)) || !std::isnan(__joxdChi2CDF(k, k * 1.0000001))) return false;
          for (double p : {1e-10, 0.3, 0.5, 0.999999})
            if (!std::isnan(__joxdChi2ICDF(k, p))) return false;
          if (__joxdChi2CDF(k, 1) != 0.0 || __joxdChi2CDF(k, 100 * k) != 1.0) return false;
        }
        return true;
      },
      20));
  const double centre = __joxdChi2CDF(0x1p48, 0x1p48);
  EXPECT_TRUE(centre >= 0.0 && centre <= 1.0) << centre;
}

// The density vanishes at +inf, as the distribution function reaches 1
// there, whatever the degrees of freedom that are a number.
TEST(RoutinesChi2, DensityAtInfinity) {
  const double inf = std::numeric_limits<double>::infinity();
  for (double k : {0.5, 1.0, 2.0, 3.0, 7.0, 50.5, 100.0, 1000.0, 1e6, 1e300, 0.0, -1.0, inf})
    EXPECT_EQ(__joxdChi2PDF(k, inf), 0.0) << k;
  EXPECT_TRUE(std::isnan(__joxdChi2PDF(NAN, inf)));
}

}  // namespace
