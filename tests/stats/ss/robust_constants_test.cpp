// The translated-biweight constants of both precisions against published
// chi-square values (scipy, closed forms for two degrees of freedom) and the
// expected rho against a numerical integration written here.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "stats/ss/robust_constants.h"

namespace {

using qor_ss::biweight_expected_rho;
using qor_ss::biweight_fit;

// rho of the translated biweight, from its definition.
long double rho(long double d, long double M, long double c) {
  if (d < M) return d * d / 2;
  const long double rhoMax = M * M / 2 + c * (5 * c + 16 * M) / 30;
  if (d > M + c || c <= 0) return rhoMax;
  const long double M2 = M * M, c2 = c * c, c4 = c2 * c2;
  const long double K0 = M2 / 2 - M2 * (M2 * M2 - 5 * M2 * c2 + 15 * c4) / (30 * c4);
  const long double K2 = M2 * M2 / (2 * c4) + 0.5L - M2 / c2;
  const long double K3 = 4 * M / (3 * c2) - 4 * M2 * M / (3 * c4);
  const long double K4 = 3 * M2 / (2 * c4) - 1 / (2 * c2);
  const long double K5 = -4 * M / (5 * c4), K6 = 1 / (6 * c4);
  const long double d2 = d * d;
  return K0 + K2 * d2 + K3 * d2 * d + K4 * d2 * d2 + K5 * d2 * d2 * d + K6 * d2 * d2 * d2;
}

// E rho(d) for d² ~ chi-square(p): Simpson's rule over the density of d,
// 2 d f_p(d²), on [0, 60] in pieces that meet at M and M + c.
long double expected(int p, long double M, long double c) {
  auto density = [p](long double d) {
    if (d <= 0) return p == 1 ? 0.0L : 0.0L;
    const long double t = d * d, k = p / 2.0L;
    return 2 * d * std::exp((k - 1) * std::log(t) - t / 2 - k * std::log(2.0L) - std::lgamma(k));
  };
  const long double cuts[4] = {0, M, M + c, 60};
  long double total = 0;
  for (int piece = 0; piece < 3; ++piece) {
    const long double a = cuts[piece], b = cuts[piece + 1];
    if (b <= a) continue;
    const int steps = 20000;
    const long double h = (b - a) / steps;
    long double s = 0;
    for (int i = 0; i <= steps; ++i) {
      const long double d = a + i * h;
      const long double v = rho(d, M, c) * density(d);
      s += (i == 0 || i == steps) ? v : (i % 2 ? 4 * v : 2 * v);
    }
    total += s * h / 3;
  }
  return total;
}

TEST(BiweightConstants, ExpectedRhoAgainstIntegration) {
  const struct {
    int p;
    double M, c;
  } cases[] = {{1, 0.8, 1.5}, {2, 1.2, 2.5}, {5, 2.0, 1.0}, {10, 3.0, 0.7}, {3, 1.5, 0.0}, {2, 2.6, 1.116922}};
  for (const auto& k : cases) {
    const long double ref = expected(k.p, k.M, k.c);
    EXPECT_NEAR(biweight_expected_rho(k.p, k.M, k.c), static_cast<double>(ref), 2e-9 * ref + 1e-12)
        << k.p << " " << k.M << " " << k.c;
    EXPECT_NEAR(biweight_expected_rho(k.p, static_cast<float>(k.M), static_cast<float>(k.c)),
                static_cast<double>(ref), 2e-4 * ref)
        << k.p << " " << k.M << " " << k.c;
  }
}

// p = 2: the tail beyond r is exp(-r²/2) and the 0.999 quantile is
// -2 ln 0.001. With b = 0.45 the radius 1.941512 (scipy) has tail
// 0.151869 > alpha, so the second stage runs; but E(M, R - M) - b rho_max
// is negative on the whole of (0, R) (scipy quadrature: -0.285 at M = 0.01,
// -0.463 at 0.8, -1.94 at 3.5), so it cannot converge and ends with hard
// rejection at R. With b = 0.25 it converges to M = 1.5941088880 (scipy
// root of the same equation).
TEST(BiweightConstants, TwoDimensionsRunTheSecondStage) {
  const double R = std::sqrt(-2 * std::log(0.001));  // 3.716922
  const auto d = biweight_fit(2, 0.45, 0.001);
  EXPECT_NEAR(d.radius, 1.941512, 2e-6);
  EXPECT_NEAR(std::exp(-d.radius * d.radius / 2), 0.151869, 2e-6);
  EXPECT_NEAR(d.M, R, 1e-12);
  EXPECT_EQ(d.c, 0);
  const auto s = biweight_fit(2, 0.45f, 0.001f);
  EXPECT_NEAR(s.radius, 1.941512, 2e-5);
  EXPECT_NEAR(s.M, R, 2e-6);
  EXPECT_EQ(s.c, 0.0f);

  const auto e = biweight_fit(2, 0.25, 0.001);
  EXPECT_NEAR(e.M, 1.5941088880, 1e-6);
  EXPECT_GT(e.c, 0);
  EXPECT_NEAR(e.M + e.c, R, 1e-12);
  const double rhoMax = e.M * e.M / 2 + e.c * (5 * e.c + 16 * e.M) / 30;
  EXPECT_NEAR(static_cast<double>(expected(2, e.M, e.c)), 0.25 * rhoMax, 1e-4);
  const auto f = biweight_fit(2, 0.25f, 0.001f);
  EXPECT_NEAR(f.M, 1.5941088880, 1e-3);
  EXPECT_NEAR(f.M + f.c, R, 2e-6);
}

// p = 50: the radius 10.54092 (scipy) leaves a tail of 1.547e-6 <= alpha:
// hard rejection at sqrt of the 0.999 quantile, 9.309179 (scipy).
TEST(BiweightConstants, FiftyDimensionsRejectHard) {
  const auto d = biweight_fit(50, 0.45, 0.001);
  EXPECT_NEAR(d.radius, 10.54092, 2e-5);
  EXPECT_EQ(d.c, 0);
  EXPECT_NEAR(d.M, 9.309179, 2e-6);
  const auto s = biweight_fit(50, 0.45f, 0.001f);
  EXPECT_NEAR(s.radius, 10.54092, 2e-4);
  EXPECT_EQ(s.c, 0.0f);
  EXPECT_NEAR(s.M, 9.309179, 2e-5);
}

// p = 1, alpha = 0.5: c = 0 and M = the median of |z|, 0.6744898 (scipy).
TEST(BiweightConstants, OneDimensionAtHalfRejection) {
  for (double b : {0.1, 0.3, 0.5}) {
    const auto d = biweight_fit(1, b, 0.5);
    EXPECT_EQ(d.c, 0) << b;
    EXPECT_NEAR(d.M, 0.6744898, 2e-7) << b;
    const auto s = biweight_fit(1, static_cast<float>(b), 0.5f);
    EXPECT_EQ(s.c, 0.0f) << b;
    EXPECT_NEAR(s.M, 0.6744898, 2e-6) << b;
  }
}

}  // namespace
