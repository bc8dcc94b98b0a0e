// Binomial variates of many trials with a moderate mean: the rejection
// method's final bound against the exact ratio of probabilities, and the
// first two moments of the results against the exact ones.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "qor_rng.h"
#include "stats/rng/dist_discrete_checks.h"

namespace {

long double ln_pmf(int64_t n, long double p, int64_t k) {
  return lgammal(n + 1.0L) - lgammal(k + 1.0L) - lgammal(n - k + 1.0L) + k * logl(p) + (n - k) * log1pl(-p);
}

struct Trials {
  int32_t ntrial;
  double p;
};

// Where the squeeze hands over to the bound (20 < |y - M| < npq/2 - 1), the
// bound is ln f(y)/f(M) up to Stirling's remainder and single rounding: well
// within 2e-3 of the exact value, whatever the number of trials.
TEST(BinomialLargeTrials, StirlingBoundMatchesTheExactRatio) {
  for (Trials c : {Trials{2147483647, 1e-7}, Trials{1000000000, 2.147483647e-7}, Trials{100000000, 1e-6},
                   Trials{100000000, 1e-5}, Trials{3000000, 1e-4}, Trials{2000000000, 0.999999}}) {
    const int32_t mode = qor_rng::dist::binomial_rejection_mode(c.ntrial, c.p);
    const double s = c.p < 0.5 ? c.p : 1.0 - c.p;
    const double npq = double(c.ntrial) * s * (1.0 - s);
    int checked = 0;
    for (int32_t d = 21; d < 0.5 * npq - 1.0 && d <= 200; d += 7)
      for (int32_t y : {mode - d, mode + d}) {
        if (y < 0) continue;
        const long double exact = ln_pmf(c.ntrial, s, y) - ln_pmf(c.ntrial, s, mode);
        const float bound = qor_rng::dist::binomial_stirling_bound(c.ntrial, c.p, y);
        EXPECT_NEAR(bound, double(exact), 2e-3) << c.ntrial << " " << c.p << " y=" << y << " mode=" << mode;
        ++checked;
      }
    EXPECT_GT(checked, 0) << c.ntrial;
  }
}

// Mean and variance of 10^6 results within six standard errors of n s and
// n s (1 - s).
TEST(BinomialLargeTrials, MomentsMatchTheExactOnes) {
  for (Trials c : {Trials{2147483647, 1e-7}, Trials{1000000000, 2.147483647e-7}, Trials{100000000, 1e-6},
                   Trials{2147483647, 0.9999999}}) {
    JoxStream* stream = nullptr;
    const uint32_t seed = 20270101;
    ASSERT_EQ(__joxNewStreamEx(&stream, JOX_BRNG_MT19937, 1, &seed), 0);
    const int32_t n = 1000000;
    std::vector<int32_t> r(n);
    ASSERT_EQ(_joxiRngBinomial(0, stream, n, r.data(), c.ntrial, c.p), 0);
    __joxDeleteStream(&stream);
    const long double mean = (long double)c.ntrial * c.p;
    const long double var = mean * (1.0L - c.p);
    long double s1 = 0, s2 = 0;
    for (int32_t x : r) {
      const long double d = x - mean;
      s1 += d;
      s2 += d * d;
    }
    const long double m1 = s1 / n, v = s2 / n - m1 * m1;
    EXPECT_LT(std::fabs(double(m1 / sqrtl(var / n))), 6.0) << c.ntrial << " " << c.p << " mean offset " << double(m1);
    // The variance estimate's relative standard error is about sqrt(2/n)
    // (the fourth cumulant of these laws adds less than 1/var).
    EXPECT_LT(std::fabs(double(v / var - 1)), 6.0 * std::sqrt(2.0 / n + 1.0 / (double(var) * n)))
        << c.ntrial << " " << c.p << " variance " << double(v) << " exact " << double(var);
  }
}

}  // namespace
