// Variates per second of the library's continuous distributions on an
// MT19937 stream, beside GSL's gsl_ran_* over gsl_rng_mt19937 and <random>'s
// distributions over std::mt19937, at n = 1, 16, 1024 and 10^6; and the
// statistical routines beside glibc, Boost.Math, GSL and the standard
// library.
//
// Names: dist/<who>/<distribution>/<type>/<n> with who = ours (ours_m<k> for
// the Gaussian's methods), gsl, gsl_ziggurat or std; routine/<who>/<routine>/<n>.
// bench/ratios.py turns one run's JSON output into ratios.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench/harness.h"
#include "bench/stats/rng/rng_runs.h"
#include "qor_rng.h"

// The peers: GSL (found by the benchmark build) and Boost.Math's headers.
#if defined(QOR_HAVE_GSL)
#include <gsl/gsl_cdf.h>
#include <gsl/gsl_randist.h>
#include <gsl/gsl_rng.h>

#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/special_functions/gamma.hpp>

namespace {

// Registers two families of benchmarks during static initialisation, distributions first and
// routines second. Distribution rows go through add_ours, add_std and add_gsl, which build the
// name, wrap the draw for its runner and use the sizes below. Small functor templates supply the
// distributions that <random> lacks or that need a fixed constructor shape. Routine rows bypass
// these sizes: they go straight to Google Benchmark with the size written into the name, and time
// either a scalar function over a fixed argument set or an in-place sort or selection.
const int64_t kSizes[] = {1, 16, 1024, 1000000};

template <typename Real>
using Ours = std::function<int32_t(JoxStream*, int32_t, Real*)>;

template <typename F>
void add(const std::string& name, F body) {
  bench::add(name, body, {kSizes[0], kSizes[1], kSizes[2], kSizes[3]});
}

// Our two precisions of one distribution.
template <typename DoubleEntry, typename SingleEntry>
void add_ours(const std::string& dist, DoubleEntry d, SingleEntry s, const std::string& who = "ours") {
  add("dist/" + who + "/" + dist + "/d", [d](benchmark::State& st) { bench::run_rng_ours<double>(st, d); });
  add("dist/" + who + "/" + dist + "/s", [s](benchmark::State& st) { bench::run_rng_ours<float>(st, s); });
}

// The arguments are converted to each precision inside the closure, so integer literals such as 0,
// 1 at the call become 0.0, 1.0 or 0.0f, 1.0f. Building the distribution inside the body also
// means that no state, such as a saved second normal, carries over from one run to the next.
template <template <typename> class Distribution, typename... Args>
void add_std(const std::string& dist, Args... args) {
  add("dist/std/" + dist + "/d",
      [=](benchmark::State& st) { bench::run_rng_std<double>(st, Distribution<double>(static_cast<double>(args)...)); });
  add("dist/std/" + dist + "/s",
      [=](benchmark::State& st) { bench::run_rng_std<float>(st, Distribution<float>(static_cast<float>(args)...)); });
}

// GSL's draws return double, so there is a /d row only and the library's /s rows have no GSL
// partner.
void add_gsl(const std::string& dist, std::function<double(const gsl_rng*)> draw, const std::string& who = "gsl") {
  add("dist/" + who + "/" + dist + "/d", [draw](benchmark::State& st) { bench::run_rng_gsl<double>(st, draw); });
}

// Gumbel of the minimum: a + beta ln(-ln u).
template <typename Real>
struct GumbelMinimum {
  std::uniform_real_distribution<Real> u;
  explicit GumbelMinimum(Real, Real = 1) : u(0, 1) {}
  template <typename Engine>
  Real operator()(Engine& e) {
    return std::log(-std::log1p(-u(e)));
  }
};
template <typename Real>
struct Rayleigh {
  std::uniform_real_distribution<Real> u;
  explicit Rayleigh(Real, Real = 1) : u(0, 1) {}
  template <typename Engine>
  Real operator()(Engine& e) {
    return std::sqrt(-std::log1p(-u(e)));
  }
};
template <typename Real>
struct Laplace {
  std::exponential_distribution<Real> x;
  std::bernoulli_distribution sign;
  explicit Laplace(Real, Real = 1) : x(1) {}
  template <typename Engine>
  Real operator()(Engine& e) {
    const Real v = x(e);
    return sign(e) ? v : -v;
  }
};
template <typename Real>
struct Beta {
  std::gamma_distribution<Real> a, b;
  Beta(Real p, Real q) : a(p), b(q) {}
  template <typename Engine>
  Real operator()(Engine& e) {
    // Kept in a local because the same draw must appear in the numerator and the denominator; a
    // second call to a(e) would give a different gamma and the ratio would no longer be a beta.
    const Real x = a(e);
    return x / (x + b(e));
  }
};
template <typename Real>
struct Flat {
  std::uniform_real_distribution<Real> u;
  explicit Flat(Real lo, Real hi) : u(lo, hi) {}
  template <typename Engine>
  Real operator()(Engine& e) {
    return u(e);
  }
};
template <typename Real>
struct Weibull15 {
  std::weibull_distribution<Real> w;
  explicit Weibull15(Real shape) : w(shape, 1) {}
  template <typename Engine>
  Real operator()(Engine& e) {
    return w(e);
  }
};

// The callables capture the loop variables by value because they run long after the loops have
// ended. Parameter conventions differ between the libraries, so check the argument order of each
// before changing a constant.
void register_distributions() {
  // Gives the names ours_m0, ours_m1 and ours_m2, each with a /d and an /s row, against one std
  // row and two GSL rows.
  for (int32_t method : {0, 1, 2}) {
    add_ours("Gaussian",
             [method](JoxStream* s, int32_t n, double* r) { return _joxdRngGaussian(method, s, n, r, 0, 1); },
             [method](JoxStream* s, int32_t n, float* r) { return _joxsRngGaussian(method, s, n, r, 0, 1); },
             "ours_m" + std::to_string(method));
  }
  add_std<std::normal_distribution>("Gaussian", 0, 1);
  add_gsl("Gaussian", [](const gsl_rng* g) { return gsl_ran_gaussian(g, 1.0); });
  add_gsl("Gaussian", [](const gsl_rng* g) { return gsl_ran_gaussian_ziggurat(g, 1.0); }, "gsl_ziggurat");

  add_ours("Exponential", [](JoxStream* s, int32_t n, double* r) { return _joxdRngExponential(0, s, n, r, 0, 1); },
           [](JoxStream* s, int32_t n, float* r) { return _joxsRngExponential(0, s, n, r, 0, 1); });
  add_std<std::exponential_distribution>("Exponential", 1);
  // GSL's parameter is the mean and <random>'s is the rate; they agree only because both are 1.
  // Any other value has to be inverted for one of them.
  add_gsl("Exponential", [](const gsl_rng* g) { return gsl_ran_exponential(g, 1.0); });

  add_ours("Laplace", [](JoxStream* s, int32_t n, double* r) { return _joxdRngLaplace(0, s, n, r, 0, 1); },
           [](JoxStream* s, int32_t n, float* r) { return _joxsRngLaplace(0, s, n, r, 0, 1); });
  add_std<Laplace>("Laplace", 1);
  add_gsl("Laplace", [](const gsl_rng* g) { return gsl_ran_laplace(g, 1.0); });

  add_ours("Gumbel", [](JoxStream* s, int32_t n, double* r) { return _joxdRngGumbel(0, s, n, r, 0, 1); },
           [](JoxStream* s, int32_t n, float* r) { return _joxsRngGumbel(0, s, n, r, 0, 1); });
  add_std<GumbelMinimum>("Gumbel", 1);
  // gsl_ran_gumbel1 is the Gumbel of the maximum, the mirror image of GumbelMinimum. The signs of
  // the values differ, while the work per variate is still a logarithm of a logarithm.
  add_gsl("Gumbel", [](const gsl_rng* g) { return gsl_ran_gumbel1(g, 1.0, 1.0); });

  add_ours("Cauchy", [](JoxStream* s, int32_t n, double* r) { return _joxdRngCauchy(0, s, n, r, 0, 1); },
           [](JoxStream* s, int32_t n, float* r) { return _joxsRngCauchy(0, s, n, r, 0, 1); });
  add_std<std::cauchy_distribution>("Cauchy", 0, 1);
  add_gsl("Cauchy", [](const gsl_rng* g) { return gsl_ran_cauchy(g, 1.0); });

  add_ours("Rayleigh", [](JoxStream* s, int32_t n, double* r) { return _joxdRngRayleigh(0, s, n, r, 0, 1); },
           [](JoxStream* s, int32_t n, float* r) { return _joxsRngRayleigh(0, s, n, r, 0, 1); });
  add_std<Rayleigh>("Rayleigh", 1);
  // With sigma = 1 GSL returns sqrt(-2 ln u), which is sqrt(2) times what the Rayleigh functor
  // gives for the same uniform. Only the rates are comparable.
  add_gsl("Rayleigh", [](const gsl_rng* g) { return gsl_ran_rayleigh(g, 1.0); });

  add_ours("Weibull", [](JoxStream* s, int32_t n, double* r) { return _joxdRngWeibull(0, s, n, r, 1.5, 0, 1); },
           [](JoxStream* s, int32_t n, float* r) { return _joxsRngWeibull(0, s, n, r, 1.5f, 0, 1); });
  add_std<Weibull15>("Weibull", 1.5);
  // GSL takes the scale first and the shape second, so the 1.5 comes last here.
  add_gsl("Weibull", [](const gsl_rng* g) { return gsl_ran_weibull(g, 1.0, 1.5); });

  add_ours("Lognormal", [](JoxStream* s, int32_t n, double* r) { return _joxdRngLognormal(0, s, n, r, 0, 1, 0, 1); },
           [](JoxStream* s, int32_t n, float* r) { return _joxsRngLognormal(0, s, n, r, 0, 1, 0, 1); });
  add_std<std::lognormal_distribution>("Lognormal", 0, 1);
  add_gsl("Lognormal", [](const gsl_rng* g) { return gsl_ran_lognormal(g, 0.0, 1.0); });

  for (double alpha : {0.5, 0.8, 1.0, 1.5, 5.0}) {
    // std::to_string(0.5) is "0.500000", and its first three characters give Gamma0.5. This suits
    // values with one digit on each side of the point: 10.0 would become "10." and 0.55 would
    // share a name with 0.5.
    const std::string name = "Gamma" + std::to_string(alpha).substr(0, 3);
    add_ours(name, [alpha](JoxStream* s, int32_t n, double* r) { return _joxdRngGamma(0, s, n, r, alpha, 0, 1); },
             [alpha](JoxStream* s, int32_t n, float* r) { return _joxsRngGamma(0, s, n, r, float(alpha), 0, 1); });
    add_std<std::gamma_distribution>(name, alpha);
    add_gsl(name, [alpha](const gsl_rng* g) { return gsl_ran_gamma(g, alpha, 1.0); });
  }
  for (auto [label, p, q] : {std::tuple{"Beta0.5_0.5", 0.5, 0.5}, std::tuple{"Beta0.9_0.9", 0.9, 0.9},
                             std::tuple{"Beta0.5_3", 0.5, 3.0}, std::tuple{"Beta2_3", 2.0, 3.0}}) {
    // The init-captures p = p are needed because C++17 does not let a lambda capture a structured
    // binding by its plain name.
    add_ours(label, [p = p, q = q](JoxStream* s, int32_t n, double* r) { return _joxdRngBeta(0, s, n, r, p, q, 0, 1); },
             [p = p, q = q](JoxStream* s, int32_t n, float* r) { return _joxsRngBeta(0, s, n, r, float(p), float(q), 0, 1); });
    // Written out by hand, but with the same name pattern as add_std, so that the rows still line
    // up with the library's.
    add("dist/std/" + std::string(label) + "/d",
        [p = p, q = q](benchmark::State& st) { bench::run_rng_std<double>(st, Beta<double>(p, q)); });
    add("dist/std/" + std::string(label) + "/s",
        [p = p, q = q](benchmark::State& st) { bench::run_rng_std<float>(st, Beta<float>(float(p), float(q))); });
    add_gsl(label, [p = p, q = q](const gsl_rng* g) { return gsl_ran_beta(g, p, q); });
  }
  add_ours("Flat", [](JoxStream* s, int32_t n, double* r) { return _joxdRngUniform(0, s, n, r, 0, 1); },
           [](JoxStream* s, int32_t n, float* r) { return _joxsRngUniform(0, s, n, r, 0, 1); });
  add_std<Flat>("Flat", 0, 1);
  add_gsl("Flat", [](const gsl_rng* g) { return gsl_ran_flat(g, 0.0, 1.0); });
}

// ---- Routines -------------------------------------------------------------------------------
// Evaluations per second over a fixed set of arguments.
void run_scalar(benchmark::State& state, const std::vector<double>& args, double (*f)(double)) {
  std::vector<double> r(args.size());
  for (auto _ : state) {
    for (size_t i = 0; i < args.size(); ++i) r[i] = f(args[i]);
    benchmark::DoNotOptimize(r.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * args.size()));
}

// The fixed seed makes the set repeatable from run to run with the same standard library. Values
// are uniform over [lo, hi), so a wide range is dominated by its upper part.
std::vector<double> arguments(double lo, double hi, size_t n) {
  std::mt19937_64 engine(3);
  std::uniform_real_distribution<double> u(lo, hi);
  std::vector<double> a(n);
  for (double& v : a) v = u(engine);
  return a;
}

// Boost's default policy may promote double to long double for the evaluation, which is then part
// of the time measured.
double boost_lgamma(double x) { return boost::math::lgamma(x); }
// These wrappers fix 7 degrees of freedom, giving two-parameter functions the one-argument shape
// run_scalar needs. The library takes the degrees of freedom first and GSL takes them last.
// Boost's distribution object is built on each call.
double boost_chi2_quantile(double p) { return boost::math::quantile(boost::math::chi_squared_distribution<double>(7.0), p); }
double ours_chi2_quantile(double p) { return __joxdChi2ICDF(7.0, p); }
double ours_chi2_cdf(double x) { return __joxdChi2CDF(7.0, x); }
double gsl_chi2_quantile(double p) { return gsl_cdf_chisq_Pinv(p, 7.0); }
double gsl_chi2_cdf(double x) { return gsl_cdf_chisq_P(x, 7.0); }
double libm_lgamma(double x) { return std::lgamma(x); }
double libm_log(double x) { return std::log(x); }

// The contenders for a routine share one argument vector, and [=] copies it into each closure
// because the locals are gone by the time the benchmarks run. The number at the end of a name is
// plain text, so it must be changed together with the count passed to arguments.
void register_routines() {
  // Positive arguments avoid the poles at zero and the negative integers. Being uniform up to 200,
  // only about 41 of the 4096 fall below 2.
  const std::vector<double> lgamma_args = arguments(0.01, 200, 4096);
  benchmark::RegisterBenchmark("routine/ours/lgamma/4096", [=](benchmark::State& s) { run_scalar(s, lgamma_args, __joxdLGamma); });
  benchmark::RegisterBenchmark("routine/glibc/lgamma/4096", [=](benchmark::State& s) { run_scalar(s, lgamma_args, libm_lgamma); });
  benchmark::RegisterBenchmark("routine/boost/lgamma/4096", [=](benchmark::State& s) { run_scalar(s, lgamma_args, boost_lgamma); });
  // Stays off 0 and 1, where the quantile is at the ends of its range: 0 and infinity.
  const std::vector<double> p_args = arguments(0.001, 0.999, 256);
  benchmark::RegisterBenchmark("routine/ours/chi2quantile/256", [=](benchmark::State& s) { run_scalar(s, p_args, ours_chi2_quantile); });
  benchmark::RegisterBenchmark("routine/boost/chi2quantile/256", [=](benchmark::State& s) { run_scalar(s, p_args, boost_chi2_quantile); });
  // Covers both tails around the mean, which is 7 for 7 degrees of freedom with a standard
  // deviation of about 3.7.
  const std::vector<double> x_args = arguments(0.1, 30, 1024);
  benchmark::RegisterBenchmark("routine/ours/chi2cdf/1024", [=](benchmark::State& s) { run_scalar(s, x_args, ours_chi2_cdf); });
  benchmark::RegisterBenchmark("routine/gsl/chi2quantile/256", [=](benchmark::State& s) { run_scalar(s, p_args, gsl_chi2_quantile); });
  benchmark::RegisterBenchmark("routine/gsl/chi2cdf/1024", [=](benchmark::State& s) { run_scalar(s, x_args, gsl_chi2_cdf); });
  // Uniform, not logarithmic, spacing: about 90% of the arguments exceed 1e5, and a value below 1
  // is rare.
  const std::vector<double> log_args = arguments(1e-3, 1e6, 4096);
  benchmark::RegisterBenchmark("routine/ours/ln/4096", [=](benchmark::State& s) { run_scalar(s, log_args, __joxdLn); });
  benchmark::RegisterBenchmark("routine/libm/ln/4096", [=](benchmark::State& s) { run_scalar(s, log_args, libm_log); });
  for (int64_t n : {int64_t{1000}, int64_t{1000000}}) {
    // Each of the four closures below holds its own copy of data, which for n = 1000000 means 8 MB
    // apiece, about 32 MB in all, from registration on.
    const std::vector<double> data = arguments(-1, 1, static_cast<size_t>(n));
    const std::string size = std::to_string(n);
    benchmark::RegisterBenchmark(("routine/ours/sort/" + size).c_str(), [=](benchmark::State& s) {
      std::vector<double> a;
      for (auto _ : s) {
        s.PauseTiming();
        // The sort works in place, so the unsorted data has to be restored before each pass;
        // otherwise later iterations would time already sorted input. The copy sits in the paused
        // section, and after the first pass a already has the capacity, so it is not reallocated.
        a = data;
        s.ResumeTiming();
        __joxdQSort(n, a.data());
        benchmark::DoNotOptimize(a.data());
      }
      s.SetItemsProcessed(s.iterations() * n);
    });
    benchmark::RegisterBenchmark(("routine/std/sort/" + size).c_str(), [=](benchmark::State& s) {
      std::vector<double> a;
      for (auto _ : s) {
        s.PauseTiming();
        a = data;
        s.ResumeTiming();
        // Works on the same data as the library's sort, restored outside the timed section in the
        // same way.
        std::sort(a.begin(), a.end());
        benchmark::DoNotOptimize(a.data());
      }
      s.SetItemsProcessed(s.iterations() * n);
    });
    benchmark::RegisterBenchmark(("routine/ours/select/" + size).c_str(), [=](benchmark::State& s) {
      std::vector<double> a;
      for (auto _ : s) {
        s.PauseTiming();
        a = data;
        s.ResumeTiming();
        // The returned value goes to DoNotOptimize so that the selection counts as used. The input
        // is restored on each pass because a is handed over as a writable buffer.
        benchmark::DoNotOptimize(__joxdQSortSelect(n, a.data(), n / 2));
      }
      // Counts the n elements searched, not the single value found, so the rate is on the same
      // scale as the sort rows.
      s.SetItemsProcessed(s.iterations() * n);
    });
    benchmark::RegisterBenchmark(("routine/std/select/" + size).c_str(), [=](benchmark::State& s) {
      std::vector<double> a;
      for (auto _ : s) {
        s.PauseTiming();
        a = data;
        s.ResumeTiming();
        // Puts the element of zero-based rank n / 2 in its sorted place, rank 500 for n = 1000,
        // and partitions the rest around it. A second pass over that partitioned order would be a
        // different problem, hence the copy.
        std::nth_element(a.begin(), a.begin() + n / 2, a.end());
        benchmark::DoNotOptimize(a[n / 2]);
      }
      s.SetItemsProcessed(s.iterations() * n);
    });
  }
}

// Runs during static initialisation, before main. Google Benchmark keeps registration order by
// default, so the distribution rows come out ahead of the routine rows.
const bool registered = [] {
  register_distributions();
  register_routines();
  return true;
}();

}  // namespace
#endif  // QOR_HAVE_GSL
