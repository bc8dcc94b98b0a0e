// Means and covariance of n observations of p variables (n*p about 10^7),
// in observations per second, beside the peers that do the same arithmetic:
//   - OpenBLAS two-pass: means, a centred (weighted: times sqrt(w)) copy,
//     then dsyrk / ssyrk on the copy;
//   - GSL: gsl_stats_mean and _variance (p = 1; weighted: _wmean and
//     _wvariance), or the means and _covariance_m of every pair (p <= 64);
//     float forms for single precision;
//   - the SSE bound: p(p+1)/2 multiply-adds per observation with SSE
//     multiplications and additions on independent registers, no memory.
// Pool scaling runs our estimator on 1, 2, 4 and 8 threads.
// Moments: kurtosis, skewness and variation (every central moment with the
// means and raw moments they need) against the means and raw moments alone,
// the work of a derivation of the central moments from the raw moments, and
// against GSL's two-pass mean, variance, skewness and kurtosis (p = 1).
//
// Names: ss/<who>/<precision>/<layout>/<weights>/<p> with who one of
// ours_onepass, ours_rawsums, openblas (two-pass), gsl (two-pass) and bound
// (layout and weights "any": the bound of every layout);
// ss_threads/ours_T<threads>/<precision>/<method>/<p> for the pool scaling;
// ss_moments/<who>/<precision>/<layout>/<weights>/<p> with who one of
// ours_central, ours_raw and gsl (two-pass).
// bench/ratios.py turns one run's JSON output into ratios.
#include <benchmark/benchmark.h>
#include <emmintrin.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "bench/harness.h"
#include "qor_ss.h"
#include "siblings/common/fortran_routines.h"
#include "tests/support/threading_tables.h"
#include "tests/support/twin_entries.h"

#if defined(QOR_HAVE_GSL)
#include <gsl/gsl_statistics_double.h>
#include <gsl/gsl_statistics_float.h>
#endif

