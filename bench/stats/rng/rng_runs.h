// The loops the random-number benchmarks time, ours and each peer's: n
// results of type R per iteration into one buffer, from an MT19937 engine
// seeded with 7 (our stream, <random>'s engine, GSL's).
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "qor_rng.h"

#if defined(QOR_HAVE_GSL)
#include <gsl/gsl_rng.h>
#endif

namespace bench {

// draw(stream, n, results): one of our entries.
template <typename R, typename Draw>
void run_rng_ours(benchmark::State& state, const Draw& draw) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  JoxStream* stream = nullptr;
  uint32_t seed = 7;
  __joxNewStreamEx(&stream, JOX_BRNG_MT19937, 1, &seed);
  std::vector<R> r(static_cast<size_t>(n));
  for (auto _ : state) {
    draw(stream, n, r.data());
    benchmark::DoNotOptimize(r.data());
  }
  __joxDeleteStream(&stream);
  state.SetItemsProcessed(state.iterations() * n);
}

// A <random> distribution, one result per call.
template <typename R, typename Distribution>
void run_rng_std(benchmark::State& state, Distribution distribution) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  std::mt19937 engine(7);
  std::vector<R> r(static_cast<size_t>(n));
  for (auto _ : state) {
    for (int32_t i = 0; i < n; ++i) r[i] = static_cast<R>(distribution(engine));
    benchmark::DoNotOptimize(r.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}

#if defined(QOR_HAVE_GSL)
// draw(engine): one GSL result per call.
template <typename R, typename Draw>
void run_rng_gsl(benchmark::State& state, const Draw& draw) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  gsl_rng* engine = gsl_rng_alloc(gsl_rng_mt19937);
  gsl_rng_set(engine, 7);
  std::vector<R> r(static_cast<size_t>(n));
  for (auto _ : state) {
    for (int32_t i = 0; i < n; ++i) r[i] = static_cast<R>(draw(engine));
    benchmark::DoNotOptimize(r.data());
  }
  gsl_rng_free(engine);
  state.SetItemsProcessed(state.iterations() * n);
}
#endif

}  // namespace bench
