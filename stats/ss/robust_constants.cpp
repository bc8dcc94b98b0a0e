// Fitting the translated-biweight constants, both precisions.
//
// With F_k and f_k the chi-square distribution function and density of
// p + k degrees of freedom and g_k = Γ((p + k)/2) / Γ(p/2), the partial
// moments of d are E[d^k; d² <= t] = 2^(k/2) g_k F_k(t). The expected rho
// is assembled from them: d²/2 below M, the sextic polynomial of the
// biweight band on [M, M + c], its greatest value beyond.
//
// Stage 1 solves E[min(d², r²)] = b r² for the hard-rejection radius r by
// Newton steps from r = 2p. When the probability beyond r is at most
// alpha, M = R = sqrt(chi-square quantile at 1 - alpha) and c = 0.
// Otherwise stage 2 keeps M + c = R and solves E(M, c) = b rho_max by Newton
// steps with a difference step of 1e-4, from M = sqrt(p); a step leaving
// (0, R) goes to the midpoint of M and R, and 100 steps without convergence
// give hard rejection at R.
//
// The double fit works in double throughout; the single fit rounds every
// chi-square value, log-gamma value and root to float and does its
// arithmetic in float, with the polynomial's coefficients in double.
#include "stats/ss/robust_constants.h"

#include <cmath>
#include <initializer_list>

#include "qor_rng.h"
#include "qor_vm.h"
#include "service/precision.h"

