// A harness for vector-math benchmarks that compare our three slots with
// the C library's scalar function, its SSE4 vector function (libmvec) and
// SLEEF's SSE4 functions on the same arguments in the same run, in elements
// per second, at n = 1000 (in cache) and n = 10^6 (memory). Benchmark names
// are <group>/<family>/<case>/<n>; bench/vmexp/ratios.py turns the JSON
// output into ratios against mvec and SLEEF.
#pragma once

#include <benchmark/benchmark.h>
#include <emmintrin.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace vm_peers {

template <typename T>
struct Vec;
template <>
struct Vec<double> {
  using Type = __m128d;
  static constexpr int lanes = 2;
  static Type load(const double* p) { return _mm_loadu_pd(p); }
  static void store(double* p, Type v) { _mm_storeu_pd(p, v); }
};
template <>
struct Vec<float> {
  using Type = __m128;
  static constexpr int lanes = 4;
  static Type load(const float* p) { return _mm_loadu_ps(p); }
  static void store(float* p, Type v) { _mm_storeu_ps(p, v); }
};

template <typename T>
using V = typename Vec<T>::Type;
template <typename T>
using UnaryPeer = V<T> (*)(V<T>);
template <typename T>
using BinaryPeer = V<T> (*)(V<T>, V<T>);

// One function of one type: our table, its peers (null where absent) and
// the interval the arguments are drawn from (both arguments for two-argument
// functions).
template <typename T>
struct Unary {
  const char* name;
  void (*const* table)(int32_t, const T*, T*);
  T (*libm)(T);
  UnaryPeer<T> mvec, sleef_u10, sleef_u35;
  double lo, hi;
};
template <typename T>
struct Binary {
  const char* name;
  void (*const* table)(int32_t, const T*, const T*, T*);
  T (*libm)(T, T);
  BinaryPeer<T> mvec, sleef_u10, sleef_u35;
  double lo, hi;
};

template <typename T>
std::vector<T> arguments(int64_t n, double lo, double hi, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> d(lo, hi);
  std::vector<T> v(n);
  for (auto& x : v) x = static_cast<T>(d(rng));
  return v;
}

// body(n, a, b, r) timed over arrays of state.range(0) elements.
template <typename T, typename Body>
void measure(benchmark::State& state, double lo, double hi, Body&& body) {
  const int64_t n = state.range(0);
  const std::vector<T> a = arguments<T>(n, lo, hi, 7), b = arguments<T>(n, lo, hi, 8);
  std::vector<T> r(n);
  for (auto _ : state) {
    body(static_cast<int32_t>(n), a.data(), b.data(), r.data());
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(r.data());
  state.SetItemsProcessed(state.iterations() * n);
}

// A vector function over the arrays, the last partial vector padded.
template <typename T, typename Call>
void vector_loop(int32_t n, const T* a, const T* b, T* r, Call&& call) {
  constexpr int lanes = Vec<T>::lanes;
  int32_t i = 0;
  for (; i + lanes <= n; i += lanes) Vec<T>::store(r + i, call(Vec<T>::load(a + i), Vec<T>::load(b + i)));
  if (i < n) {
    T in_a[lanes] = {}, in_b[lanes] = {}, out[lanes];
    for (int32_t k = 0; i + k < n; ++k) {
      in_a[k] = a[i + k];
      in_b[k] = b[i + k];
    }
    Vec<T>::store(out, call(Vec<T>::load(in_a), Vec<T>::load(in_b)));
    for (int32_t k = 0; i + k < n; ++k) r[i + k] = out[k];
  }
}

template <typename Body>
void add(const std::string& name, Body body) {
  benchmark::RegisterBenchmark(name.c_str(), body)->Arg(1000)->Arg(1000000);
}

template <typename T>
void register_family(const char* group, const Unary<T>& f) {
  static const char* slots[3] = {"LA", "HA", "EP"};
  const std::string base = std::string(group) + "/" + f.name + "/";
  for (int s = 0; s < 3; ++s)
    add(base + "ours_" + slots[s], [f, s](benchmark::State& st) {
      measure<T>(st, f.lo, f.hi, [&](int32_t n, const T* a, const T*, T* r) { f.table[s](n, a, r); });
    });
  add(base + "libm", [f](benchmark::State& st) {
    measure<T>(st, f.lo, f.hi, [&](int32_t n, const T* a, const T*, T* r) {
      for (int32_t i = 0; i < n; ++i) r[i] = f.libm(a[i]);
    });
  });
  const struct {
    const char* label;
    UnaryPeer<T> fn;
  } peers[] = {{"mvec", f.mvec}, {"sleef_u10", f.sleef_u10}, {"sleef_u35", f.sleef_u35}};
  for (const auto& p : peers) {
    if (p.fn == nullptr) continue;
    auto g = p.fn;
    add(base + p.label, [f, g](benchmark::State& st) {
      measure<T>(st, f.lo, f.hi, [&](int32_t n, const T* a, const T* b, T* r) {
        vector_loop<T>(n, a, b, r, [&](V<T> x, V<T>) { return g(x); });
      });
    });
  }
}

template <typename T>
void register_family(const char* group, const Binary<T>& f) {
  static const char* slots[3] = {"LA", "HA", "EP"};
  const std::string base = std::string(group) + "/" + f.name + "/";
  for (int s = 0; s < 3; ++s)
    add(base + "ours_" + slots[s], [f, s](benchmark::State& st) {
      measure<T>(st, f.lo, f.hi, [&](int32_t n, const T* a, const T* b, T* r) { f.table[s](n, a, b, r); });
    });
  add(base + "libm", [f](benchmark::State& st) {
    measure<T>(st, f.lo, f.hi, [&](int32_t n, const T* a, const T* b, T* r) {
      for (int32_t i = 0; i < n; ++i) r[i] = f.libm(a[i], b[i]);
    });
  });
  const struct {
    const char* label;
    BinaryPeer<T> fn;
  } peers[] = {{"mvec", f.mvec}, {"sleef_u10", f.sleef_u10}, {"sleef_u35", f.sleef_u35}};
  for (const auto& p : peers) {
    if (p.fn == nullptr) continue;
    auto g = p.fn;
    add(base + p.label, [f, g](benchmark::State& st) {
      measure<T>(st, f.lo, f.hi, [&](int32_t n, const T* a, const T* b, T* r) { vector_loop<T>(n, a, b, r, g); });
    });
  }
}

}  // namespace vm_peers

#ifdef QOR_HAVE_MVEC
#define QOR_MVEC(f) f
#else
#define QOR_MVEC(f) nullptr
#endif
#ifdef QOR_HAVE_SLEEF
#define QOR_SLEEF(f) f
#else
#define QOR_SLEEF(f) nullptr
#endif
