// Basic arithmetic kernels beside a plain loop compiled with the same flags
// and beside memcpy of the result array (the bandwidth bound), in elements
// per second, at n = 1000 (in cache) and n = 1 000 000 (memory).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "qor_vm.h"

namespace {

// Times the vector kernels against a plain loop and a memcpy on the same inputs. A benchmark
// function builds its arrays from the size argument before timing starts, makes one pass over n
// elements per iteration, then calls finish to set the element rate and the label. The inputs
// depend only on the index, a running from 1.0 to 1.976 and b from 0.5 down to 0.467, so sums,
// differences and products stay clear of zero, overflow and subnormals.
template <typename T>
struct Arrays {
  explicit Arrays(int64_t n) : a(n), b(n), r(n) {
    for (int64_t i = 0; i < n; ++i) {
      // At i = 999 the remainders are 22 and 6, so a = 1.022 and b = 0.4994. The cycle lengths
      // share no factor, so a pair (a, b) recurs only after 977 * 331 = 323387 elements.
      a[i] = static_cast<T>(1.0 + 1e-3 * (i % 977));
      b[i] = static_cast<T>(0.5 - 1e-4 * (i % 331));
    }
  }
  std::vector<T> a, b, r;
};

template <typename T>
void finish(benchmark::State& state, Arrays<T>& x, const char* label) {
  benchmark::DoNotOptimize(x.r.data());
  // Counts elements rather than passes: 10 iterations at n = 1000 give 10000 items, from which the
  // library derives the rate.
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetLabel(label);
}

template <typename T, void (*Kernel)(int32_t, const T*, const T*, T*)>
void ours_binary(benchmark::State& state) {
  Arrays<T> x(state.range(0));
  const auto n = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    Kernel(n, x.a.data(), x.b.data(), x.r.data());
    // Makes the compiler treat the results as read after each pass, so stores that the next pass
    // overwrites with equal values are not dropped.
    benchmark::ClobberMemory();
  }
  finish(state, x, "ours");
}

template <typename T, void (*Kernel)(int32_t, const T*, T*)>
void ours_unary(benchmark::State& state) {
  Arrays<T> x(state.range(0));
  const auto n = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    Kernel(n, x.a.data(), x.r.data());
    benchmark::ClobberMemory();
  }
  finish(state, x, "ours");
}

enum class Plain { Abs, Add, Sub, Mul, Sqr };

template <typename T, Plain P>
void plain_loop(benchmark::State& state) {
  Arrays<T> x(state.range(0));
  const int64_t n = state.range(0);
  // The three vectors are separate allocations, so the no-overlap promise holds and the compiler
  // can vectorise without checking for aliasing.
  T* __restrict r = x.r.data();
  const T* __restrict a = x.a.data();
  const T* __restrict b = x.b.data();
  for (auto _ : state) {
    for (int64_t i = 0; i < n; ++i) {
      // P is a compile-time constant, so one of the five statements survives in an instance and
      // the loop carries no branch on the operation.
      if constexpr (P == Plain::Abs) r[i] = std::fabs(a[i]);
      if constexpr (P == Plain::Add) r[i] = a[i] + b[i];
      if constexpr (P == Plain::Sub) r[i] = a[i] - b[i];
      if constexpr (P == Plain::Mul) r[i] = a[i] * b[i];
      if constexpr (P == Plain::Sqr) r[i] = a[i] * a[i];
    }
    benchmark::ClobberMemory();
  }
  finish(state, x, "plain loop");
}

template <typename T>
void copy_bandwidth(benchmark::State& state) {
  Arrays<T> x(state.range(0));
  for (auto _ : state) {
    std::memcpy(x.r.data(), x.a.data(), sizeof(T) * state.range(0));
    benchmark::ClobberMemory();
  }
  finish(state, x, "memcpy");
}

// Registers two sizes per benchmark, which the functions read back as state.range(0). Both fit the
// int32_t count the kernels take.
#define QOR_SIZES ->Arg(1000)->Arg(1000000)
BENCHMARK(ours_binary<double, _zamdAdd>)->Name("vm/dAdd/ours") QOR_SIZES;
BENCHMARK(plain_loop<double, Plain::Add>)->Name("vm/dAdd/plain") QOR_SIZES;
BENCHMARK(ours_binary<double, _zamdSub>)->Name("vm/dSub/ours") QOR_SIZES;
BENCHMARK(plain_loop<double, Plain::Sub>)->Name("vm/dSub/plain") QOR_SIZES;
BENCHMARK(ours_binary<double, _zamdMul>)->Name("vm/dMul/ours") QOR_SIZES;
BENCHMARK(plain_loop<double, Plain::Mul>)->Name("vm/dMul/plain") QOR_SIZES;
BENCHMARK(ours_unary<double, _zamdSqr>)->Name("vm/dSqr/ours") QOR_SIZES;
BENCHMARK(plain_loop<double, Plain::Sqr>)->Name("vm/dSqr/plain") QOR_SIZES;
BENCHMARK(ours_unary<double, _zamdAbs>)->Name("vm/dAbs/ours") QOR_SIZES;
BENCHMARK(plain_loop<double, Plain::Abs>)->Name("vm/dAbs/plain") QOR_SIZES;
BENCHMARK(copy_bandwidth<double>)->Name("vm/d/memcpy") QOR_SIZES;
// The float group halves the bytes per element, so its rates compare with the float memcpy and not
// with the double one.
BENCHMARK(ours_binary<float, _zamsAdd>)->Name("vm/sAdd/ours") QOR_SIZES;
BENCHMARK(plain_loop<float, Plain::Add>)->Name("vm/sAdd/plain") QOR_SIZES;
BENCHMARK(ours_binary<float, _zamsSub>)->Name("vm/sSub/ours") QOR_SIZES;
BENCHMARK(plain_loop<float, Plain::Sub>)->Name("vm/sSub/plain") QOR_SIZES;
BENCHMARK(ours_binary<float, _zamsMul>)->Name("vm/sMul/ours") QOR_SIZES;
BENCHMARK(plain_loop<float, Plain::Mul>)->Name("vm/sMul/plain") QOR_SIZES;
BENCHMARK(ours_unary<float, _zamsSqr>)->Name("vm/sSqr/ours") QOR_SIZES;
BENCHMARK(plain_loop<float, Plain::Sqr>)->Name("vm/sSqr/plain") QOR_SIZES;
BENCHMARK(ours_unary<float, _zamsAbs>)->Name("vm/sAbs/ours") QOR_SIZES;
BENCHMARK(plain_loop<float, Plain::Abs>)->Name("vm/sAbs/plain") QOR_SIZES;
BENCHMARK(copy_bandwidth<float>)->Name("vm/s/memcpy") QOR_SIZES;
#undef QOR_SIZES

// The short case bench.smoke runs.
BENCHMARK(ours_binary<double, _zamdAdd>)->Name("vm/dAdd/smoke")->Arg(64);

}  // namespace
