// Exponential and logarithm kernels beside their free peers on the same
// arguments in the same run, in elements per second, at n = 1000 (in cache)
// and n = 1 000 000 (memory):
//   ours/LA, ours/HA, ours/EP   the three slots of the kernel table;
//   libm                        the C library's scalar function in a loop;
//   mvec                        the C library's SSE4 vector function (QOR_HAVE_MVEC);
//   sleef_u10, sleef_u35        SLEEF's SSE4 functions (QOR_HAVE_SLEEF).
// bench/vmexp/ratios.py turns the JSON output into ratios against mvec.
#include <benchmark/benchmark.h>
#include <emmintrin.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "qor_vm.h"
#include "vector_peers.h"

#ifdef QOR_HAVE_SLEEF
extern "C" {
// Benchmarks exponential and logarithm kernels against scalar and SSE4 peers. Each function is one
// Family row holding its kernel table, its peers and its argument range; register_family turns a
// row into named cases, and measure() supplies the arguments, the timed loop and the throughput.
// Registration happens in the initialiser of registered, while the stored closures run later, when
// the benchmark library calls them. Peers whose library is not configured become null pointers and
// are skipped.
__m128d Sleef_expd2_u10sse4(__m128d);
__m128d Sleef_logd2_u10sse4(__m128d);
__m128d Sleef_logd2_u35sse4(__m128d);
__m128d Sleef_expm1d2_u10sse4(__m128d);
__m128d Sleef_log1pd2_u10sse4(__m128d);
__m128d Sleef_log10d2_u10sse4(__m128d);
__m128 Sleef_expf4_u10sse4(__m128);
__m128 Sleef_logf4_u10sse4(__m128);
__m128 Sleef_logf4_u35sse4(__m128);
__m128 Sleef_expm1f4_u10sse4(__m128);
__m128 Sleef_log1pf4_u10sse4(__m128);
__m128 Sleef_log10f4_u10sse4(__m128);
}
#endif

namespace {

using bench_peers::Vec;

// One function under test. The table must have three entries and libm must be set, as both are
// used without a check; the vector peers may be null.
template <typename T>
struct Family {
  const char* name;
  // Indexed 0, 1, 2 for LA, HA and EP, in the order of slots[] in register_family.
  void (*const* table)(int32_t, const T*, T*);
  T (*libm)(T);
  typename Vec<T>::Type (*mvec)(typename Vec<T>::Type);
  typename Vec<T>::Type (*sleef_u10)(typename Vec<T>::Type);
  typename Vec<T>::Type (*sleef_u35)(typename Vec<T>::Type);
  double lo, hi;  // arguments drawn uniformly from [lo, hi]
};

// The seed is constant, so the variants of a function see the same arguments at a given size.
// Values are drawn in double and then narrowed, also for float.
template <typename T>
std::vector<T> arguments(int64_t n, double lo, double hi) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> d(lo, hi);
  std::vector<T> v(n);
  for (auto& x : v) x = static_cast<T>(d(rng));
  return v;
}