namespace {

// Measures the basic estimators, means with covariance and moments, against BLAS, GSL and an
// arithmetic bound on the same random data. data() creates the observations and weights for a
// given p once per precision, and the benchmark bodies read them in whichever layout they are told
// to. For the project's own estimator a task is created and bound to its output arrays before the
// state loop and deleted after it, so only the computation is timed. register_precision crosses
// layout, weighting, method and dimension into named benchmarks, and a start-up initialiser calls
// it for double and float.
constexpr int64_t kDimensions[] = {1, 8, 64, 100, 512};
// Keeps n * p near 10^7, so data size is about equal for the dimensions: p = 1 gives 10^7
// observations, p = 64 gives 156250, and p = 512 gives 19531 after integer division.
int64_t observations_for(int64_t p) { return 10000000 / p; }

// Independent random observations: the same array serves both layouts.
template <typename Real>
struct Data {
  // x holds p * n values and w one weight per observation. The weights are generated in any case
  // and ignored by unweighted runs.
  int64_t p, n;
  std::vector<Real> x, w;
};

// Returns the data for p, generating it on first use. The reference points into a vector that
// grows with each new p, so it holds only until the next call with an unseen dimension. A
// benchmark calls this once, at its start, and does not keep the reference beyond its own run.
template <typename Real>
const Data<Real>& data(int64_t p) {
  static std::vector<Data<Real>> cache;
  for (const Data<Real>& d : cache)
    if (d.p == p) return d;
  Data<Real> d{p, observations_for(p), {}, {}};
  // Seeding with p makes the data repeatable, and the same for both precisions up to rounding.
  std::mt19937_64 g(static_cast<uint64_t>(p));
  // The observations have mean 1, not 0, so centring changes the numbers. The weights lie between
  // 0.5 and 2: being positive, they have a real square root and a nonzero sum, both of which
  // openblas() needs.
  std::uniform_real_distribution<double> u(-1, 3), v(0.5, 2);
  d.x.resize(static_cast<size_t>(p * d.n));
  for (Real& e : d.x) e = static_cast<Real>(u(g));
  d.w.resize(static_cast<size_t>(d.n));
  for (Real& e : d.w) e = static_cast<Real>(v(g));
  // The element is moved to avoid copying up to 10^7 values, so d must not be used after this
  // line.
  cache.push_back(std::move(d));
  return cache.back();
}

// The test helpers return the tables under another type, hence the cast. This one takes the number
// of threads and serves the scaling runs; one_thread() serves the comparisons with single-threaded
// peers.
const ThreadingServiceTable* pool(int threads) {
  return reinterpret_cast<const ThreadingServiceTable*>(qor_test::pool_threading_table(threads));
}
const ThreadingServiceTable* one_thread() {
  return reinterpret_cast<const ThreadingServiceTable*>(qor_test::inline_threading_table());
}

// ---- Ours --------------------------------------------------------------------------------------
template <typename Real>
void ours(benchmark::State& state, bool observation_major, int64_t method, bool weighted,
          const ThreadingServiceTable* threading) {
  const int64_t p = state.range(0);
  const Data<Real>& d = data<Real>(p);
  const int64_t storage = observation_major ? JOX_SS_OBS_OBSERVATION_MAJOR : JOX_SS_OBS_VARIABLE_MAJOR;
  const int64_t full = JOX_SS_MATRIX_FULL;
  // The task is given the addresses of these arrays, so they must keep their size and outlive it.
  std::vector<Real> mean(static_cast<size_t>(p)), cov(static_cast<size_t>(p * p));
  JoxSSTask* task = nullptr;
  // A null weight pointer is how an unweighted run is requested.
  const Real* w = weighted ? d.w.data() : nullptr;
  // The entry points differ in name by precision, so the choice is made at compile time and the
  // branch for the other type is discarded.
  if constexpr (sizeof(Real) == 8) {
    __joxdSSNewTask(&task, &p, &d.n, &storage, d.x.data(), w, nullptr, 1);
    __joxdSSEditCovCor(task, mean.data(), cov.data(), &full, nullptr, nullptr);
  } else {
    __joxsSSNewTask(&task, &p, &d.n, &storage, d.x.data(), w, nullptr, 1);
    __joxsSSEditCovCor(task, mean.data(), cov.data(), &full, nullptr, nullptr);
  }
  for (auto _ : state) {
    const int32_t status = qor_twins::ss::Basic<Real>(task, JOX_SS_MEAN | JOX_SS_COVARIANCE, method, threading);
    if (status != 0) state.SkipWithError("estimator failed");
    benchmark::DoNotOptimize(cov.data());
  }
  // Runs after the loop even if an iteration reported an error, since SkipWithError does not leave
  // the function.
  __joxSSDeleteTask(&task);
  state.SetItemsProcessed(state.iterations() * d.n);
}

// Moment estimates: the mean, raw and central moment arrays, kurtosis,
// skewness and variation, one-pass method.
template <typename Real>
void moments(benchmark::State& state, bool observation_major, bool weighted, int64_t estimates) {
  // The caller's estimates mask decides what is computed; the arrays for raw moments, central
  // moments and derived estimates are bound in either case. That way ours_central and ours_raw
  // differ in the requested work and not in the setup.
  const int64_t p = state.range(0);
  const Data<Real>& d = data<Real>(p);
  const int64_t storage = observation_major ? JOX_SS_OBS_OBSERVATION_MAJOR : JOX_SS_OBS_VARIABLE_MAJOR;
  // Ten arrays of p values: 0 to 6 go to the moments call, 7 to 9 take kurtosis, skewness and
  // variation. The outer vector must not grow once the task has their addresses.
  std::vector<std::vector<Real>> a(10, std::vector<Real>(static_cast<size_t>(p)));
  JoxSSTask* task = nullptr;
  const Real* w = weighted ? d.w.data() : nullptr;
  if constexpr (sizeof(Real) == 8) {
    __joxdSSNewTask(&task, &p, &d.n, &storage, d.x.data(), w, nullptr, 1);
    __joxdSSEditMoments(task, a[0].data(), a[1].data(), a[2].data(), a[3].data(), a[4].data(), a[5].data(), a[6].data());
    __joxdSSEditTask(task, JOX_SS_ED_KURTOSIS, a[7].data());
    __joxdSSEditTask(task, JOX_SS_ED_SKEWNESS, a[8].data());
    __joxdSSEditTask(task, JOX_SS_ED_VARIATION, a[9].data());
  } else {
    __joxsSSNewTask(&task, &p, &d.n, &storage, d.x.data(), w, nullptr, 1);
    __joxsSSEditMoments(task, a[0].data(), a[1].data(), a[2].data(), a[3].data(), a[4].data(), a[5].data(), a[6].data());
    __joxsSSEditTask(task, JOX_SS_ED_KURTOSIS, a[7].data());
    __joxsSSEditTask(task, JOX_SS_ED_SKEWNESS, a[8].data());
    __joxsSSEditTask(task, JOX_SS_ED_VARIATION, a[9].data());
  }
  for (auto _ : state) {
    const int32_t status = qor_twins::ss::Basic<Real>(task, estimates, JOX_SS_METHOD_ONE_PASS, one_thread());
    if (status != 0) state.SkipWithError("estimator failed");
    benchmark::DoNotOptimize(a[7].data());
  }
  __joxSSDeleteTask(&task);
  state.SetItemsProcessed(state.iterations() * d.n);
}

#if defined(QOR_HAVE_GSL)
// Works through the moments in order of dependence: the mean feeds the variance, its root is the
// standard deviation, and skewness and kurtosis need both. Passing m and sd on spares GSL from
// computing them again.
template <typename Real>
void gsl_moments(benchmark::State& state, bool weighted) {
  const Data<Real>& d = data<Real>(1);
  const size_t n = static_cast<size_t>(d.n);
  const Real* x = d.x.data();
  const Real* w = d.w.data();
  for (auto _ : state) {
    double m, v, sk, ku;
    if constexpr (sizeof(Real) == 8) {
      m = weighted ? gsl_stats_wmean(w, 1, x, 1, n) : gsl_stats_mean(x, 1, n);
      v = weighted ? gsl_stats_wvariance_m(w, 1, x, 1, n, m) : gsl_stats_variance_m(x, 1, n, m);
      const double sd = std::sqrt(v);
      sk = weighted ? gsl_stats_wskew_m_sd(w, 1, x, 1, n, m, sd) : gsl_stats_skew_m_sd(x, 1, n, m, sd);
      ku = weighted ? gsl_stats_wkurtosis_m_sd(w, 1, x, 1, n, m, sd) : gsl_stats_kurtosis_m_sd(x, 1, n, m, sd);
    } else {
      m = weighted ? gsl_stats_float_wmean(w, 1, x, 1, n) : gsl_stats_float_mean(x, 1, n);
      v = weighted ? gsl_stats_float_wvariance_m(w, 1, x, 1, n, m) : gsl_stats_float_variance_m(x, 1, n, m);
      const double sd = std::sqrt(v);
      sk = weighted ? gsl_stats_float_wskew_m_sd(w, 1, x, 1, n, m, sd) : gsl_stats_float_skew_m_sd(x, 1, n, m, sd);
      ku = weighted ? gsl_stats_float_wkurtosis_m_sd(w, 1, x, 1, n, m, sd) : gsl_stats_float_kurtosis_m_sd(x, 1, n, m, sd);
    }
    // Sinking the last two results is enough, as they depend on the mean and the variance.
    benchmark::DoNotOptimize(sk);
    benchmark::DoNotOptimize(ku);
  }
  state.SetItemsProcessed(state.iterations() * d.n);
}
#endif

// ---- OpenBLAS two-pass ------------------------------------------------------------------------------
template <typename Real>
void syrk(const char* trans, int64_t p, int64_t n, const Real* a, int64_t lda, Real* c) {
  // Computes one triangle of the p by p product with a zero beta, so the old contents of c are
  // overwritten. With "n" the matrix is p by n and the product is A times its transpose; with "t"
  // it is n by p and the transpose comes first. The other triangle is left untouched.
  const Real one = 1, zero = 0;
  if constexpr (sizeof(Real) == 8) dsyrk_("u", trans, &p, &n, &one, a, &lda, &zero, c, &p, 1, 1);
  else ssyrk_("u", trans, &p, &n, &one, a, &lda, &zero, c, &p, 1, 1);
}

// Makes the covariance from a rank-k update of a centred copy. Each centred observation is
// multiplied by the root of its weight, so that the product of two such values carries the weight
// exactly once.
template <typename Real>
void openblas(benchmark::State& state, bool observation_major, bool weighted) {
  const int64_t p = state.range(0);
  const Data<Real>& d = data<Real>(p);
  const int64_t n = d.n;
  // The copy is as large as the data and is allocated outside the loop, so only filling it is
  // timed.
  std::vector<Real> mean(static_cast<size_t>(p)), centred(d.x.size()), cov(static_cast<size_t>(p * p));
  std::vector<Real> root(static_cast<size_t>(n));
  for (auto _ : state) {
    // W is the sum of the weights and W2 the sum of their squares; the final scale needs both.
    Real W = 0, W2 = 0;
    for (int64_t i = 0; i < n; ++i) {
      const Real wi = weighted ? d.w[i] : Real(1);
      W += wi;
      W2 += wi * wi;
      root[i] = weighted ? std::sqrt(wi) : Real(1);
    }
    // Means, then the centred copy, each in the data's own order.
    std::fill(mean.begin(), mean.end(), Real(0));
    // An observation is contiguous here, so the means of the p variables build up side by side and
    // the loops walk memory in order.
    if (observation_major) {
      for (int64_t i = 0; i < n; ++i) {
        const Real wi = weighted ? d.w[i] : Real(1);
        for (int64_t j = 0; j < p; ++j) mean[j] += wi * d.x[i * p + j];
      }
      for (Real& m : mean) m /= W;
      for (int64_t i = 0; i < n; ++i)
        for (int64_t j = 0; j < p; ++j) centred[i * p + j] = (d.x[i * p + j] - mean[j]) * root[i];
      // In Fortran order the p values of an observation form a column, so the copy is a p by n
      // matrix with leading dimension p.
      syrk<Real>("n", p, n, centred.data(), p, cov.data());
    } else {
      // Here a variable is contiguous, so each mean is finished in one sweep before the next
      // begins.
      for (int64_t j = 0; j < p; ++j) {
        Real s = 0;
        for (int64_t i = 0; i < n; ++i) s += (weighted ? d.w[i] : Real(1)) * d.x[j * n + i];
        mean[j] = s / W;
      }
      for (int64_t j = 0; j < p; ++j)
        for (int64_t i = 0; i < n; ++i) centred[j * n + i] = (d.x[j * n + i] - mean[j]) * root[i];
      // Now a variable forms a column of n values, so the leading dimension is n and the
      // transposed form gives the same p by p result.
      syrk<Real>("t", p, n, centred.data(), n, cov.data());
    }
    // Unweighted, W and W2 both equal n and the factor becomes 1 / (n - 1). With weights 1 and 2,
    // W = 3 and W2 = 5, so it is 1 / (3 - 5/3) = 0.75.
    const Real f = Real(1) / (W - W2 / W);
    for (Real& c : cov) c *= f;
    benchmark::DoNotOptimize(cov.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}

// ---- GSL ------------------------------------------------------------------------------------------
#if defined(QOR_HAVE_GSL)
template <typename Real>
void gsl(benchmark::State& state, bool observation_major, bool weighted) {
  // Computes the p means first and then a variance or covariance for each pair, giving those means
  // to the _m functions so that no pair computes them anew.
  const int64_t p = state.range(0);
  const Data<Real>& d = data<Real>(p);
  const size_t n = static_cast<size_t>(d.n);
  const size_t stride = observation_major ? static_cast<size_t>(p) : 1;
  // Start and stride together select a variable in either layout. For p = 8, variable 3 starts at
  // x + 3 with stride 8 when observations are contiguous, and at x + 3 * n with stride 1
  // otherwise.
  auto column = [&](int64_t j) { return d.x.data() + (observation_major ? j : j * d.n); };
  std::vector<double> mean(static_cast<size_t>(p)), cov(static_cast<size_t>(p * p));
  for (auto _ : state) {
    for (int64_t j = 0; j < p; ++j) {
      if constexpr (sizeof(Real) == 8) {
        mean[j] = weighted ? gsl_stats_wmean(d.w.data(), 1, column(j), stride, n)
                           : gsl_stats_mean(column(j), stride, n);
      } else {
        mean[j] = weighted ? gsl_stats_float_wmean(d.w.data(), 1, column(j), stride, n)
                           : gsl_stats_float_mean(column(j), stride, n);
      }
    }
    // Only pairs with k >= j are computed, 36 of 64 for p = 8, and each result is written to both
    // triangles.
    for (int64_t j = 0; j < p; ++j)
      for (int64_t k = j; k < p; ++k) {
        double c;
        if constexpr (sizeof(Real) == 8) {
          // The diagonal uses the weighted variance when asked. The covariance call for j != k
          // takes no weights; weighted runs are registered with p = 1 only, so they never reach
          // it.
          c = j == k ? (weighted ? gsl_stats_wvariance_m(d.w.data(), 1, column(j), stride, n, mean[j])
                                 : gsl_stats_variance_m(column(j), stride, n, mean[j]))
                     : gsl_stats_covariance_m(column(j), stride, column(k), stride, n, mean[j], mean[k]);
        } else {
          c = j == k ? (weighted ? gsl_stats_float_wvariance_m(d.w.data(), 1, column(j), stride, n, mean[j])
                                 : gsl_stats_float_variance_m(column(j), stride, n, mean[j]))
                     : gsl_stats_float_covariance_m(column(j), stride, column(k), stride, n, mean[j], mean[k]);
        }
        cov[j * p + k] = cov[k * p + j] = c;
      }
    benchmark::DoNotOptimize(cov.data());
  }
  state.SetItemsProcessed(state.iterations() * d.n);
}
#endif

// ---- SSE bound ------------------------------------------------------------------------------------
// p(p+1)/2 multiply-adds per observation on 12 independent registers: the
// multiplication and the addition of every step are separate instructions,
// as in the kernels.
template <typename Real>
void bound(benchmark::State& state) {
  const int64_t p = state.range(0), n = observations_for(p);
  // A register holds 2 doubles or 4 floats, so one step over 12 registers does 24 or 48
  // multiply-adds. Twelve accumulators and the two constants fit in the 16 SSE registers of
  // x86-64, so the inner loop can avoid memory.
  constexpr int64_t lanes = 16 / sizeof(Real), registers = 12;
  // Rounds up so that the work is never below the count it stands for: for p = 1 in double, 10^7
  // multiply-adds become 416667 steps of 24.
  const int64_t steps = (n * p * (p + 1) / 2 + lanes * registers - 1) / (lanes * registers);
  for (auto _ : state) {
    if constexpr (sizeof(Real) == 8) {
      __m128d acc[registers];
      // The recurrence drifts towards e / (1 - c), about 0.001, so the values neither overflow nor
      // sink into denormals, which would distort the timing.
      const __m128d c = _mm_set1_pd(0.999999), e = _mm_set1_pd(1e-9);
      for (int k = 0; k < registers; ++k) acc[k] = _mm_set1_pd(k);
      for (int64_t s = 0; s < steps; ++s)
        for (int k = 0; k < registers; ++k) acc[k] = _mm_add_pd(_mm_mul_pd(acc[k], c), e);
      // Each accumulator is sunk; one left out could have its whole chain of operations removed.
      for (int k = 0; k < registers; ++k) benchmark::DoNotOptimize(acc[k]);
    } else {
      __m128 acc[registers];
      const __m128 c = _mm_set1_ps(0.999999f), e = _mm_set1_ps(1e-9f);
      for (int k = 0; k < registers; ++k) acc[k] = _mm_set1_ps(static_cast<float>(k));
      for (int64_t s = 0; s < steps; ++s)
        for (int k = 0; k < registers; ++k) acc[k] = _mm_add_ps(_mm_mul_ps(acc[k], c), e);
      for (int k = 0; k < registers; ++k) benchmark::DoNotOptimize(acc[k]);
    }
  }
  state.SetItemsProcessed(state.iterations() * n);
}

// ---- Registration ------------------------------------------------------------------------------------
template <typename Real>
void register_precision(const char* precision) {
  // The lambdas capture by value because they run after these loops have ended.
  for (bool om : {false, true}) {
    const char* layout = om ? "obs" : "var";
    for (bool weighted : {false, true}) {
      const char* wt = weighted ? "weighted" : "unweighted";
      // Method 2 is named one-pass and method 1 raw sums; the number is handed unchanged to the
      // estimator.
      for (int64_t method : {2, 1}) {
        const char* who = method == 2 ? "ours_onepass" : "ours_rawsums";
        // Wall time is used so that these runs are reported on the same clock as the pool runs,
        // where the work of other threads would be absent from the main thread's CPU time.
        bench::add(bench::name("ss", who, {precision, layout, wt}),
                   [=](benchmark::State& s) { ours<Real>(s, om, method, weighted, one_thread()); },
                   {kDimensions[0], kDimensions[1], kDimensions[2], kDimensions[3], kDimensions[4]})
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
      }
      bench::add(bench::name("ss", "openblas", {precision, layout, wt}),
                 [=](benchmark::State& s) { openblas<Real>(s, om, weighted); },
                 {kDimensions[0], kDimensions[1], kDimensions[2], kDimensions[3], kDimensions[4]})
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
#if defined(QOR_HAVE_GSL)
      auto* g = bench::add(bench::name("ss", "gsl", {precision, layout, wt}),
                           [=](benchmark::State& s) { gsl<Real>(s, om, weighted); }, {1});
      // The pairwise GSL calls cost on the order of p * p passes over n values, so larger
      // dimensions are left out, and weighted runs stay at p = 1.
      if (!weighted) g->Arg(8)->Arg(64);
      g->Unit(benchmark::kMillisecond)->UseRealTime();
#endif
    }
  }
  for (bool om : {false, true}) {
    for (bool weighted : {false, true}) {
      const std::string layout = om ? "obs" : "var", weights = weighted ? "weighted" : "unweighted";
      const int64_t raw = JOX_SS_MEAN | JOX_SS_RAW2 | JOX_SS_RAW3 | JOX_SS_RAW4;
      // The mask names only the three final estimates; the raw mask above it asks for the mean and
      // three raw moments, so the pair shows what the step to central moments costs.
      const int64_t derived = JOX_SS_KURTOSIS | JOX_SS_SKEWNESS | JOX_SS_VARIATION;
      for (const auto& [who, estimates] :
           {std::pair<const char*, int64_t>{"ours_central", derived}, {"ours_raw", raw}}) {
        bench::add(bench::name("ss_moments", who, {precision, layout, weights}),
                   [=](benchmark::State& s) { moments<Real>(s, om, weighted, estimates); }, {1, 8, 64})
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
      }
#if defined(QOR_HAVE_GSL)
      // With a single variable both layouts are the same array, so one registration suffices.
      if (!om)
        bench::add(bench::name("ss_moments", "gsl", {precision, layout, weights}),
                   [=](benchmark::State& s) { gsl_moments<Real>(s, weighted); }, {1})
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
#endif
    }
  }
  // Depends on p and precision alone, hence "any" for layout and weighting.
  bench::add(bench::name("ss", "bound", {precision, "any", "any"}), [](benchmark::State& s) { bound<Real>(s); },
             {kDimensions[0], kDimensions[1], kDimensions[2], kDimensions[3], kDimensions[4]})
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  for (int64_t method : {2, 1}) {
    for (int64_t p : {8, 64}) {
      // One thread goes through pool() as well, so the base of the scaling includes the same
      // threading table mechanism as the larger counts.
      for (int threads : {1, 2, 4, 8}) {
        const std::string who = "ours_T" + std::to_string(threads);
        // The pool table is requested inside the lambda, so it is fetched when the benchmark runs
        // and not during start-up registration.
        bench::add(bench::name("ss_threads", who, {precision, method == 2 ? "onepass" : "rawsums"}),
                   [=](benchmark::State& s) { ours<Real>(s, true, method, false, pool(threads)); }, {p})
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
      }
    }
  }
}

// A short run for the build check.
void ss_smoke(benchmark::State& state) {
  const int64_t p = 3, n = 3000, storage = JOX_SS_OBS_OBSERVATION_MAJOR, full = 0;
  // Constant input is enough here, as the results are not compared with anything.
  std::vector<double> x(static_cast<size_t>(p * n), 1.5), mean(3), cov(9);
  JoxSSTask* task = nullptr;
  __joxdSSNewTask(&task, &p, &n, &storage, x.data(), nullptr, nullptr, 1);
  __joxdSSEditCovCor(task, mean.data(), cov.data(), &full, nullptr, nullptr);
  for (auto _ : state) benchmark::DoNotOptimize(_joxdSSBasic(task, JOX_SS_COVARIANCE, 2, nullptr));
  __joxSSDeleteTask(&task);
}
BENCHMARK(ss_smoke)->Name("ss/ours_onepass/smoke");

// Initialising this constant registers the benchmarks before main runs; its value is not read.
const bool registered = [] {
  register_precision<double>("d");
  register_precision<float>("s");
  return true;
}();

}  // namespace
