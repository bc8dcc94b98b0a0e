// The cost of one short call, through the shared library as a host calls it
// (dlopen, entry resolved by name), beside the nearest free peer on the same
// arguments in the same run:
//   n = 1:    _zamdAdd beside an inline add and beside a scalar add called
//             through a pointer; the exponentials and the natural logarithm
//             beside one scalar call of the C library's function;
//   n = 16:   every high-accuracy exponential and logarithm kernel beside a
//             loop over the C library's SSE4 vector function;
//   n = 1000: the same, for the long-call rate;
//   floor:    one read of MXCSR, which every mode-reading call makes.
// Each benchmark times batches of ours and of the peer alternately and keeps
// the fastest batch of each, so that a loaded machine shifts both alike. The
// counters: ours_ns and peer_ns per call, and cost = ours_ns / peer_ns (below
// 1: ours is faster). With QOR_BENCH_BASELINE naming another build of the
// library, that build is timed in the same alternation: baseline_ns per call
// and after_before = ours_ns / baseline_ns. bench/vm/short_call_ratios.py
// prints the counters as a table.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "vector_peers.h"

namespace {

// The library beside this program, loaded as a host loads it.
void* library() {
  static void* handle = [] {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string file = n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string("./x");
    file = file.substr(0, file.rfind('/') + 1) + "libqor_kernels_sse42.so";
    return dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  }();
  return handle;
}

// Another build of the library to compare with, named by QOR_BENCH_BASELINE
// (for example the tree before a change); null when unset.
void* baseline_library() {
  static void* handle = [] {
    const char* path = std::getenv("QOR_BENCH_BASELINE");
    return path != nullptr && path[0] != '\0' ? dlopen(path, RTLD_NOW | RTLD_LOCAL) : nullptr;
  }();
  return handle;
}

template <typename Function>
Function entry(const char* name) {
  return library() ? reinterpret_cast<Function>(dlsym(library(), name)) : nullptr;
}

template <typename Function>
Function baseline_entry(const char* name) {
  return baseline_library() ? reinterpret_cast<Function>(dlsym(baseline_library(), name))
                            : nullptr;
}

using Clock = std::chrono::steady_clock;

template <typename Body>
double batch_ns(int calls, Body&& body) {
  const auto t0 = Clock::now();
  for (int k = 0; k < calls; ++k) {
    body(k);
    benchmark::ClobberMemory();
  }
  return std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
}

// Runs ours(k), peer(k) and, with a baseline library, baseline(k) for
// k = 0 .. calls-1 in alternating batches for the benchmark's iterations;
// reports the fastest batch of each per call.
template <typename Ours, typename Peer, typename Baseline>
void alternate(benchmark::State& state, int calls, int64_t elements_per_call, Ours&& ours,
               Peer&& peer, Baseline&& baseline, bool with_baseline) {
  double best_ours = 1e30, best_peer = 1e30, best_baseline = 1e30;
  for (auto _ : state) {
    best_ours = std::min(best_ours, batch_ns(calls, ours));
    best_peer = std::min(best_peer, batch_ns(calls, peer));
    if (with_baseline) best_baseline = std::min(best_baseline, batch_ns(calls, baseline));
  }
  state.counters["ours_ns"] = best_ours / calls;
  state.counters["peer_ns"] = best_peer / calls;
  state.counters["cost"] = best_ours / best_peer;
  if (with_baseline) {
    state.counters["baseline_ns"] = best_baseline / calls;
    state.counters["after_before"] = best_ours / best_baseline;
  }
  state.SetItemsProcessed(state.iterations() * calls * elements_per_call);
}

template <typename T>
std::vector<T> arguments(size_t n, double lo, double hi, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> d(lo, hi);
  std::vector<T> v(n);
  for (auto& x : v) x = static_cast<T>(d(rng));
  return v;
}

constexpr int kCalls = 256;  // calls per batch at n = 1 and n = 16

__attribute__((noinline)) double scalar_add(double x, double y) { return x + y; }

// The floor of every mode-reading kernel: one read of MXCSR (the frame must
// see the caller's control bits), beside the same call without it.
__attribute__((noinline)) uint32_t read_control_register() {
  uint32_t value;
  __asm__ __volatile__("stmxcsr %0" : "=m"(value));
  return value;
}
__attribute__((noinline)) uint32_t read_nothing() {
  uint32_t value = 0x1F80u;
  __asm__ __volatile__("" : "+m"(value));
  return value;
}

void shortcall_floor_mxcsr_read(benchmark::State& state) {
  std::vector<uint32_t> r(kCalls);
  state.SetLabel("ours: one MXCSR read in a call; peer: the same call without it");
  alternate(
      state, kCalls, 1, [&](int k) { r[k] = read_control_register(); },
      [&](int k) { r[k] = read_nothing(); }, [](int) {}, false);
}

// ---- n = 1 ----------------------------------------------------------------------
void shortcall_dAdd_inline(benchmark::State& state) {
  auto add = entry<void (*)(int32_t, const double*, const double*, double*)>("_zamdAdd");
  if (add == nullptr) return state.SkipWithError("library not loaded");
  const auto a = arguments<double>(kCalls, 1, 2, 1), b = arguments<double>(kCalls, 1, 2, 2);
  std::vector<double> r(kCalls);
  auto before = baseline_entry<decltype(add)>("_zamdAdd");
  state.SetLabel("peer: inline add");
  alternate(
      state, kCalls, 1, [&](int k) { add(1, &a[k], &b[k], &r[k]); },
      [&](int k) { r[k] = a[k] + b[k]; }, [&](int k) { before(1, &a[k], &b[k], &r[k]); },
      before != nullptr);
}

void shortcall_dAdd_scalar_call(benchmark::State& state) {
  auto add = entry<void (*)(int32_t, const double*, const double*, double*)>("_zamdAdd");
  if (add == nullptr) return state.SkipWithError("library not loaded");
  const auto a = arguments<double>(kCalls, 1, 2, 1), b = arguments<double>(kCalls, 1, 2, 2);
  std::vector<double> r(kCalls);
  double (*volatile function)(double, double) = &scalar_add;
  double (*peer_add)(double, double) = function;
  auto before = baseline_entry<decltype(add)>("_zamdAdd");
  state.SetLabel("peer: scalar add called through a pointer");
  alternate(
      state, kCalls, 1, [&](int k) { add(1, &a[k], &b[k], &r[k]); },
      [&](int k) { r[k] = peer_add(a[k], b[k]); }, [&](int k) { before(1, &a[k], &b[k], &r[k]); },
      before != nullptr);
}

template <typename T>
void shortcall_unary_scalar(benchmark::State& state, const char* name, T (*libm)(T), double lo,
                            double hi) {
  auto kernel = entry<void (*)(int32_t, const T*, T*)>(name);
  if (kernel == nullptr) return state.SkipWithError("library not loaded");
  const auto a = arguments<T>(kCalls, lo, hi, 3);
  std::vector<T> r(kCalls);
  auto before = baseline_entry<decltype(kernel)>(name);
  state.SetLabel("peer: one call of the C library's scalar function");
  alternate(
      state, kCalls, 1, [&](int k) { kernel(1, &a[k], &r[k]); },
      [&](int k) { r[k] = libm(a[k]); }, [&](int k) { before(1, &a[k], &r[k]); },
      before != nullptr);
}

// ---- n = 16 and n = 1000 ------------------------------------------------------------
#ifdef QOR_HAVE_MVEC
template <typename T>
void vector_calls(benchmark::State& state, const char* name, int n,
                  typename bench_peers::Vec<T>::Type (*mvec)(typename bench_peers::Vec<T>::Type), double lo, double hi) {
  using L = bench_peers::Vec<T>;
  auto kernel = entry<void (*)(int32_t, const T*, T*)>(name);
  if (kernel == nullptr) return state.SkipWithError("library not loaded");
  const int calls = n <= 16 ? kCalls : 8;
  const auto a = arguments<T>(static_cast<size_t>(n) * calls, lo, hi, 4);
  std::vector<T> r(a.size());
  auto before = baseline_entry<decltype(kernel)>(name);
  state.SetLabel("peer: loop over the C library's SSE4 vector function");
  alternate(
      state, calls, n, [&](int k) { kernel(n, &a[k * n], &r[k * n]); },
      [&](int k) {
        const T* x = &a[k * n];
        T* y = &r[k * n];
        for (int i = 0; i < n; i += L::lanes) L::store(y + i, mvec(L::load(x + i)));
      },
      [&](int k) { before(n, &a[k * n], &r[k * n]); }, before != nullptr);
}
#endif

// Arguments drawn uniformly from [lo, hi], the ranges of bench/vmexp.
struct Family {
  const char* name;  // the high-accuracy entry
  double (*libm)(double);
  float (*libmf)(float);
#ifdef QOR_HAVE_MVEC
  __m128d (*mvec)(__m128d);
  __m128 (*mvecf)(__m128);
#endif
  double lo, hi;
};

#ifdef QOR_HAVE_MVEC
#define QOR_MVEC(d, s) d, s,
#else
#define QOR_MVEC(d, s)
#endif

const Family kFamilies[] = {
    {"_zamdExp_HA", ::exp, nullptr, QOR_MVEC(_ZGVbN2v_exp, nullptr) - 700, 700},
    {"_zamdExpm1_HA", ::expm1, nullptr, QOR_MVEC(_ZGVbN2v_expm1, nullptr) - 10, 10},
    {"_zamdLn_HA", ::log, nullptr, QOR_MVEC(_ZGVbN2v_log, nullptr) 1e-3, 1e3},
    {"_zamdLog10_HA", ::log10, nullptr, QOR_MVEC(_ZGVbN2v_log10, nullptr) 1e-3, 1e3},
    {"_zamdLog1p_HA", ::log1p, nullptr, QOR_MVEC(_ZGVbN2v_log1p, nullptr) - 0.9, 1e3},
    {"_zamsExp_HA", nullptr, ::expf, QOR_MVEC(nullptr, _ZGVbN4v_expf) - 80, 80},
    {"_zamsExpm1_HA", nullptr, ::expm1f, QOR_MVEC(nullptr, _ZGVbN4v_expm1f) - 10, 10},
    {"_zamsLn_HA", nullptr, ::logf, QOR_MVEC(nullptr, _ZGVbN4v_logf) 1e-3, 1e3},
    {"_zamsLog10_HA", nullptr, ::log10f, QOR_MVEC(nullptr, _ZGVbN4v_log10f) 1e-3, 1e3},
    {"_zamsLog1p_HA", nullptr, ::log1pf, QOR_MVEC(nullptr, _ZGVbN4v_log1pf) - 0.9, 1e3},
};

int registered = [] {
  benchmark::RegisterBenchmark("shortcall/floor/1/mxcsr_read", shortcall_floor_mxcsr_read);
  benchmark::RegisterBenchmark("shortcall/_zamdAdd/1/inline_add", shortcall_dAdd_inline);
  benchmark::RegisterBenchmark("shortcall/_zamdAdd/1/scalar_call", shortcall_dAdd_scalar_call);
  for (const Family& f : kFamilies) {
    const std::string base = std::string("shortcall/") + f.name;
    if (f.libm) {
      benchmark::RegisterBenchmark((base + "/1/libm").c_str(), [f](benchmark::State& s) {
        shortcall_unary_scalar<double>(s, f.name, f.libm, f.lo, f.hi);
      });
    } else {
      benchmark::RegisterBenchmark((base + "/1/libm").c_str(), [f](benchmark::State& s) {
        shortcall_unary_scalar<float>(s, f.name, f.libmf, f.lo, f.hi);
      });
    }
#ifdef QOR_HAVE_MVEC
    for (int n : {16, 1000}) {
      const std::string name = base + "/" + std::to_string(n) + "/mvec";
      if (f.mvec) {
        benchmark::RegisterBenchmark(name.c_str(), [f, n](benchmark::State& s) {
          vector_calls<double>(s, f.name, n, f.mvec, f.lo, f.hi);
        });
      } else {
        benchmark::RegisterBenchmark(name.c_str(), [f, n](benchmark::State& s) {
          vector_calls<float>(s, f.name, n, f.mvecf, f.lo, f.hi);
        });
      }
    }
#endif
  }
  return 0;
}();

}  // namespace
