// Order-based and robust estimators beside peers doing the same work, in
// observations per second (one thread):
//   - quantiles (median at even and odd n, nine deciles, 99 percentiles)
//     against std::nth_element on a copy (two selections per order) and GSL (gsl_sort on a copy, then
//     gsl_stats_quantile_from_sorted_data per order);
//   - order statistics against std::sort and gsl_sort of a copy;
//   - Mahalanobis distances (blocked form, p = 50) against OpenBLAS dsymm of
//     the differences plus one dot product per column;
//   - streaming quantiles (eps = 0.01) against sorting everything seen once;
//   - outlier detection and robust covariance for n = 10^5, p = 5 and 50
//     (no peer; the shares of time in quantiles, distances and moments are
//     measured separately by the quantile, distance and basic-moment
//     benchmarks).
// Names: ss_adv/<who>/<what>/<precision>[/<p>]; bench/ratios.py turns one
// run's JSON output into ratios.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/harness.h"
#include "qor_ss.h"
#include "siblings/common/fortran_routines.h"
#include "stats/ss/ss_task.h"
#include "tests/support/twin_entries.h"

#if defined(QOR_HAVE_GSL)
#include <gsl/gsl_sort.h>
#include <gsl/gsl_sort_float.h>
#include <gsl/gsl_statistics_double.h>
#include <gsl/gsl_statistics_float.h>
#endif

namespace {

// Times the estimators called through qor_twins::ss beside standard library, GSL and BLAS routines
// fed with the same numbers. A benchmark takes its input from the cache in values(), binds input,
// parameters and output arrays to a Record through pointers, and then calls the estimator in the
// state loop; a nonzero status marks the run as failed. The streaming benchmark is the exception
// that builds its Record inside the loop, because its calls depend on the ones before. A start-up
// initialiser registers the benchmarks for double and float, so the bodies run long after
// registration has returned.
constexpr int64_t kVariables = 4, kCount = 250000;  // 10^6 observations

// Generates normal values once per size and precision, so that generation stays out of the timed
// loops. The cache is searched by count alone: the seed takes effect only on the first request for
// a size, and later requests share that array. The reference points into a growing vector, so a
// call with a new size may invalidate it. The benchmarks therefore call this once, before timing,
// and keep no reference afterwards.
template <typename Real>
const std::vector<Real>& values(int64_t count, uint32_t seed) {
  static std::vector<std::pair<int64_t, std::vector<Real>>> cache;
  for (const auto& [c, v] : cache)
    if (c == count) return v;
  std::mt19937_64 g(seed);
  std::normal_distribution<double> z(0, 1);
  std::vector<Real> v(count);
  // Drawing in double and then rounding gives both precisions the same sequence for the same seed
  // and size.
  for (Real& e : v) e = static_cast<Real>(z(g));
  cache.emplace_back(count, std::move(v));
  return cache.back().second;
}

// A task record filled field by field (64-bit integers).
struct Record {
  // The task holds addresses of words in ints, so a Record must stay where it was bound: a copy
  // would still point into the original.
  JoxSSTask task;
  int64_t ints[8];
  // Zeroing the whole record leaves the pointers null, so a benchmark has to set only the fields
  // its estimator uses. The width must be set after the memset, which would otherwise erase it.
  Record() { std::memset(this, 0, sizeof *this); task.intWidth = 1; }
};

// The task's observations: p variables, n observations stored as `storage`
// says, at x (words 0 to 2 of the record hold p, n and storage).
void set_observations(Record& r, int64_t p, int64_t n, int64_t storage, const void* x) {
  r.ints[0] = p, r.ints[1] = n, r.ints[2] = storage;
  r.task.dimension = &r.ints[0];
  r.task.obsCount = &r.ints[1];
  r.task.obsStorage = &r.ints[2];
  r.task.observations = x;
}

const std::vector<double> kMedian = {0.5};
const std::vector<double> kDeciles = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9};
const std::vector<double> kPercentiles = [] {
  std::vector<double> v;
  // Dividing k afresh for each order avoids the rounding error that repeated addition of 0.01
  // would build up.
  for (int k = 1; k < 100; ++k) v.push_back(k / 100.0);
  return v;
}();

