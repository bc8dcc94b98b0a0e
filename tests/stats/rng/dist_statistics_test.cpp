// Statistical checks of every continuous distribution, double and float,
// with fixed seeds: a chi-square test on 100 equiprobable bins against the
// distribution function (GSL's, or the closed form for Gumbel and Rayleigh),
// rejecting below p = 1e-6, and the first four moments, where they exist,
// within 5 standard errors. Sets lie on both sides of every switch between
// schemes. The unit suite draws 10^6 values per set, the long sweep 10^7.
#include <gsl/gsl_cdf.h>
#include <gsl/gsl_errno.h>
#include <gsl/gsl_sf_gamma.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "qor_rng.h"
#include "rngdist_support.h"
#include "twin_entries.h"

namespace {

#ifdef QOR_LONG_SWEEP
constexpr int64_t kSamples = 10000000;
#else
constexpr int64_t kSamples = 1000000;
#endif

using Draw = std::function<int32_t(JoxStream*, int32_t, double*)>;  // double results, or floats widened

struct Moments {
  double mean, mu2, mu3, mu4;
};

// What a result stands for where a scheme's last operations are coarser
// than the precision of its results (see goodness_of_fit).
enum class Grain {
  kRounded,     // the variate rounded to the result's precision
  kComplement,  // 1 - r, with r the variate's complement rounded to the precision
  kJohnk,       // Johnk's P/(Q + P), whose sum rounds next to 1
};

struct Set {
  std::string name;
  bool single;
  Draw draw;
  std::function<double(double)> P, Q;  // lower and upper distribution functions
  double lo, hi;                       // support, for the quantile search
  bool has_moments;
  Moments moments;
  Grain grain = Grain::kRounded;
  double shape_p = 0, shape_q = 0;  // the beta shapes, for Grain::kJohnk
};

// Moments of a + beta Y from the raw moments of Y.
Moments from_raw(double a, double beta, long double m1, long double m2, long double m3, long double m4) {
  const long double c2 = m2 - m1 * m1;
  const long double c3 = m3 - 3 * m1 * m2 + 2 * m1 * m1 * m1;
  const long double c4 = m4 - 4 * m1 * m3 + 6 * m1 * m1 * m2 - 3 * m1 * m1 * m1 * m1;
  const double b = beta;
  return {a + b * double(m1), b * b * double(c2), b * b * b * double(c3), b * b * b * b * double(c4)};
}
Moments from_cumulants(double a, double beta, double k1, double k2, double k3, double k4) {
  return {a + beta * k1, beta * beta * k2, beta * beta * beta * k3, beta * beta * beta * beta * (k4 + 3 * k2 * k2)};
}

// Draws in calls of at most 2^20 values (as a caller with a buffer would).
std::vector<double> draw_all(const Set& s, int64_t n) {
  rngdist::Stream stream(JOX_BRNG_MT19937, {20240101u});
  std::vector<double> out(static_cast<size_t>(n));
  const int32_t piece = 1 << 20;
  std::vector<float> f(piece);
  for (int64_t done = 0; done < n; done += piece) {
    const int32_t m = static_cast<int32_t>(std::min<int64_t>(piece, n - done));
    EXPECT_EQ(s.draw(stream, m, out.data() + done), 0);
  }
  return out;
}

// Orders doubles by their value through their encodings.
int64_t key(double x) {
  const int64_t b = std::bit_cast<int64_t>(x);
  return b < 0 ? INT64_MIN - b : b;
}
double from_key(int64_t k) { return std::bit_cast<double>(k < 0 ? INT64_MIN - k : k); }

// The smallest double x in [lo, hi] with P(x) >= p.
double quantile(const Set& s, double p) {
  int64_t a = key(s.lo), b = key(s.hi);
  while (static_cast<__int128>(b) - a > 1) {
    const int64_t m = static_cast<int64_t>(a + (static_cast<__int128>(b) - a) / 2);
    if (s.P(from_key(m)) >= p) b = m;
    else a = m;
  }
  return from_key(b);
}

// The value of the result's precision just below x.
double below(const Set& s, double x) {
  return s.single ? double(std::nextafter(float(x), -INFINITY)) : std::nextafter(x, -INFINITY);
}

// X = 1 - r with r a value of the result's precision (Real) rounded from
// the exact 1 - X: a result below e is a complement r of at least r0, the
// least value of Real above 1 - e, so it stands for the variates up to
// 1 minus the midpoint of r0 and the value below it. For X up to 1/2 the
// results are multiples of the spacing of Real below 1 (2^-24 for floats):
// near q X ~ 1 with q = 4095 that is a grain of 6e-4 of X, which a bin edge
// between two multiples cuts at an arbitrary place.
template <typename Real>
double complement_boundary(double e) {
  const long double c = 1.0L - e;
  Real r0 = static_cast<Real>(c);
  if (!(static_cast<long double>(r0) > c)) r0 = std::nextafter(r0, Real(2));
  const Real r_below = std::nextafter(r0, Real(0));
  return static_cast<double>(1.0L - (static_cast<long double>(r0) + static_cast<long double>(r_below)) / 2);
}

// Johnk's X = P/(Q + P) next to 1. With h the spacing of the results below
// 1 (2^-53, float 2^-24), P of mantissa m in [1, 2) and δ = Q/P, the sum is
// P(1 + j 2h/m) with j = δ m/(2h) rounded, and X, rounded from
// 1/(1 + j 2h/m), is at least e = 1 - i h when j 2h/m <= (i + 1/2) h, that is
// j <= J = floor((i + 1/2) m/2): when δ < (J + 1/2) 2h/m. For e = 1 that is
// δ < h/m, up to twice the δ < h/2 of a rounded X, and each edge next to 1
// moves as much. P = e^-A varies over many octaves, so m follows the law
// dm/(m ln 2), independent of δ on this scale. A pair with a power below the
// normal range 2^-E (E = 1022, float 126) gives X = 1/(1 + δ) from the
// logarithms: in double the sum 1 + δ rounds as above with m = 1, in float X
// is rounded from double (δ < (i + 1/2) h). Next to 1 δ is small, Q the
// smaller power, and with A = -ln(u1)/p and B = -ln(u2)/q exponential of
// rates p and q the pairs of δ < y that take the logarithms (B > E ln 2 = T)
// are a share
//   (e^-qT - q/(p + q) e^-(p + q)T y^-p) ((p + q)/p) y^-q
// of all pairs of δ < y. The law of δ < y is Q(1 - y), a power of y next to
// 1, taken from the distribution function around each edge. Beyond 2^12
// units from 1 the results are as fine as rounded ones.
constexpr double kJohnkGrainUnits = 0x1p12;

double johnk_mass_from(const Set& s, double i) {
  const double h = 1.0 - below(s, 1.0), ln2 = std::numbers::ln2;
  const double y0 = std::max(i, 1.0) * h;
  const double f0 = s.Q(1.0 - y0), k = std::log2(s.Q(1.0 - 2 * y0) / f0);
  auto law = [&](double y) { return f0 * std::pow(y / y0, k); };
  const double p = s.shape_p, q = s.shape_q, big_t = (s.single ? 126 : 1022) * ln2;
  auto log_share = [&](double y) {
    const double l = std::log(y);
    return (std::exp(-q * big_t) - q / (p + q) * std::exp(-(p + q) * big_t - p * l)) * ((p + q) / p) * std::exp(-q * l);
  };
  auto from_sums = [&](double y) { return law(y) * (1 - log_share(y)); };
  // Over the mantissas of P: J is constant between the breaks 2J/z; on each
  // piece Simpson's rule in ln m, where the integrand is nearly constant.
  const double z = i + 0.5;
  double sums = 0;
  for (double j = std::floor(z / 2); j <= std::floor(z); ++j) {
    const double ma = std::max(1.0, 2 * j / z), mb = std::min(2.0, 2 * (j + 1) / z);
    if (!(mb > ma)) continue;
    const double c = (2 * j + 1) * h, ta = std::log(ma), tb = std::log(mb);
    const double f = from_sums(c / ma) + 4 * from_sums(c / std::exp(0.5 * (ta + tb))) + from_sums(c / mb);
    sums += (tb - ta) / 6 * f / ln2;
  }
  const double y_logs = s.single ? z * h : (2 * std::floor(z / 2) + 1) * h;
  return sums + law(y_logs) * log_share(y_logs);
}

void goodness_of_fit(const Set& s, const std::vector<double>& x) {
  // Edges at the percentiles, rounded to the result's precision; values that
  // coincide after rounding merge their bins. A result stands for the values
  // that round to it (or, as the set's grain says, that the scheme's last
  // operations take to it), so a bin [e_j, e_j+1) holds the mass between the
  // boundaries below e_j and below e_j+1.
  std::vector<double> edges;
  for (int j = 1; j < 100; ++j) {
    double e = quantile(s, j / 100.0);
    if (s.single) e = double(float(e));
    if (edges.empty() || e > edges.back()) edges.push_back(e);
  }
  // The distribution functions at the rounding boundary below e. A midpoint
  // of two floats is a double; one of two doubles is not, and there the
  // neighbour stands for it, except where one unit in the last place moves
  // the mass itself (between 0 and the smallest subnormal, and between 1 and
  // the double below it), where the power law that every distribution
  // function follows next to an end of the support gives it:
  // P(u/2) = P(u)^2 / P(2u).
  auto mass_below = [&](double e, double* p, double* q) {
    const double lower = below(s, e);
    if (s.grain == Grain::kComplement) {
      const double b = s.single ? complement_boundary<float>(e) : complement_boundary<double>(e);
      *p = s.P(b);
      *q = s.Q(b);
    } else if (s.grain == Grain::kJohnk && e > 0.5 && (1.0 - e) / (1.0 - below(s, 1.0)) <= kJohnkGrainUnits) {
      *q = johnk_mass_from(s, (1.0 - e) / (1.0 - below(s, 1.0)));
      *p = 1 - *q;
    } else if (s.single) {
      const double b = 0.5 * (lower + e);
      *p = s.P(b);
      *q = s.Q(b);
    } else if (lower == 0 && e > 0) {
      *p = s.P(e) * s.P(e) / s.P(2 * e);
      *q = 1 - *p;
    } else if (e == 1.0 && s.hi == 1.0) {
      const double d = e - lower;
      *q = s.Q(lower) * s.Q(lower) / s.Q(lower - d);
      *p = 1 - *q;
    } else {
      *p = s.P(e);
      *q = s.Q(e);
    }
  };
  std::vector<double> prob;
  double lower_p = 0.0, lower_q = 1.0;
  for (size_t j = 0; j <= edges.size(); ++j) {
    double p = 1.0, q = 0.0;
    if (j < edges.size()) mass_below(edges[j], &p, &q);
    prob.push_back(p <= 0.5 ? p - lower_p : lower_q - q);
    lower_p = p;
    lower_q = q;
  }
  std::vector<int64_t> count(prob.size(), 0);
  for (double v : x) ++count[std::upper_bound(edges.begin(), edges.end(), v) - edges.begin()];
  // Bins expected to hold fewer than 20 values join their neighbour.
  double chi2 = 0;
  int bins = 0;
  double e_acc = 0, o_acc = 0;
  const double n = static_cast<double>(x.size());
  for (size_t j = 0; j < prob.size(); ++j) {
    e_acc += prob[j] * n;
    o_acc += static_cast<double>(count[j]);
    if (e_acc >= 20 || j + 1 == prob.size()) {
      if (e_acc > 0) {
        chi2 += (o_acc - e_acc) * (o_acc - e_acc) / e_acc;
        ++bins;
      } else if (o_acc > 0) {
        chi2 = INFINITY;
      }
      e_acc = o_acc = 0;
    }
  }
  ASSERT_GT(bins, 1);
  const double p_value = gsl_cdf_chisq_Q(chi2, bins - 1);
  ::testing::Test::RecordProperty("p_value", std::to_string(p_value));
  EXPECT_GE(p_value, 1e-6) << s.name << ": chi-square " << chi2 << " on " << bins << " bins";
  if (!(p_value >= 1e-6)) {
    for (size_t j = 0; j < prob.size(); ++j)
      std::printf("  bin %zu [%.17g, %.17g): expected %.1f, observed %lld\n", j, j == 0 ? -INFINITY : edges[j - 1],
                  j == edges.size() ? INFINITY : edges[j], prob[j] * n, static_cast<long long>(count[j]));
  }
}

void moments_within_five_errors(const Set& s, const std::vector<double>& x) {
  const long double n = static_cast<long double>(x.size());
  long double mean = 0;
  for (double v : x) mean += v;
  mean /= n;
  long double c[9] = {};
  for (double v : x) {
    const long double d = v - mean;
    long double p = d * d;
    for (int k = 2; k <= 8; ++k) {
      c[k] += p;
      p *= d;
    }
  }
  for (int k = 2; k <= 8; ++k) c[k] /= n;
  const double se[5] = {0, std::sqrt(double(c[2] / n)), std::sqrt(double((c[4] - c[2] * c[2]) / n)),
                        std::sqrt(double((c[6] - c[3] * c[3] - 6 * c[4] * c[2] + 9 * c[2] * c[2] * c[2]) / n)),
                        std::sqrt(double((c[8] - c[4] * c[4] - 8 * c[5] * c[3] + 16 * c[2] * c[3] * c[3]) / n))};
  const double got[5] = {0, double(mean), double(c[2]), double(c[3]), double(c[4])};
  const double want[5] = {0, s.moments.mean, s.moments.mu2, s.moments.mu3, s.moments.mu4};
  for (int k = 1; k <= 4; ++k)
    EXPECT_LE(std::fabs(got[k] - want[k]), 5 * se[k] + 1e-12 * std::fabs(want[k]))
        << s.name << " moment " << k << ": " << got[k] << " against " << want[k] << " (error " << se[k] << ")";
}

// ---- The sets ----------------------------------------------------------------------------------
template <typename Real, typename Entry>
Draw widen(Entry entry) {
  return [entry](JoxStream* s, int32_t n, double* out) {
    if constexpr (sizeof(Real) == 8) {
      return entry(s, n, out);
    } else {
      std::vector<float> f(static_cast<size_t>(n));
      const int32_t status = entry(s, n, f.data());
      for (int32_t i = 0; i < n; ++i) out[i] = f[i];
      return status;
    }
  };
}

template <typename Real>
void add_sets(std::vector<Set>& sets) {
  const bool single = sizeof(Real) == 4;
  const std::string t = single ? "s" : "d";
  constexpr double kEuler = 0.5772156649015329, kZeta3 = 1.2020569031595943;
  const double pi = std::numbers::pi;
  for (int32_t method : {0, 1, 2}) {
    auto g = qor_twins::rng::Gaussian<Real>;
    sets.push_back({t + "Gaussian" + std::to_string(method), single,
                    widen<Real>([g, method](JoxStream* s, int32_t n, Real* r) { return g(method, s, n, r, Real(1), Real(2)); }),
                    [](double x) { return gsl_cdf_gaussian_P(x - 1, 2); }, [](double x) { return gsl_cdf_gaussian_Q(x - 1, 2); },
                    -1e300, 1e300, true, {1, 4, 0, 48}});
  }
  auto ex = qor_twins::rng::Exponential<Real>;
  sets.push_back({t + "Exponential", single,
                  widen<Real>([ex](JoxStream* s, int32_t n, Real* r) { return ex(0, s, n, r, Real(1), Real(2)); }),
                  [](double x) { return gsl_cdf_exponential_P(x - 1, 2); }, [](double x) { return gsl_cdf_exponential_Q(x - 1, 2); },
                  1, 1e300, true, from_cumulants(1, 2, 1, 1, 2, 6)});
  auto la = qor_twins::rng::Laplace<Real>;
  sets.push_back({t + "Laplace", single,
                  widen<Real>([la](JoxStream* s, int32_t n, Real* r) { return la(0, s, n, r, Real(1), Real(2)); }),
                  [](double x) { return gsl_cdf_laplace_P(x - 1, 2); }, [](double x) { return gsl_cdf_laplace_Q(x - 1, 2); },
                  -1e300, 1e300, true, {1, 8, 0, 24 * 16}});
  auto gu = qor_twins::rng::Gumbel<Real>;
  sets.push_back({t + "Gumbel", single,
                  widen<Real>([gu](JoxStream* s, int32_t n, Real* r) { return gu(0, s, n, r, Real(1), Real(2)); }),
                  [](double x) { return -std::expm1(-std::exp((x - 1) / 2)); }, [](double x) { return std::exp(-std::exp((x - 1) / 2)); },
                  -1e300, 1e300, true,
                  from_cumulants(1, 2, -kEuler, pi * pi / 6, -2 * kZeta3, std::pow(pi, 4) / 15)});
  auto ca = qor_twins::rng::Cauchy<Real>;
  sets.push_back({t + "Cauchy", single,
                  widen<Real>([ca](JoxStream* s, int32_t n, Real* r) { return ca(0, s, n, r, Real(1), Real(2)); }),
                  [](double x) { return gsl_cdf_cauchy_P(x - 1, 2); }, [](double x) { return gsl_cdf_cauchy_Q(x - 1, 2); },
                  -1e300, 1e300, false, {}});
  auto ra = qor_twins::rng::Rayleigh<Real>;
  sets.push_back({t + "Rayleigh", single,
                  widen<Real>([ra](JoxStream* s, int32_t n, Real* r) { return ra(0, s, n, r, Real(1), Real(2)); }),
                  [](double x) { return x <= 1 ? 0.0 : -std::expm1(-((x - 1) / 2) * ((x - 1) / 2)); },
                  [](double x) { return x <= 1 ? 1.0 : std::exp(-((x - 1) / 2) * ((x - 1) / 2)); }, 1, 1e300, true,
                  from_raw(1, 2, std::tgamma(1.5L), 1, std::tgamma(2.5L), 2)});
  auto we = qor_twins::rng::Weibull<Real>;
  for (double alpha : {0.7, 2.5}) {
    sets.push_back({t + "Weibull" + (alpha < 1 ? "Below1" : "Above1"), single,
                    widen<Real>([we, alpha](JoxStream* s, int32_t n, Real* r) { return we(0, s, n, r, Real(alpha), Real(1), Real(2)); }),
                    [alpha](double x) { return gsl_cdf_weibull_P(x - 1, 2, alpha); },
                    [alpha](double x) { return gsl_cdf_weibull_Q(x - 1, 2, alpha); }, 1, 1e300, true,
                    from_raw(1, 2, std::tgamma(1 + 1 / (long double)alpha), std::tgamma(1 + 2 / (long double)alpha),
                             std::tgamma(1 + 3 / (long double)alpha), std::tgamma(1 + 4 / (long double)alpha))});
  }
  auto ln = qor_twins::rng::Lognormal<Real>;
  sets.push_back({t + "Lognormal", single,
                  widen<Real>([ln](JoxStream* s, int32_t n, Real* r) { return ln(0, s, n, r, Real(0.5), Real(0.4), Real(1), Real(2)); }),
                  [](double x) { return x <= 1 ? 0.0 : gsl_cdf_lognormal_P((x - 1) / 2, 0.5, 0.4); },
                  [](double x) { return x <= 1 ? 1.0 : gsl_cdf_lognormal_Q((x - 1) / 2, 0.5, 0.4); }, 1, 1e300, true,
                  from_raw(1, 2, std::exp(0.5L + 0.08L), std::exp(1.0L + 0.32L), std::exp(1.5L + 0.72L), std::exp(2.0L + 1.28L))});
  auto ga = qor_twins::rng::Gamma<Real>;
  const std::pair<const char*, double> gamma_shapes[] = {{"0_3", 0.3}, {"0_5999", 0.5999}, {"0_6", 0.6}, {"0_9", 0.9},
                                                        {"1", 1}, {"1_0001", 1.0001}, {"5", 5}, {"1000", 1000}};
  for (auto [label, alpha] : gamma_shapes) {
    sets.push_back({t + "Gamma" + label, single,
                    widen<Real>([ga, alpha](JoxStream* s, int32_t n, Real* r) { return ga(0, s, n, r, Real(alpha), Real(-1), Real(2)); }),
                    [alpha](double x) { return x <= -1 ? 0.0 : gsl_cdf_gamma_P(x + 1, alpha, 2); },
                    [alpha](double x) { return x <= -1 ? 1.0 : gsl_cdf_gamma_Q(x + 1, alpha, 2); }, -1, 1e300, true,
                    from_cumulants(-1, 2, alpha, alpha, 2 * alpha, 6 * alpha)});
  }
  auto be = qor_twins::rng::Beta<Real>;
  const std::tuple<const char*, double, double> beta_shapes[] = {
      {"Half", 0.5, 0.5},      {"0_9", 0.9, 0.9},         {"Below1Above1", 0.4, 3},  {"Above1Below1", 3, 0.4},
      {"POne", 1, 2.5},        {"QOne", 2.5, 1},          {"BothAbove1", 2, 5},      {"Huge", 1e3, 1e3},
      {"TinyHuge", 1e-3, 1e3}, {"HugeTiny", 1e3, 1e-3},
      // Johnk's pairs whose powers fall below the normal range, most of them
      // for the smaller shapes; the switches to the forms kept for large
      // shapes: Cheng's test, the mixed routine and the power case beside a
      // large shape, on both sides.
      {"SmallJohnk", single ? 0.3 : 0.01, single ? 0.3 : 0.01}, {"TinyJohnk", 1e-3, 1e-3}, {"TinyUnequalJohnk", 1e-3, 3e-3},
      {"TinierJohnk", 1e-5, 1e-5},
      {"ChengBelowLarge", single ? 2047.0 : 65535.0, single ? 2047.0 : 65535.0},
      {"ChengLarge", single ? 2049.0 : 65537.0, single ? 2049.0 : 65537.0},
      {"MixedBelowLarge", 0.5, single ? 4095.0 : 16777215.0}, {"MixedLarge", 0.5, single ? 4096.0 : 16777216.0},
      {"MirroredLarge", single ? 4096.0 : 16777216.0, 0.5},
      {"PowerBelowLarge", 1, single ? 4095.0 : 4194303.0}, {"PowerLarge", 1, single ? 4096.0 : 4194304.0},
  };
  // Johnk's algorithm for both shapes below 1 under the curve; the power
  // case 1 - u^(1/q) of p = 1 as written below q of 2^22 (float 2^12), where
  // it is worked in double from the uniform on.
  const double power_large_from = single ? 4096.0 : 4194304.0;
  for (auto [label, p, q] : beta_shapes) {
    const bool johnk = p < 1 && q < 1 && (p * p) * 0.8522552176537243 + q - 0.9562409713408151 <= 0;
    const Grain grain = johnk ? Grain::kJohnk : p == 1 && q < power_large_from ? Grain::kComplement : Grain::kRounded;
    const double s2 = p * q / ((p + q) * (p + q) * (p + q + 1));
    const double skew = 2 * (q - p) * std::sqrt(p + q + 1) / ((p + q + 2) * std::sqrt(p * q));
    const double excess = 6 * ((p - q) * (p - q) * (p + q + 1) - p * q * (p + q + 2)) / (p * q * (p + q + 2) * (p + q + 3));
    sets.push_back({t + "Beta" + label, single,
                    widen<Real>([be, p, q](JoxStream* s, int32_t n, Real* r) { return be(0, s, n, r, Real(p), Real(q), Real(0), Real(1)); }),
                    [p, q](double x) { return x <= 0 ? 0.0 : x >= 1 ? 1.0 : gsl_cdf_beta_P(x, p, q); },
                    [p, q](double x) { return x <= 0 ? 1.0 : x >= 1 ? 0.0 : gsl_cdf_beta_Q(x, p, q); }, 0, 1, true,
                    {p / (p + q), s2, skew * s2 * std::sqrt(s2), (excess + 3) * s2 * s2}, grain, p, q});
  }
}

std::vector<Set> all_sets() {
  gsl_set_error_handler_off();
  std::vector<Set> sets;
  add_sets<double>(sets);
  add_sets<float>(sets);
  return sets;
}

class DistStatistics : public ::testing::TestWithParam<Set> {};

TEST_P(DistStatistics, FitAndMoments) {
  const Set& s = GetParam();
  const std::vector<double> x = draw_all(s, kSamples);
  goodness_of_fit(s, x);
  if (s.has_moments) moments_within_five_errors(s, x);
}

INSTANTIATE_TEST_SUITE_P(Sets, DistStatistics, ::testing::ValuesIn(all_sets()),
                         [](const ::testing::TestParamInfo<Set>& info) { return info.param.name; });

}  // namespace