// Both arrays are built before the timed loop, so neither the random draws nor the allocation is
// measured.
template <typename T, typename Body>
void measure(benchmark::State& state, const Family<T>& f, Body&& body) {
  const int64_t n = state.range(0);
  const std::vector<T> a = arguments<T>(n, f.lo, f.hi);
  std::vector<T> r(n);
  for (auto _ : state) {
    // The length narrows to 32 bits for the kernels; the largest size here is 1000000.
    body(static_cast<int32_t>(n), a.data(), r.data());
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(r.data());
  state.SetItemsProcessed(state.iterations() * n);
}

template <typename T>
void vector_loop(typename Vec<T>::Type (*fn)(typename Vec<T>::Type), int32_t n, const T* a,
                 T* r) {
  int32_t i = 0;
  for (; i + Vec<T>::lanes <= n; i += Vec<T>::lanes) Vec<T>::store(r + i, fn(Vec<T>::load(a + i)));
  // Leftover elements go through a zero-filled buffer, so fn gets a full vector without reading
  // past a or writing past r. With 4 lanes and n = 10, the main loop stops at i = 8, two values
  // are copied in and two come back. A padding lane may yield something like log(0), but it is
  // discarded. The sizes 1000, 1000000 and 64 divide evenly and skip this step.
  if (i < n) {
    T in[Vec<T>::lanes] = {}, out[Vec<T>::lanes];
    for (int32_t k = 0; i + k < n; ++k) in[k] = a[i + k];
    Vec<T>::store(out, fn(Vec<T>::load(in)));
    for (int32_t k = 0; i + k < n; ++k) r[i + k] = out[k];
  }
}

template <typename T>
void register_family(const Family<T>& f) {
  static const char* slots[3] = {"LA", "HA", "EP"};
  for (int s = 0; s < 3; ++s) {
    // The closure holds its own copies of f and s, because it runs after this function has
    // returned.
    benchmark::RegisterBenchmark((std::string("vmexp/") + f.name + "/ours_" + slots[s]).c_str(),
                                 [f, s](benchmark::State& st) {
                                   measure<T>(st, f, [&](int32_t n, const T* a, T* r) {
                                     // One indirect call covers the whole array, so its cost is
                                     // spread over n elements.
                                     f.table[s](n, a, r);
                                   });
                                 })
        ->Arg(1000)
        ->Arg(1000000);
  }
  benchmark::RegisterBenchmark((std::string("vmexp/") + f.name + "/libm").c_str(),
                               [f](benchmark::State& st) {
                                 measure<T>(st, f, [&](int32_t n, const T* a, T* r) {
                                   // Called through a pointer for each element, so call overhead
                                   // is part of the scalar figure.
                                   for (int32_t i = 0; i < n; ++i) r[i] = f.libm(a[i]);
                                 });
                               })
      ->Arg(1000)
      ->Arg(1000000);
  const struct {
    const char* label;
    typename Vec<T>::Type (*fn)(typename Vec<T>::Type);
  } peers[] = {{"mvec", f.mvec}, {"sleef_u10", f.sleef_u10}, {"sleef_u35", f.sleef_u35}};
  for (const auto& p : peers) {
    // A null entry means no such peer, so no case is registered and the pointer is never called.
    if (p.fn == nullptr) continue;
    // Copied out of p because peers[] is local and gone by the time the closure runs.
    auto fn = p.fn;
    benchmark::RegisterBenchmark((std::string("vmexp/") + f.name + "/" + p.label).c_str(),
                                 [f, fn](benchmark::State& st) {
                                   measure<T>(st, f, [&](int32_t n, const T* a, T* r) {
                                     vector_loop<T>(fn, n, a, r);
                                   });
                                 })
        ->Arg(1000)
        ->Arg(1000000);
  }
}

#ifdef QOR_HAVE_MVEC
#define QOR_MVEC(f) f
#else
// Drops the name entirely, so the tables compile even where the function is not declared.
#define QOR_MVEC(f) nullptr
#endif
#ifdef QOR_HAVE_SLEEF
#define QOR_SLEEF(f) f
#else
#define QOR_SLEEF(f) nullptr
#endif

// Picks the double overload, giving a plain function whose address fits Family::libm.
double libm_exp(double x) { return std::exp(x); }
double libm_log(double x) { return std::log(x); }
double libm_expm1(double x) { return std::expm1(x); }
double libm_log10(double x) { return std::log10(x); }
double libm_log1p(double x) { return std::log1p(x); }

// The ranges keep results finite: exp overflows above about 709.8, the logarithms start at 1e-3,
// and log1p starts at -0.9, short of its pole at -1.
const Family<double> kDouble[] = {
    {"dExp", qor_zam_kernel_dExp_ttab, libm_exp, QOR_MVEC(_ZGVbN2v_exp),
     QOR_SLEEF(Sleef_expd2_u10sse4), nullptr, -700.0, 700.0},
    {"dLn", qor_zam_kernel_dLn_ttab, libm_log, QOR_MVEC(_ZGVbN2v_log),
     QOR_SLEEF(Sleef_logd2_u10sse4), QOR_SLEEF(Sleef_logd2_u35sse4), 1e-3, 1e3},
    {"dExpm1", qor_zam_kernel_dExpm1_ttab, libm_expm1, QOR_MVEC(_ZGVbN2v_expm1),
     QOR_SLEEF(Sleef_expm1d2_u10sse4), nullptr, -10.0, 10.0},
    {"dLog10", qor_zam_kernel_dLog10_ttab, libm_log10, QOR_MVEC(_ZGVbN2v_log10),
     QOR_SLEEF(Sleef_log10d2_u10sse4), nullptr, 1e-3, 1e3},
    {"dLog1p", qor_zam_kernel_dLog1p_ttab, libm_log1p, QOR_MVEC(_ZGVbN2v_log1p),
     QOR_SLEEF(Sleef_log1pd2_u10sse4), nullptr, -0.9, 1e3},
};

float libm_expf(float x) { return std::exp(x); }
float libm_logf(float x) { return std::log(x); }
float libm_expm1f(float x) { return std::expm1(x); }
float libm_log1pf(float x) { return std::log1p(x); }
float libm_log10f(float x) { return std::log10(x); }

// Single precision overflows near 88.7 and goes subnormal below about -87.3, so sExp uses 80 on
// either side.
const Family<float> kFloat[] = {
    {"sExp", qor_zam_kernel_sExp_ttab, libm_expf, QOR_MVEC(_ZGVbN4v_expf),
     QOR_SLEEF(Sleef_expf4_u10sse4), nullptr, -80.0, 80.0},
    {"sLn", qor_zam_kernel_sLn_ttab, libm_logf, QOR_MVEC(_ZGVbN4v_logf),
     QOR_SLEEF(Sleef_logf4_u10sse4), QOR_SLEEF(Sleef_logf4_u35sse4), 1e-3, 1e3},
    {"sExpm1", qor_zam_kernel_sExpm1_ttab, libm_expm1f, QOR_MVEC(_ZGVbN4v_expm1f),
     QOR_SLEEF(Sleef_expm1f4_u10sse4), nullptr, -10.0, 10.0},
    {"sLog1p", qor_zam_kernel_sLog1p_ttab, libm_log1pf, QOR_MVEC(_ZGVbN4v_log1pf),
     QOR_SLEEF(Sleef_log1pf4_u10sse4), nullptr, -0.9, 1e3},
    {"sLog10", qor_zam_kernel_sLog10_ttab, libm_log10f, QOR_MVEC(_ZGVbN4v_log10f),
     QOR_SLEEF(Sleef_log10f4_u10sse4), nullptr, 1e-3, 1e3},
};

// Runs after kDouble and kFloat are ready, since they are defined earlier in the same source;
// moving it above them would break that.
int registered = [] {
  for (const auto& f : kDouble) register_family(f);
  for (const auto& f : kFloat) register_family(f);
  benchmark::RegisterBenchmark("vmexp/dExp/smoke", [](benchmark::State& st) {
    // Entry 0 is dExp, which supplies the argument range; slot 1 of the table is HA.
    measure<double>(st, kDouble[0], [](int32_t n, const double* a, double* r) {
      qor_zam_kernel_dExp_ttab[1](n, a, r);
    });
  })->Arg(64);
  return 0;
}();

}  // namespace