// Runs either the quantiles or the full order statistics on kVariables variables of count
// observations each. The bindings are made once before timing; the loop holds nothing but the
// estimator call, its status check and the two sinks.
template <typename Real>
void ours_quantiles(benchmark::State& state, const std::vector<double>& orders64, bool orderStats,
                    int64_t count) {
  const std::vector<Real>& x = values<Real>(kVariables * count, 1);
  std::vector<Real> orders(orders64.begin(), orders64.end());
  // One row of orders.size() quantiles per variable. The order statistics array matches the input
  // in size, or stays empty when they are not wanted, and the task then gets a null pointer
  // instead.
  std::vector<Real> q(kVariables * orders.size()), os(orderStats ? x.size() : 0);
  Record r;
  set_observations(r, kVariables, count, 0x10000, x.data());
  // Words 0 to 2 belong to set_observations, so further integer parameters start at word 3.
  r.ints[3] = static_cast<int64_t>(orders.size());
  r.ints[4] = 0x10000;
  r.task.quantOrderCount = &r.ints[3];
  r.task.quantOrders = orders.data();
  r.task.estQuantiles = q.data();
  r.task.estOrderStats = orderStats ? os.data() : nullptr;
  r.task.orderStatsStorage = &r.ints[4];
  const int64_t estimates = orderStats ? JOX_SS_ORDER_STATS : JOX_SS_QUANTILES;
  for (auto _ : state) {
    const int32_t s = qor_twins::ss::Quantiles<Real>(&r.task, estimates, 1, nullptr);
    if (s != 0) state.SkipWithError("estimator failed");
    benchmark::DoNotOptimize(q.data());
    benchmark::DoNotOptimize(os.data());
  }
  state.SetItemsProcessed(state.iterations() * kVariables * count);
}

// The same quantile rule on std::nth_element: two selections per order.
template <typename Real>
void std_quantiles(benchmark::State& state, const std::vector<double>& orders, bool orderStats,
                   int64_t count) {
  // The same size as in ours_quantiles, hence the same cached array: variable j occupies the count
  // values from j * count on.
  const std::vector<Real>& x = values<Real>(kVariables * count, 1);
  std::vector<Real> copy(count), q(kVariables * orders.size());
  for (auto _ : state) {
    for (int64_t j = 0; j < kVariables; ++j) {
      // Selection and sorting reorder their input, so they work on a copy and leave the shared
      // array intact for the next iteration. The time of the copy is part of the measurement.
      std::copy(x.begin() + j * count, x.begin() + (j + 1) * count, copy.begin());
      // For order statistics the sorted copy is itself the result, so no quantile is computed and
      // q keeps its zeros.
      if (orderStats) {
        std::sort(copy.begin(), copy.end());
        benchmark::DoNotOptimize(copy.data());
        continue;
      }
      for (size_t t = 0; t < orders.size(); ++t) {
        // The quantile lies at position h between two order statistics. The median of 250000
        // values has h = 124999.5, so it averages elements 124999 and 125000; with 250001 values h
        // = 125000 exactly and the fraction is 0.
        const double h = orders[t] * (count - 1);
        // The clamp keeps k inside the array when h reaches the last element, as it would for
        // order 1.
        const int64_t i = static_cast<int64_t>(h), k = std::min<int64_t>(i + 1, count - 1);
        std::nth_element(copy.begin(), copy.begin() + i, copy.end());
        // Saved before the second selection, which searches the whole range again and may move the
        // element at i.
        const Real a = copy[i];
        std::nth_element(copy.begin(), copy.begin() + k, copy.end());
        const Real f = static_cast<Real>(h - i);
        q[j * orders.size() + t] = (1 - f) * a + f * copy[k];
      }
    }
    benchmark::DoNotOptimize(q.data());
  }
  state.SetItemsProcessed(state.iterations() * kVariables * count);
}

