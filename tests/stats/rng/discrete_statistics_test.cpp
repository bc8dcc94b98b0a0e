// Statistical checks of the discrete distributions with fixed seeds: a
// chi-square test of the counts against the exact probabilities (GSL's
// densities; its geometric distribution counts trials, so it is shifted by
// one), cells pooled until every expected count is at least 5, rejecting
// below p = 1e-6. Sets lie on both sides of every switch between methods.
// The normal-transform Poisson method is approximate: its total-variation
// distance from the exact distribution is bounded instead. The unit suite
// draws 10^6 values per set, the long sweep 10^7.
#include <gsl/gsl_cdf.h>
#include <gsl/gsl_randist.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "qor_rng.h"
#include "tests/stats/rng/rngdist_support.h"

namespace {

#ifdef QOR_LONG_SWEEP
constexpr int64_t kSamples = 10000000;
#else
constexpr int64_t kSamples = 1000000;
#endif

// The sweep's tests carry a suite name of their own: the test runner keys a
// test's labels by its name, and with one name for both programs the unit
// tests took the sweep's label and left the normal suite.
#ifdef QOR_LONG_SWEEP
#define QOR_DISCRETE_SUITE DiscreteStatisticsLong
#else
#define QOR_DISCRETE_SUITE DiscreteStatistics
#endif

using Draw = std::function<int32_t(JoxStream*, int32_t, int32_t*)>;

struct Set {
  std::string name;
  Draw draw;
  std::function<double(int64_t)> pmf;
  int64_t lo, hi;  // window of cells; the mass outside goes to two tail cells
};

std::vector<int32_t> draw_all(const Draw& draw, int64_t n) {
  rngdist::Stream stream(JOX_BRNG_MT19937, {20240101u});
  std::vector<int32_t> out(static_cast<size_t>(n));
  const int32_t piece = 1 << 18;
  for (int64_t done = 0; done < n; done += piece) {
    const int32_t m = static_cast<int32_t>(std::min<int64_t>(piece, n - done));
    EXPECT_EQ(draw(stream, m, out.data() + done), 0);
  }
  return out;
}

struct Cells {
  std::vector<double> expected, observed;
};

// Cells lo .. hi and two tail cells, the tails' mass as 1 minus the window's.
Cells cells_of(const Set& s, const std::vector<int32_t>& x) {
  const size_t w = static_cast<size_t>(s.hi - s.lo + 1);
  Cells c;
  c.expected.assign(w + 2, 0.0);
  c.observed.assign(w + 2, 0.0);
  long double inside = 0, below = 0;
  for (int64_t k = s.lo; k <= s.hi; ++k) {
    const double p = s.pmf(k);
    c.expected[static_cast<size_t>(k - s.lo) + 1] = p * double(x.size());
    inside += p;
  }
  for (int64_t k = 0; k < s.lo; ++k) below += s.pmf(k);
  c.expected[0] = double(below) * double(x.size());
  c.expected[w + 1] = std::max(0.0L, 1.0L - inside - below) * double(x.size());
  for (int32_t v : x) {
    if (v < s.lo) c.observed[0] += 1;
    else if (v > s.hi) c.observed[w + 1] += 1;
    else c.observed[static_cast<size_t>(v - s.lo) + 1] += 1;
  }
  return c;
}

// Chi-square p-value after pooling neighbouring cells to expected counts >= 5.
double chi_square_p(const Cells& c, int* pooled_cells) {
  std::vector<double> e, o;
  double ae = 0, ao = 0;
  for (size_t i = 0; i < c.expected.size(); ++i) {
    ae += c.expected[i];
    ao += c.observed[i];
    if (ae >= 5.0) {
      e.push_back(ae);
      o.push_back(ao);
      ae = ao = 0;
    }
  }
  if (!e.empty()) {
    e.back() += ae;
    o.back() += ao;
  }
  double chi2 = 0;
  for (size_t i = 0; i < e.size(); ++i) chi2 += (o[i] - e[i]) * (o[i] - e[i]) / e[i];
  *pooled_cells = static_cast<int>(e.size());
  return gsl_cdf_chisq_Q(chi2, double(e.size() - 1));
}

Draw poisson(int32_t method, double lambda) {
  return [=](JoxStream* s, int32_t n, int32_t* r) { return _joxiRngPoisson(method, s, n, r, lambda); };
}
Draw binomial(int32_t t, double p) {
  return [=](JoxStream* s, int32_t n, int32_t* r) { return _joxiRngBinomial(0, s, n, r, t, p); };
}
std::function<double(int64_t)> poisson_pmf(double lambda) {
  return [=](int64_t k) { return gsl_ran_poisson_pdf(static_cast<unsigned>(k), lambda); };
}
std::function<double(int64_t)> binomial_pmf(int32_t t, double p) {
  return [=](int64_t k) { return gsl_ran_binomial_pdf(static_cast<unsigned>(k), p, static_cast<unsigned>(t)); };
}
// A window of +-w standard deviations about the mean, clipped to [0, top].
std::pair<int64_t, int64_t> window(double mean, double sd, double w, int64_t top = INT32_MAX) {
  return {std::max<int64_t>(0, static_cast<int64_t>(mean - w * sd)),
          std::min<int64_t>(top, static_cast<int64_t>(mean + w * sd) + 1)};
}

std::vector<Set> exact_sets() {
  std::vector<Set> sets;
  sets.push_back({"Bernoulli 0.3", [](JoxStream* s, int32_t n, int32_t* r) { return _joxiRngBernoulli(0, s, n, r, 0.3); },
                  [](int64_t k) { return gsl_ran_bernoulli_pdf(static_cast<unsigned>(k), double(0.3f)); }, 0, 1});
  for (double p : {0.5, 1e-3}) {
    // The threshold w is used in single precision: the law is that of
    // floor(ln u * w) for the rounded w, whose ratio e^(1/w) differs from
    // 1 - p by a relative 1e-7 at most (far below what 10^7 draws resolve).
    sets.push_back({"Geometric " + std::to_string(p),
                    [p](JoxStream* s, int32_t n, int32_t* r) { return _joxiRngGeometric(0, s, n, r, p); },
                    [p](int64_t k) { return gsl_ran_geometric_pdf(static_cast<unsigned>(k + 1), p); }, 0,
                    static_cast<int64_t>(40 / p)});
  }
  struct B {
    int32_t t;
    double p;
  };
  // ntrial s just below and at 30; p = 0.5 (reflected); a reflected
  // inversion; npq far above 42 (the squeeze and Stirling test); a mode of
  // 10^7.
  for (B b : {B{2999, 0.01}, B{3000, 0.01}, B{100, 0.5}, B{20, 0.7}, B{1000, 0.3}, B{1000, 0.7},
              B{20000000, 0.5}, B{60, 0.5}}) {
    const double mean = b.t * b.p, sd = std::sqrt(b.t * b.p * (1 - b.p));
    const auto [lo, hi] = window(mean, sd, 9, b.t);
    sets.push_back({"Binomial " + std::to_string(b.t) + " " + std::to_string(b.p), binomial(b.t, b.p),
                    binomial_pmf(b.t, b.p), lo, hi});
  }
  // Far from the mode the rejection test evaluates Stirling's series of
  // ln f(y)/f(M), whose terms of size y cancel to a few units: in single
  // precision it carried errors of about y 2^-24, 0.06 at a mean of 10^6,
  // which 10^6 draws resolve (p = 1e-62 before the test was taken to
  // double). Up to 10^7 the candidates' own single-precision arithmetic
  // stays below what 10^7 draws resolve.
  for (double lambda : {1e-3, 4.5, 26.999, 27.0, 50.0, 100.0, 100.5, 1000.0, 1e4, 1e5, 3e5, 1e6, 1e7}) {
    const auto [lo, hi] = window(lambda, std::sqrt(lambda), 9);
    sets.push_back({"Poisson " + std::to_string(lambda), poisson(0, lambda), poisson_pmf(lambda), lo, hi + 40});
  }
  struct H {
    int32_t l, s, m;
  };
  // Reduced modes 39 and 40; ranges 16000 and 16001; the four mappings back,
  // on the table and on the rejection method.
  for (H h : {H{1000, 199, 199}, H{1000, 200, 200}, H{100000, 40000, 16000}, H{100000, 40000, 16001},
              H{100, 10, 20}, H{100, 10, 80}, H{100, 90, 20}, H{100, 90, 80}, H{1000, 300, 400},
              H{1000, 300, 600}, H{1000, 700, 400}, H{1000, 700, 600}, H{2000000000, 1000000, 300000000}}) {
    const double pm = double(h.m) / h.l;
    const double mean = h.s * pm, sd = std::sqrt(h.s * pm * (1 - pm) * (h.l - h.s) / (h.l - 1.0));
    const int64_t bottom = std::max<int64_t>(0, int64_t(h.s) + h.m - h.l), top = std::min(h.s, h.m);
    auto [lo, hi] = window(mean, sd, 12, top);
    lo = std::max(lo, bottom);
    sets.push_back({"Hypergeometric " + std::to_string(h.l) + " " + std::to_string(h.s) + " " + std::to_string(h.m),
                    [h](JoxStream* s, int32_t n, int32_t* r) { return _joxiRngHypergeometric(0, s, n, r, h.l, h.s, h.m); },
                    [h](int64_t k) {
                      return gsl_ran_hypergeometric_pdf(static_cast<unsigned>(k), static_cast<unsigned>(h.m),
                                                        static_cast<unsigned>(h.l - h.m), static_cast<unsigned>(h.s));
                    },
                    lo, hi});
  }
  struct N {
    double a, p;
  };
  // Modes 99.9 and 100 about the switch; far in the rejection core; a below
  // 1 (the walk past the table); the geometric case a = 1. Then modes of 100
  // and more for an a a little above 1, where the spread sqrt(mode/p)
  // exceeds the mode and the rejection hat's centre would start at 0 (2 and
  // 0.0099, mode 100.01) or below it (1.9 and 0.0089, mode 100.2), in the
  // long sweep also 2.03 and 0.01, 1.5 and 0.0049, 2 and 0.005, 1.5 and
  // 0.004, 1.2 and 0.0015 (modes up to 199, means up to 798.8: the inversion
  // walks that far); and 2.3 and 0.01 beside them, an a that the rejection
  // core serves again. Last a large a and large modes, where the terms of
  // the log density, about (a - 1) ln(a - 1 + x) and x, lose the log ratio
  // of the exact test in single precision: 10^7 and 0.99 (terms of 1.6e8,
  // mean 1.01e5), in the long sweep also 10^5 and 0.01 (mean 9.9e6).
  std::vector<N> negbinomial_sets = {N{100.9, 0.5}, N{101.0, 0.5}, N{1000.0, 0.01}, N{150.0, 0.2}, N{0.5, 0.3},
                                     N{0.5, 0.01},  N{1.0, 0.25},  N{3.5, 0.05},    N{2.0, 0.0099}, N{1.9, 0.0089},
                                     N{2.3, 0.01},  N{1e7, 0.99}};
#ifdef QOR_LONG_SWEEP
  for (N b : {N{2.03, 0.01}, N{1.5, 0.0049}, N{2.0, 0.005}, N{1.5, 0.004}, N{1.2, 0.0015}, N{1e5, 0.01}})
    negbinomial_sets.push_back(b);
#endif
  for (N b : negbinomial_sets) {
    const double mean = b.a * (1 - b.p) / b.p, sd = std::sqrt(mean / b.p);
    const auto [lo, hi] = window(mean, sd, 14);
    sets.push_back({"Negative binomial " + std::to_string(b.a) + " " + std::to_string(b.p),
                    [b](JoxStream* s, int32_t n, int32_t* r) { return _joxiRngNegbinomial(0, s, n, r, b.a, b.p); },
                    [b](int64_t k) { return gsl_ran_negative_binomial_pdf(static_cast<unsigned>(k), b.p, b.a); }, lo,
                    hi + 100});
  }
  return sets;
}

TEST(QOR_DISCRETE_SUITE, ChiSquareAgainstExactProbabilities) {
  for (const Set& s : exact_sets()) {
    const std::vector<int32_t> x = draw_all(s.draw, kSamples);
    int cells = 0;
    const double p = chi_square_p(cells_of(s, x), &cells);
    EXPECT_GT(p, 1e-6) << s.name << " (" << cells << " cells)";
    EXPECT_GT(cells, 1) << s.name;
  }
}

// Half the summed absolute differences of the sample's frequencies and the
// Poisson probabilities (all values beyond 12 standard deviations counted as
// differences).
double sampled_distance(const std::vector<int32_t>& x, double lambda) {
  const auto [lo, hi] = window(lambda, std::sqrt(lambda), 12);
  std::vector<double> count(static_cast<size_t>(hi - lo + 1), 0.0);
  double outside = 0;
  for (int32_t v : x) {
    if (v < lo || v > hi) outside += 1;
    else count[static_cast<size_t>(v - lo)] += 1;
  }
  double tv = outside / double(x.size());
  for (int64_t k = lo; k <= hi; ++k)
    tv += std::fabs(count[static_cast<size_t>(k - lo)] / double(x.size()) -
                    gsl_ran_poisson_pdf(static_cast<unsigned>(k), lambda));
  return tv / 2;
}

// Total-variation distance of the normal-transform method from the exact
// distribution, sampled: the approximation error plus a sampling part of
// about sum sqrt(p_k / n) / 2.
TEST(QOR_DISCRETE_SUITE, NormalTransformPoissonIsClose) {
  struct Case {
    double lambda, bound;
  };
  for (Case c : {Case{0.5, 0.004}, Case{0.999, 0.004}, Case{1.0, 0.006}, Case{2 - 0x1p-30, 0.006}, Case{5.5, 0.008},
                 Case{33.0, 0.012}, Case{99.9, 0.016}, Case{100.0, 0.016}, Case{1000.0, 0.03}}) {
    EXPECT_LT(sampled_distance(draw_all(poisson(1, c.lambda), kSamples), c.lambda), c.bound) << "mean " << c.lambda;
  }
}

// The same for the per-element means, with the fitted rows' worst distances
// (printed by the fitting script) plus the sampling part.
TEST(QOR_DISCRETE_SUITE, VaryingMeansPoissonIsClose) {
  struct Case {
    double lambda, bound;
  };
  for (Case c : {Case{0.01, 0.002}, Case{0.05, 0.002}, Case{0.07, 0.002}, Case{0.2, 0.005}, Case{0.4, 0.009},
                 Case{0.7, 0.004}, Case{1.5, 0.004}, Case{3.0, 0.005}, Case{12.0, 0.007}, Case{100.0, 0.012},
                 Case{1000.0, 0.025}, Case{9000.0, 0.06}}) {
    std::vector<double> means(1 << 16, c.lambda);
    const std::vector<int32_t> x = draw_all(
        [&](JoxStream* s, int32_t n, int32_t* r) {
          int32_t status = 0;
          for (int32_t done = 0; done < n && status == 0; done += 1 << 16)
            status = _joxiRngPoissonV(0, s, std::min(n - done, 1 << 16), r + done, means.data());
          return status;
        },
        kSamples);
    EXPECT_LT(sampled_distance(x, c.lambda), c.bound) << "mean " << c.lambda;
  }
}

}  // namespace
