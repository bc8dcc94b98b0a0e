// Variates per second of the library's discrete distributions on an MT19937
// stream, per regime (table and rejection path of each), beside GSL's
// gsl_ran_* over gsl_rng_mt19937 and <random>'s distributions over
// std::mt19937, at n = 1, 16, 1024 and 10^6.
//
// Names: disc/<who>/<regime>/<n> with who = ours, gsl or std.
// bench/ratios.py turns one run's JSON output into ratios.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench/harness.h"
#include "bench/stats/rng/rng_runs.h"
#include "qor_rng.h"

#if defined(QOR_HAVE_GSL)
#include <gsl/gsl_randist.h>
#include <gsl/gsl_rng.h>

namespace {

// Registers its benchmarks while the program's static objects are built, so they exist before main
// starts. One lambda walks through the regimes and gives each draw to add_ours, add_gsl or
// add_std, which wrap it in a closure for the matching runner in rng_runs.h and pass it to
// bench::add with the four sizes below. The closures run later, so they own copies of what they
// need. Without QOR_HAVE_GSL nothing here is compiled, the library's own rows and the <random>
// rows included.
const int64_t kSizes[] = {1, 16, 1024, 1000000};

using Ours = std::function<int32_t(JoxStream*, int32_t, int32_t*)>;

template <typename F>
void add(const std::string& name, F body) {
  bench::add(name, body, {kSizes[0], kSizes[1], kSizes[2], kSizes[3]});
}

// The library's entry fills a whole buffer, so one call through draw covers n variates. The
// closure copies draw because the benchmark runs after this function has returned.
void add_ours(const std::string& regime, Ours draw) {
  add("disc/ours/" + regime, [draw](benchmark::State& st) { bench::run_rng_ours<int32_t>(st, draw); });
}
// A GSL draw yields one variate per call, so the std::function indirection is paid per variate
// here, not once per buffer as in add_ours.
void add_gsl(const std::string& regime, std::function<unsigned(const gsl_rng*)> draw) {
  add("disc/gsl/" + regime, [draw](benchmark::State& st) { bench::run_rng_gsl<int32_t>(st, draw); });
}
// The closure is not mutable, so its copy of d is const and each run starts from the distribution
// as it was registered.
template <typename Distribution>
void add_std(const std::string& regime, Distribution d) {
  add("disc/std/" + regime, [d](benchmark::State& st) { bench::run_rng_std<int32_t>(st, d); });
}

// Per-element means, all equal, from a buffer made once.
int32_t poisson_v(JoxStream* s, int32_t n, int32_t* r, double mean) {
  // The buffer only grows: n = 16 and then n = 1 leaves 16 entries, and the second call reads the
  // first. A call that has to grow it also pays for the fill. Being thread_local, it needs no
  // lock.
  static thread_local std::vector<double> means;
  if (means.size() < static_cast<size_t>(n)) means.assign(static_cast<size_t>(n), mean);
  // Comparing one entry is enough because both assigns fill the whole vector with a single value.
  // The read needs a non-empty vector, so the first call on a thread must have n of at least 1.
  if (means[0] != mean) means.assign(means.size(), mean);
  return _joxiRngPoissonV(0, s, n, r, means.data());
}

// The initialiser is run for its side effect, the registrations. In each group the regime string
// must be spelt the same for all who values, since it is the part of the name that pairs the rows.
const bool registered = [] {
  add_ours("Bernoulli", [](JoxStream* s, int32_t n, int32_t* r) { return _joxiRngBernoulli(0, s, n, r, 0.3); });
  add_gsl("Bernoulli", [](const gsl_rng* g) { return gsl_ran_bernoulli(g, 0.3); });
  add_std("Bernoulli", std::bernoulli_distribution(0.3));

  add_ours("Geometric", [](JoxStream* s, int32_t n, int32_t* r) { return _joxiRngGeometric(0, s, n, r, 0.3); });
  // GSL counts the trials up to and including the success, so its values start at 1, while
  // std::geometric_distribution counts the failures before it and starts at 0. The rates compare,
  // the values do not.
  add_gsl("Geometric", [](const gsl_rng* g) { return gsl_ran_geometric(g, 0.3); });
  add_std("Geometric", std::geometric_distribution<int32_t>(0.3));

  add_ours("BinomialTable", [](JoxStream* s, int32_t n, int32_t* r) { return _joxiRngBinomial(0, s, n, r, 20, 0.3); });
  // GSL takes the probability before the number of trials, the reverse of the library's entry and
  // of <random>.
  add_gsl("BinomialTable", [](const gsl_rng* g) { return gsl_ran_binomial(g, 0.3, 20); });
  add_std("BinomialTable", std::binomial_distribution<int32_t>(20, 0.3));
  add_ours("BinomialBTPE", [](JoxStream* s, int32_t n, int32_t* r) { return _joxiRngBinomial(0, s, n, r, 1000, 0.3); });
  add_gsl("BinomialBTPE", [](const gsl_rng* g) { return gsl_ran_binomial(g, 0.3, 1000); });
  add_std("BinomialBTPE", std::binomial_distribution<int32_t>(1000, 0.3));

  add_ours("HypergeometricTable",
           [](JoxStream* s, int32_t n, int32_t* r) { return _joxiRngHypergeometric(0, s, n, r, 100, 10, 20); });
  // GSL takes marked items, unmarked items and draws, so the lot of 100 with 20 marked becomes 20
  // and 80, followed by 10 draws. <random> has no hypergeometric distribution, hence no std row in
  // these two regimes.
  add_gsl("HypergeometricTable", [](const gsl_rng* g) { return gsl_ran_hypergeometric(g, 20, 80, 10); });
  add_ours("HypergeometricH2PE",
           [](JoxStream* s, int32_t n, int32_t* r) { return _joxiRngHypergeometric(0, s, n, r, 1000, 300, 600); });
  add_gsl("HypergeometricH2PE", [](const gsl_rng* g) { return gsl_ran_hypergeometric(g, 600, 400, 300); });

  add_ours("PoissonTable", [](JoxStream* s, int32_t n, int32_t* r) { return _joxiRngPoisson(0, s, n, r, 5.0); });
  add_gsl("PoissonTable", [](const gsl_rng* g) { return gsl_ran_poisson(g, 5.0); });
  add_std("PoissonTable", std::poisson_distribution<int32_t>(5.0));
  add_ours("PoissonPTPE", [](JoxStream* s, int32_t n, int32_t* r) { return _joxiRngPoisson(0, s, n, r, 100.0); });
  add_gsl("PoissonPTPE", [](const gsl_rng* g) { return gsl_ran_poisson(g, 100.0); });
  add_std("PoissonPTPE", std::poisson_distribution<int32_t>(100.0));
  // Same mean as PoissonPTPE, but with 1 as the first argument instead of 0. The peers repeat
  // their mean 100 draws under this name so that this row has partners too.
  add_ours("PoissonNormal", [](JoxStream* s, int32_t n, int32_t* r) { return _joxiRngPoisson(1, s, n, r, 100.0); });
  add_gsl("PoissonNormal", [](const gsl_rng* g) { return gsl_ran_poisson(g, 100.0); });
  add_std("PoissonNormal", std::poisson_distribution<int32_t>(100.0));
  add_ours("PoissonV", [](JoxStream* s, int32_t n, int32_t* r) { return poisson_v(s, n, r, 100.0); });
  // The peers draw from one fixed mean, so only the library's row reads a mean per element.
  add_gsl("PoissonV", [](const gsl_rng* g) { return gsl_ran_poisson(g, 100.0); });
  add_std("PoissonV", std::poisson_distribution<int32_t>(100.0));

  // The mean is a(1 - p)/p: 4 * 0.7 / 0.3, about 9.3, here, and 1000 * 0.99 / 0.01 = 99000 in the
  // NegbinomialCore group. std::negative_binomial_distribution takes an integer count, so both
  // counts are whole numbers.
  add_ours("NegbinomialTable", [](JoxStream* s, int32_t n, int32_t* r) { return _joxiRngNegbinomial(0, s, n, r, 4.0, 0.3); });
  add_gsl("NegbinomialTable", [](const gsl_rng* g) { return gsl_ran_negative_binomial(g, 0.3, 4.0); });
  add_std("NegbinomialTable", std::negative_binomial_distribution<int32_t>(4, 0.3));
  add_ours("NegbinomialCore",
           [](JoxStream* s, int32_t n, int32_t* r) { return _joxiRngNegbinomial(0, s, n, r, 1000.0, 0.01); });
  add_gsl("NegbinomialCore", [](const gsl_rng* g) { return gsl_ran_negative_binomial(g, 0.01, 1000.0); });
  add_std("NegbinomialCore", std::negative_binomial_distribution<int32_t>(1000, 0.01));
  return true;
}();

}  // namespace
#endif