#if defined(QOR_HAVE_GSL)
// Sorts each variable once and reads its orders from the sorted copy, so the cost hardly grows
// from one order to 99, unlike the selections in std_quantiles. GSL returns double for float input
// too, hence the double result array.
template <typename Real>
void gsl_quantiles(benchmark::State& state, const std::vector<double>& orders, bool orderStats,
                   int64_t count) {
  const std::vector<Real>& x = values<Real>(kVariables * count, 1);
  std::vector<Real> copy(count);
  std::vector<double> q(kVariables * orders.size());
  for (auto _ : state) {
    for (int64_t j = 0; j < kVariables; ++j) {
      std::copy(x.begin() + j * count, x.begin() + (j + 1) * count, copy.begin());
      if constexpr (sizeof(Real) == 8) gsl_sort(copy.data(), 1, count);
      else gsl_sort_float(copy.data(), 1, count);
      // The sort alone is the work compared for order statistics; the sink on copy below keeps it
      // from being optimised away.
      if (orderStats) continue;
      for (size_t t = 0; t < orders.size(); ++t) {
        if constexpr (sizeof(Real) == 8)
          q[j * orders.size() + t] = gsl_stats_quantile_from_sorted_data(copy.data(), 1, count, orders[t]);
        else
          q[j * orders.size() + t] = gsl_stats_float_quantile_from_sorted_data(copy.data(), 1, count, orders[t]);
      }
    }
    benchmark::DoNotOptimize(q.data());
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetItemsProcessed(state.iterations() * kVariables * count);
}
#endif

// ---- Mahalanobis distances ----------------------------------------------------------
constexpr int64_t kDistP = 50, kDistN = 20000;

template <typename Real>
std::vector<Real> spd(int64_t p) {
  // Builds a symmetric matrix with 2 on the diagonal and values that fall off with distance: 0.25
  // beside the diagonal, 1/6 two places away. Symmetry makes row and column order equivalent, so
  // the estimator and the Fortran routine can read the same array.
  std::vector<Real> s(p * p, Real(0));
  for (int64_t a = 0; a < p; ++a)
    for (int64_t b = 0; b < p; ++b) s[a * p + b] = a == b ? Real(2) : Real(0.5) / Real(1 + std::abs(a - b));
  return s;
}

// Computes the distances block by block, 20 calls of 1000 observations per iteration. The matrix
// from spd is handed over directly as the inverse covariance, so no inversion is timed. kDistN has
// to be a multiple of block, since the end of a block is not clamped.
template <typename Real>
void ours_distances(benchmark::State& state) {
  const std::vector<Real>& x = values<Real>(kDistP * kDistN, 2);
  const std::vector<Real> s = spd<Real>(kDistP), mean(kDistP, Real(0.1));
  const int64_t block = 1000;
  // The workspace has room for two p by block arrays, 100000 values here, and its size is passed
  // along in word 5.
  std::vector<Real> out(kDistN), work(2 * kDistP * block);
  Record r;
  set_observations(r, kDistP, kDistN, 0x20000, x.data());
  r.ints[5] = static_cast<int64_t>(work.size());
  // The range is bound by address, so the loop moves to the next block by rewriting words 3 and 4.
  r.task.mahFirst = &r.ints[3];
  r.task.mahEnd = &r.ints[4];
  r.task.mahMean = mean.data();
  r.task.mahInvCov = s.data();
  r.task.mahWork = work.data();
  r.task.mahWorkSize = &r.ints[5];
  for (auto _ : state) {
    for (int64_t first = 0; first < kDistN; first += block) {
      r.ints[3] = first;
      r.ints[4] = first + block;
      // The observation pointer stays at the start of the data while the output pointer advances
      // with first, so each block's distances land at their place in out.
      r.task.mahDistances = out.data() + first;
      const int32_t st = qor_twins::ss::MahDistance<Real>(&r.task, 0, 0, nullptr);
      if (st != 0) state.SkipWithError("estimator failed");
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kDistN);
}

// Gets the distances of a block from one matrix product: the differences form the p by block
// matrix d, y is the matrix times d, and the distance of observation i is the root of the dot
// product of column i of d with column i of y.
template <typename Real>
void blas_distances(benchmark::State& state) {
  const std::vector<Real>& x = values<Real>(kDistP * kDistN, 2);
  const std::vector<Real> s = spd<Real>(kDistP), mean(kDistP, Real(0.1));
  const int64_t block = 1000, p = kDistP;
  std::vector<Real> out(kDistN), d(p * block), y(p * block);
  const Real one = 1, zero = 0;
  for (auto _ : state) {
    for (int64_t first = 0; first < kDistN; first += block) {
      // Subtracting the mean is inside the timed loop, as it is part of the work of a distance.
      for (int64_t i = 0; i < block; ++i)
        for (int64_t a = 0; a < p; ++a) d[i * p + a] = x[(first + i) * p + a] - mean[a];
      // The matrix stands on the left and only its upper triangle is read. An observation is
      // contiguous in d, which is a column in Fortran order, so the leading dimension is p. The
      // trailing ones are the lengths of the two character arguments.
      if constexpr (sizeof(Real) == 8)
        dsymm_("L", "U", &p, &block, &one, s.data(), &p, d.data(), &p, &zero, y.data(), &p, 1, 1);
      else
        ssymm_("L", "U", &p, &block, &one, s.data(), &p, d.data(), &p, &zero, y.data(), &p, 1, 1);
      for (int64_t i = 0; i < block; ++i) {
        Real sum = 0;
        for (int64_t a = 0; a < p; ++a) sum += d[i * p + a] * y[i * p + a];
        out[first + i] = std::sqrt(sum);
      }
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kDistN);
}

// ---- Streaming quantiles ---------------------------------------------------------------
constexpr int64_t kStreamN = 1000000, kStreamBlock = 10000;

// Feeds 10^6 values in 100 blocks of 10000 through one task, the way a stream would arrive.
// Setting up the record and freeing the buffers are timed too, because they recur with each pass.
template <typename Real>
void ours_stream(benchmark::State& state) {
  const std::vector<Real>& x = values<Real>(kStreamN, 3);
  std::vector<Real> orders(kDeciles.begin(), kDeciles.end()), q(orders.size());
  const Real eps = Real(0.01);
  for (auto _ : state) {
    // A fresh record per iteration starts the stream anew, without pointers left from the previous
    // pass.
    Record r;
    set_observations(r, 1, kStreamBlock, 0x10000, x.data());
    r.ints[3] = static_cast<int64_t>(orders.size());
    r.ints[4] = 1;
    r.task.streamOrderCount = &r.ints[3];
    r.task.streamOrders = orders.data();
    r.task.estStreamQuantiles = q.data();
    r.task.streamParamCount = &r.ints[4];
    r.task.streamParams = &eps;
    for (int64_t at = 0; at < kStreamN; at += kStreamBlock) {
      r.task.observations = x.data() + at;
      // The last block goes in with a different method from the ones before it: at = 990000 gives
      // 0x40, earlier positions give 0x80.
      const int64_t method = at + kStreamBlock >= kStreamN ? 0x40 : 0x80;
      const int32_t s = qor_twins::ss::StreamQuantiles<Real>(&r.task, 0, method, nullptr);
      if (s != 0) state.SkipWithError("estimator failed");
    }
    benchmark::DoNotOptimize(q.data());
    // Must come after the last block and before r goes out of scope, since the buffers are reached
    // through the task.
    __joxSQuantilesFreeBuffers(&r.task);
  }
  state.SetItemsProcessed(state.iterations() * kStreamN);
}

// Sorts the complete stream once per iteration and stops there; reading nine deciles from sorted
// data would add next to nothing. After the first pass assign reuses the capacity of seen, so only
// the copy and the sort are timed.
template <typename Real>
void sort_stream(benchmark::State& state) {
  const std::vector<Real>& x = values<Real>(kStreamN, 3);
  std::vector<Real> seen;
  for (auto _ : state) {
    seen.assign(x.begin(), x.end());
    std::sort(seen.begin(), seen.end());
    benchmark::DoNotOptimize(seen.data());
  }
  state.SetItemsProcessed(state.iterations() * kStreamN);
}

// n observations of p variables from the stream `seed`, every 997th with 20
// added to its first variable: the outliers of the robust estimators.
template <typename Real>
std::vector<Real> with_outliers(int64_t p, int64_t n, uint32_t seed) {
  // A copy, because the cached array is shared and must not receive the outliers. With n = 100000
  // the loop shifts 101 observations, from 0 to 99700, about one in a thousand.
  std::vector<Real> x = values<Real>(p * n, seed);
  for (int64_t i = 0; i < n; i += 997) x[i * p] += Real(20);
  return x;
}

// ---- Outlier detection ----------------------------------------------------------------------
template <typename Real>
void ours_outliers(benchmark::State& state) {
  // The benchmark argument is the number of variables, 5 or 50. Items are counted as whole
  // observations, not as single values, so the rates for the two sizes differ by the work per
  // observation.
  const int64_t p = state.range(0), n = 100000;
  const std::vector<Real> x = with_outliers<Real>(p, n, 4);
  std::vector<Real> w(n);
  Record r;
  set_observations(r, p, n, 0x20000, x.data());
  // One weight per observation is the only output bound; the parameter fields stay null from the
  // Record constructor.
  r.task.estOutlierWeights = w.data();
  for (auto _ : state) {
    const int32_t s = qor_twins::ss::OutliersDetection<Real>(&r.task, 0, 0x20, nullptr);
    if (s != 0) state.SkipWithError("estimator failed");
    benchmark::DoNotOptimize(w.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}

// ---- Robust covariance ----------------------------------------------------------------------
template <typename Real>
void ours_robust(benchmark::State& state) {
  const int64_t p = state.range(0), n = 100000;
  const std::vector<Real> x = with_outliers<Real>(p, n, 5);
  // The estimator fills a mean of p values and a p by p matrix, whose storage word is ints[3].
  std::vector<Real> mean(p), cov(p * p);
  Record r;
  set_observations(r, p, n, 0x20000, x.data());
  r.ints[3] = 0;
  r.task.estRobustMean = mean.data();
  r.task.estRobustCov = cov.data();
  r.task.robustCovStorage = &r.ints[3];
  for (auto _ : state) {
    const int32_t s = qor_twins::ss::RobustCovariance<Real>(&r.task, 0, 0x8, nullptr);
    if (s != 0) state.SkipWithError("estimator failed");
    benchmark::DoNotOptimize(cov.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}

// A quick check that also tests the value: the sorted input is 1, 2, 3, so the median is the
// middle element. No interpolation takes place, which is why q can be compared with 2 exactly.
void ss_adv_smoke(benchmark::State& state) {
  for (auto _ : state) {
    double x[3] = {3, 1, 2}, half = 0.5, q = 0;
    Record r;
    set_observations(r, 1, 3, 0x10000, x);
    r.ints[3] = 1;
    r.task.quantOrderCount = &r.ints[3];
    r.task.quantOrders = &half;
    r.task.estQuantiles = &q;
    if (_joxdSSQuantiles(&r.task, JOX_SS_QUANTILES, 1, nullptr) != 0 || q != 2) state.SkipWithError("median");
  }
}

// Registered at start-up: every estimator in both precisions.
template <typename Real>
void register_precision(const char* prec) {
  // Puts the estimate before the precision, the order described for the names at the top.
  auto name = [&](const std::string& what, const std::string& who) {
    return bench::name("ss_adv", who, {what, prec});
  };
  struct Quantile {
    const char* what;
    const std::vector<double>* orders;
    bool orderStats;
    int64_t count;  // observations per variable
  };
  // An odd count makes the median a single element instead of an average of two. The order
  // statistics case passes kMedian merely to fill the orders, as its flag selects the other
  // estimate.
  for (const Quantile& c :
       {Quantile{"median", &kMedian, false, kCount}, Quantile{"median_odd", &kMedian, false, kCount + 1},
        Quantile{"deciles", &kDeciles, false, kCount}, Quantile{"percentiles", &kPercentiles, false, kCount},
        Quantile{"orderstats", &kMedian, true, kCount}}) {
    // The case is captured by value because the list it comes from is gone when the benchmark
    // runs. The orders it points to are namespace constants and outlive the run.
    benchmark::RegisterBenchmark(name(c.what, "ours").c_str(), [c](benchmark::State& st) {
      ours_quantiles<Real>(st, *c.orders, c.orderStats, c.count);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(name(c.what, "std").c_str(), [c](benchmark::State& st) {
      std_quantiles<Real>(st, *c.orders, c.orderStats, c.count);
    })->Unit(benchmark::kMillisecond);
#if defined(QOR_HAVE_GSL)
    benchmark::RegisterBenchmark(name(c.what, "gsl").c_str(), [c](benchmark::State& st) {
      gsl_quantiles<Real>(st, *c.orders, c.orderStats, c.count);
    })->Unit(benchmark::kMillisecond);
#endif
  }
  benchmark::RegisterBenchmark(name("distances", "ours").c_str(), ours_distances<Real>)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(name("distances", "openblas").c_str(), blas_distances<Real>)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(name("stream", "ours").c_str(), ours_stream<Real>)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(name("stream", "sort").c_str(), sort_stream<Real>)->Unit(benchmark::kMillisecond);
  // The two arguments are values of p, read through state.range(0).
  benchmark::RegisterBenchmark(name("outliers", "ours").c_str(), ours_outliers<Real>)
      ->Arg(5)->Arg(50)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(name("robustcov", "ours").c_str(), ours_robust<Real>)
      ->Arg(5)->Arg(50)->Unit(benchmark::kMillisecond);
}

// The constant exists for its initialiser, which registers everything before main starts. It
// stands below the order vectors, so those are already built by then.
const bool kRegistered = [] {
  register_precision<double>("d");
  register_precision<float>("s");
  return true;
}();

BENCHMARK(ss_adv_smoke)->Name("ss_adv/ours/smoke");

}  // namespace