namespace qor_ss {
namespace {

constexpr double kTolerance = 1e-4;
constexpr int kSteps = 100;
constexpr double kRootTwoPowers[7] = {1.0, 0.0, 2.0, 2.8284271247461903, 4.0, 5.656854249492381, 8.0};
constexpr uint32_t kKernelDenormalMode = 0x140000;

// e^x through the high-accuracy exponential kernel of Real, one element in
// place.
template <typename Real>
Real exponential(Real x) {
  Real v = x;
  const uint32_t saved = qor_zam_kernel_SetMode(kKernelDenormalMode);
  qor_precision::by_precision<Real>(qor_zam_kernel_dExp_ttab, qor_zam_kernel_sExp_ttab)[1](1, &v, &v);
  qor_zam_kernel_SetMode(saved);
  return v;
}

// ---- Double ----------------------------------------------------------------------------
struct DoubleMoments {
  double P;
  double g[7];
  explicit DoubleMoments(int64_t p) : P(static_cast<double>(p)) {
    const double base = __joxdLGamma(P / 2);
    for (int k : {0, 2, 3, 4, 5, 6}) g[k] = exponential(__joxdLGamma((P + k) / 2) - base);
  }
  double F(int k, double x) const { return __joxdChi2CDF(P + k, x); }
  double G(int k) const { return kRootTwoPowers[k] * g[k]; }
  // E[d^k; a < d <= e].
  double m(int k, double a, double e) const { return G(k) * (F(k, e * e) - F(k, a * a)); }
};

double expected_rho(const DoubleMoments& mo, double M, double c) {
  const double M2 = M * M;
  if (!(c > 0)) return mo.G(2) * mo.F(2, M2) / 2 + (M2 / 2) * (1 - mo.F(0, M2));
  const double c2 = c * c, c4 = c2 * c2, M4 = M2 * M2, e = M + c;
  const double K0 = M2 / 2 - M2 * (M4 - 5 * M2 * c2 + 15 * c4) / (30 * c4);
  const double K2 = M4 / (2 * c4) + 0.5 - M2 / c2;
  const double K3 = 4 * M / (3 * c2) - 4 * M2 * M / (3 * c4);
  const double K4 = 3 * M2 / (2 * c4) - 1 / (2 * c2);
  const double K5 = -4 * M / (5 * c4);
  const double K6 = 1 / (6 * c4);
  const double rhoMax = M2 / 2 + c * (5 * c + 16 * M) / 30;
  return mo.G(2) * mo.F(2, M2) / 2 + K0 * mo.m(0, M, e) + K2 * mo.m(2, M, e) + K3 * mo.m(3, M, e) +
         K4 * mo.m(4, M, e) + K5 * mo.m(5, M, e) + K6 * mo.m(6, M, e) + rhoMax * (1 - mo.F(0, e * e));
}

// ---- Single ------------------------------------------------------------------------------
struct SingleMoments {
  int64_t p;
  float g[7];
  explicit SingleMoments(int64_t dimension) : p(dimension) {
    const double P = static_cast<double>(p);
    const float base = static_cast<float>(__joxdLGamma(P / 2));
    for (int k : {0, 2, 3, 4, 5, 6})
      g[k] = exponential(static_cast<float>(static_cast<float>(__joxdLGamma((P + k) / 2)) - base));
  }
  float F(int k, double t) const { return static_cast<float>(__joxdChi2CDF(static_cast<double>(p + k), t)); }
  float f(int k, double t) const { return static_cast<float>(__joxdChi2PDF(static_cast<double>(p + k), t)); }
  // E[d^k; d² <= t].
  float m(int k, double t) const { return static_cast<float>(kRootTwoPowers[k]) * g[k] * F(k, t); }
};

float expected_rho(const SingleMoments& mo, float M, float c) {
  const float MM = M * M;
  const float T0 = 0.5f * mo.m(2, MM);
  if (!(c > 0)) return T0 + 0.5f * MM * mo.g[0] * (1.0f - mo.F(0, MM));
  const double t1 = MM, sum = static_cast<double>(M + c), t2 = sum * sum;
  float delta[7];
  for (int k : {0, 2, 3, 4, 5, 6}) delta[k] = mo.m(k, t2) - mo.m(k, t1);
  const double m = M, cc = c, M2 = m * m, c2 = cc * cc, c4 = c2 * c2, M4 = M2 * M2;
  const double A0 = M2 / 2 - M2 * (M4 - 5 * M2 * c2 + 15 * c4) / (30 * c4);
  const double A2 = 0.5 + M4 / (2 * c4) - M2 / c2;
  const double A3 = 4 * m / (3 * c2) - 4 * M2 * m / (3 * c4);
  const double A4 = 3 * M2 / (2 * c4) - 1 / (2 * c2);
  const double A5 = -4 * m / (5 * c4);
  const double A6 = 1 / (6 * c4);
  const double rhoMax = M2 / 2 + cc * (5 * cc + 16 * m) / 30;
  const double total = T0 + A0 * delta[0] + A2 * delta[2] + A3 * delta[3] + A4 * delta[4] + A5 * delta[5] +
                       A6 * delta[6] + rhoMax * mo.g[0] * (1.0f - mo.F(0, t2));
  return static_cast<float>(total);
}

}  // namespace

double biweight_expected_rho(int64_t p, double M, double c) { return expected_rho(DoubleMoments(p), M, c); }
float biweight_expected_rho(int64_t p, float M, float c) { return expected_rho(SingleMoments(p), M, c); }

BiweightFit<double> biweight_fit(int64_t p, double b, double alpha) {
  const DoubleMoments mo(p);
  // Stage 1: the hard-rejection radius.
  double r = 2 * mo.P;
  for (int step = 0; step < kSteps; ++step) {
    const double r2 = r * r;
    const double A = (mo.g[0] * (1 - mo.F(0, r2)) - b) * r;
    const double f = r * A + mo.G(2) * mo.F(2, r2);
    const double df = 2 * A + r * 2.0 * __joxdChi2PDF(mo.P + 2, r2) * (2 * mo.g[2]) -
                      r2 * r * __joxdChi2PDF(mo.P, r2) * (2 * mo.g[0]);
    double next = df == 0 ? r / 2 : r - f / df;
    if (next < 0) next = r / 2;
    r = next;
    if (!(std::abs(f) > kTolerance)) break;
  }
  const double R = __joxdSqrt(__joxdChi2ICDF(mo.P, 1 - alpha));
  if (1 - mo.F(0, r * r) <= alpha) return {R, 0, r};
  // Stage 2: M along M + c = R.
  const double h = kTolerance;
  double M = __joxdSqrt(mo.P), c = R - M;
  for (int step = 0; step < kSteps; ++step) {
    const double E0 = expected_rho(mo, M, c);
    const double F = E0 - b * ((c * (1.0 / 6) + M * (8.0 / 15)) * c + 0.5 * M * M);
    const double EM = expected_rho(mo, M + h, c), Ec = expected_rho(mo, M, c + h);
    const double D = (EM - E0) / h - b * (0.2 * c + M * 0.4666666666666667) - (Ec - E0) / h;
    double next = M - F / D;
    if (next >= R || next <= 0) next = 0.5 * (M + R);
    c = R - next;
    M = next;
    if (std::abs(F) <= kTolerance) return {M, c, r};
  }
  return {R, 0, r};
}

BiweightFit<float> biweight_fit(int64_t p, float b, float alpha) {
  const SingleMoments mo(p);
  const float G2 = 2.0f * mo.g[2];
  float x = 2.0f * static_cast<float>(p);
  for (int step = 0; step < kSteps; ++step) {
    const float xx = x * x;
    const float tail = (1.0f - mo.F(0, xx)) - b;
    const float hx = xx * tail + G2 * mo.F(2, xx);
    const float dh = 2.0f * x * tail + 2.0f * x * G2 * mo.f(2, xx) - 2.0f * x * xx * mo.f(0, xx);
    float next = dh == 0 ? x / 2 : x - hx / dh;
    if (next < 0) next = x / 2;
    x = next;
    if (!(std::abs(hx) > 0.0001f)) break;
  }
  const float quantile = static_cast<float>(__joxdChi2ICDF(static_cast<double>(p), 1.0 - static_cast<double>(alpha)));
  const float q = static_cast<float>(__joxdSqrt(static_cast<double>(quantile)));
  if (static_cast<double>(alpha) >= 1.0 - __joxdChi2CDF(static_cast<double>(p), static_cast<double>(x * x)))
    return {q, 0.0f, x};
  const float h = 0.0001f;
  float M = static_cast<float>(__joxdSqrt(static_cast<double>(p))), c = q - M;
  for (int step = 0; step < kSteps; ++step) {
    const float G = expected_rho(mo, M, c);
    const float Phi = G - b * ((c * 0.16666667f + M * 0.53333336f) * c + 0.5f * (M * M));
    const float dPhi = (expected_rho(mo, M + h, c) - G) / h - b * (c * 0.2f + M * 0.46666667f) -
                       (expected_rho(mo, M, c + h) - G) / h;
    float next = M - Phi / dPhi;
    if (next >= q || next <= 0) next = 0.5f * (M + q);
    const float nextC = q - next;
    if (std::abs(Phi) <= 0.0001f) return {next, nextC, x};
    M = next;
    c = nextC;
  }
  return {q, 0.0f, x};
}

}  // namespace qor_ss
