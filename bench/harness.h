// The harness every benchmark shares: how a case is named, how ours and its
// peers are registered on the same inputs and element counts, and how they are
// timed.
//
// Names follow one grammar, which bench/ratios.py reads:
//   <area>/<who>/<case>[/<case>...]
// `who` is "ours" or "ours_<variant>" (ours_HA, ours_fft, ours_T8) for the
// library and the peer's label otherwise (libm, mvec, sleef_u10, fftw, gsl,
// std, loop, ...). Google Benchmark appends the arguments (/1000). Everything
// but `who` is the case: ours and every peer of one case run on the same
// inputs with the same element count, so the ratio of their times per
// iteration is the ratio of their rates.
//
// Two ways of timing:
//   - run_items: Google Benchmark's own loop, items counted per iteration
//     (steady state, one case per benchmark);
//   - Interleaved: several variants of one case in alternating batches, the
//     fastest batch of each kept (a loaded machine slows them alike); reports
//     counters <label>_ns, nanoseconds per item, read by the tables.
#pragma once

#include <benchmark/benchmark.h>
#include <emmintrin.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "vm/core/lanes/register.h"

namespace bench {

// ---- Names -----------------------------------------------------------------------------
// name("vmexp", "ours_HA", {"dExp"}) is "vmexp/ours_HA/dExp".
inline std::string name(std::string_view area, std::string_view who,
                        std::initializer_list<std::string_view> parts) {
  std::string s(area);
  s += '/';
  s += who;
  for (std::string_view p : parts) {
    s += '/';
    s += p;
  }
  return s;
}

// ---- Element counts ---------------------------------------------------------------------
inline constexpr int64_t kInCache = 1000;      // every array in the first cache levels
inline constexpr int64_t kInMemory = 1000000;  // arrays streamed from memory

// Registers a benchmark under `name` with one argument per count (none: no
// argument).
template <typename Function>
benchmark::internal::Benchmark* add(const std::string& name, Function function,
                                    std::initializer_list<int64_t> counts = {}) {
  benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark(name.c_str(), function);
  for (int64_t n : counts) b->Arg(n);
  return b;
}

// The same, timed in wall-clock time: cases whose work runs on a pool's
// threads, where the calling thread's CPU time would miss it.
template <typename Function>
benchmark::internal::Benchmark* add_wall_clock(const std::string& name, Function function,
                                               std::initializer_list<int64_t> counts = {}) {
  return add(name, function, counts)->UseRealTime();
}

// Registrations that need every file's static registrations done first (a
// peer of a row declared in another file): run by main before the benchmarks.
inline std::vector<std::function<void()>>& deferred() {
  static std::vector<std::function<void()>> list;
  return list;
}
inline void defer(std::function<void()> registration) { deferred().push_back(std::move(registration)); }
inline void run_deferred() {
  for (auto& f : deferred()) f();
  deferred().clear();
}

// ---- Inputs -------------------------------------------------------------------------------
// n values drawn uniformly from [lo, hi] (in double, then rounded to T).
template <typename T>
std::vector<T> uniform(int64_t n, double lo, double hi, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> d(lo, hi);
  std::vector<T> v(static_cast<size_t>(n));
  for (auto& x : v) x = static_cast<T>(d(rng));
  return v;
}

// n values whose magnitudes have logarithms uniform in [log lo, log hi], each
// of a random sign (large arguments of the trigonometric reductions).
inline std::vector<double> log_uniform_signed(int64_t n, double lo, double hi, uint64_t seed) {
  std::mt19937_64 g(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<double> v(static_cast<size_t>(n));
  for (auto& x : v) {
    x = std::exp(std::log(lo) + (std::log(hi) - std::log(lo)) * unit(g));
    if ((g() & 1) != 0) x = -x;
  }
  return v;
}

// ---- Steady-state timing ----------------------------------------------------------------------
// body() per iteration, `items` items each.
template <typename Body>
void run_items(benchmark::State& state, int64_t items, Body&& body) {
  for (auto _ : state) {
    body();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * items);
}

// ---- SSE lanes ----------------------------------------------------------------------------------
// One SSE register of T: the kernels' own record (lanes, load, store, fill).
template <typename T>
using Lanes = qor_vm::kernels::Register<T>;
template <typename T>
using Vec = typename Lanes<T>::Type;

// A vector function over n elements of one or two arrays, as a caller of
// a vector library writes it: whole vectors in place, the last partial vector
// through a padded copy. step(x, y) returns the result vector.
template <typename T, typename Step>
inline void vector_loop(int64_t n, const T* a, const T* b, T* r, Step&& step) {
  using L = Lanes<T>;
  int64_t i = 0;
  for (; i + L::lanes <= n; i += L::lanes) L::store(r + i, step(L::load(a + i), L::load(b + i)));
  if (i < n) {
    T in_a[L::lanes] = {}, in_b[L::lanes] = {}, out[L::lanes];
    for (int64_t k = 0; i + k < n; ++k) {
      in_a[k] = a[i + k];
      in_b[k] = b[i + k];
    }
    L::store(out, step(L::load(in_a), L::load(in_b)));
    for (int64_t k = 0; i + k < n; ++k) r[i + k] = out[k];
  }
}

// The same for functions of two results written through pointers:
// step(x, r1, r2) stores one vector into each.
template <typename T, typename Step>
inline void vector_loop2(int64_t n, const T* a, T* r1, T* r2, Step&& step) {
  using L = Lanes<T>;
  int64_t i = 0;
  for (; i + L::lanes <= n; i += L::lanes) step(L::load(a + i), r1 + i, r2 + i);
  if (i < n) {
    T in[L::lanes] = {}, o1[L::lanes], o2[L::lanes];
    for (int64_t k = 0; i + k < n; ++k) in[k] = a[i + k];
    step(L::load(in), o1, o2);
    for (int64_t k = 0; i + k < n; ++k) {
      r1[i + k] = o1[k];
      r2[i + k] = o2[k];
    }
  }
}

// ---- Interleaved timing -----------------------------------------------------------------------
// The rounds of an interleaved case: at least QOR_BENCH_ROUNDS (default 5),
// then more until QOR_BENCH_SECONDS (default 0.25) have passed, at most 1000.
struct Rounds {
  int least = 5;
  double seconds = 0.25;
  int most = 1000;
  static Rounds from_environment() {
    Rounds r;
    if (const char* v = std::getenv("QOR_BENCH_ROUNDS")) r.least = std::max(1, std::atoi(v));
    if (const char* v = std::getenv("QOR_BENCH_SECONDS")) r.seconds = std::atof(v);
    r.most = std::max(r.most, r.least);
    return r;
  }
};

// Variants of one case, each a batch of work of `items` items; run() times
// them in turn, round after round, and reports the fastest batch of each as
// counter <label>_ns (nanoseconds per item).
class Interleaved {
 public:
  void add(std::string label, std::function<void()> batch) {
    variants_.push_back({std::move(label), std::move(batch), 1e300});
  }
  bool empty() const { return variants_.empty(); }

  void run(benchmark::State& state, int64_t items, Rounds rounds = Rounds::from_environment()) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    int done = 0;
    for (auto _ : state) {
      for (;;) {
        for (Variant& v : variants_) {
          const auto t0 = Clock::now();
          v.batch();
          benchmark::ClobberMemory();
          const double ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
          if (ns < v.best) v.best = ns;
        }
        ++done;
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        if (done >= rounds.most || (done >= rounds.least && elapsed >= rounds.seconds)) break;
      }
    }
    for (const Variant& v : variants_)
      state.counters[v.label + "_ns"] = v.best / static_cast<double>(items);
    state.counters["rounds"] = done;
  }

 private:
  struct Variant {
    std::string label;
    std::function<void()> batch;
    double best;
  };
  std::vector<Variant> variants_;
};

}  // namespace bench
