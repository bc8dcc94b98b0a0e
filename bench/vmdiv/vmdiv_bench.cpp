// Division and rounding kernels beside a plain loop of the same operation
// (the compiler's own vectorised a[i] / b[i], floor, round, rint), on the
// same arrays, in elements per second. Names: "zam" our kernel, "loop" the
// plain loop.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "qor_vm.h"

namespace {

// Measures division and rounding kernels against plain loops over identical data. Each benchmark
// builds an Arrays object from its size argument before timing starts, runs its kernel or loop
// once per iteration from a (and b) into r, and passes the object to finish() for the throughput
// figure. The kernels and scalar functions are template arguments, so each registration below
// instantiates its own benchmark.
template <typename T>
struct Arrays {
  explicit Arrays(size_t n) : a(n), b(n), r(n) {
    // The fixed seed gives equal inputs to the variants of one type and size, so their times are
    // comparable.
    std::mt19937 generator(7);
    std::uniform_real_distribution<double> uniform(-1e4, 1e4);
    for (size_t i = 0; i < n; ++i) {
      a[i] = static_cast<T>(uniform(generator));
      // The shift puts divisors between 90000 and 110000, so none is zero, and quotients stay
      // below about 0.112 in magnitude.
      b[i] = static_cast<T>(uniform(generator) + 1e5);
    }
  }
  std::vector<T> a, b, r;
};

template <typename T>
void finish(benchmark::State& state, Arrays<T>& arrays) {
  benchmark::DoNotOptimize(arrays.r.data());
  benchmark::ClobberMemory();
  // Iterations times length makes the reported rate elements per second rather than calls per
  // second.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(arrays.a.size()));
}

// ---- Division ------------------------------------------------------------------------------
template <typename T, void (*Kernel)(int32_t, const T*, const T*, T*)>
void zam_div(benchmark::State& state) {
  Arrays<T> x(static_cast<size_t>(state.range(0)));
  // The kernels take a 32-bit length; the largest size registered here, 100000, fits easily.
  const auto n = static_cast<int32_t>(x.a.size());
  for (auto _ : state) {
    Kernel(n, x.a.data(), x.b.data(), x.r.data());
    // Forces the results to count as written in each iteration, so repeated identical work is not
    // dropped.
    benchmark::ClobberMemory();
  }
  finish(state, x);
}

template <typename T>
void loop_div(benchmark::State& state) {
  Arrays<T> x(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    // The division is visible to the compiler, which may vectorise it as the build flags allow.
    for (size_t i = 0; i < x.a.size(); ++i) x.r[i] = x.a[i] / x.b[i];
    benchmark::ClobberMemory();
  }
  finish(state, x);
}

// For double the three arrays take 24 KB at 1000 elements and 2.4 MB at 100000, so the two sizes
// load the caches differently.
BENCHMARK(zam_div<double, _zamdDiv_HA>)->Name("div/double/zam_HA")->Arg(1000)->Arg(100000);
BENCHMARK(zam_div<double, _zamdDiv_50>)->Name("div/double/zam_LA")->Arg(1000)->Arg(100000);
BENCHMARK(loop_div<double>)->Name("div/double/loop")->Arg(1000)->Arg(100000);
BENCHMARK(zam_div<float, _zamsDiv_HA>)->Name("div/float/zam_HA")->Arg(1000)->Arg(100000);
BENCHMARK(zam_div<float, _zamsDiv_21>)->Name("div/float/zam_LA")->Arg(1000)->Arg(100000);
BENCHMARK(zam_div<float, _zamsDiv_11>)->Name("div/float/zam_EP")->Arg(1000)->Arg(100000);
BENCHMARK(loop_div<float>)->Name("div/float/loop")->Arg(1000)->Arg(100000);
BENCHMARK(zam_div<double, _zamdDiv_50>)->Name("smoke_div_double_LA")->Arg(64);

// ---- Rounding ------------------------------------------------------------------------------
template <typename T, void (*Kernel)(int32_t, const T*, T*)>
void zam_round(benchmark::State& state) {
  Arrays<T> x(static_cast<size_t>(state.range(0)));
  const auto n = static_cast<int32_t>(x.a.size());
  for (auto _ : state) {
    Kernel(n, x.a.data(), x.r.data());
    benchmark::ClobberMemory();
  }
  finish(state, x);
}

// Function is a compile-time argument, so the call can be inlined into the loop.
template <typename T, T (*Function)(T)>
void loop_round(benchmark::State& state) {
  Arrays<T> x(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    for (size_t i = 0; i < x.a.size(); ++i) x.r[i] = Function(x.a[i]);
    benchmark::ClobberMemory();
  }
  finish(state, x);
}

// std::floor is overloaded; a wrapper with one signature can be named directly as a template
// argument.
double floor_double(double x) { return std::floor(x); }
// Ties go away from zero, so 2.5 gives 3.
double round_double(double x) { return std::round(x); }
// Follows the current rounding mode; under the default, ties go to even and 2.5 gives 2.
double rint_double(double x) { return std::rint(x); }
// A float argument selects the float overload, so nothing is widened to double.
float floor_float(float x) { return std::floor(x); }
float round_float(float x) { return std::round(x); }
float rint_float(float x) { return std::rint(x); }

BENCHMARK(zam_round<double, _zamdFloor>)->Name("floor/double/zam")->Arg(1000)->Arg(100000);
BENCHMARK(loop_round<double, floor_double>)->Name("floor/double/loop")->Arg(1000)->Arg(100000);
BENCHMARK(zam_round<double, _zamdRound>)->Name("round/double/zam")->Arg(1000)->Arg(100000);
BENCHMARK(loop_round<double, round_double>)->Name("round/double/loop")->Arg(1000)->Arg(100000);
BENCHMARK(zam_round<double, _zamdRint>)->Name("rint/double/zam")->Arg(1000)->Arg(100000);
BENCHMARK(loop_round<double, rint_double>)->Name("rint/double/loop")->Arg(1000)->Arg(100000);
BENCHMARK(zam_round<float, _zamsFloor>)->Name("floor/float/zam")->Arg(1000)->Arg(100000);
BENCHMARK(loop_round<float, floor_float>)->Name("floor/float/loop")->Arg(1000)->Arg(100000);
BENCHMARK(zam_round<float, _zamsRound>)->Name("round/float/zam")->Arg(1000)->Arg(100000);
BENCHMARK(loop_round<float, round_float>)->Name("round/float/loop")->Arg(1000)->Arg(100000);
BENCHMARK(zam_round<float, _zamsRint>)->Name("rint/float/zam")->Arg(1000)->Arg(100000);
BENCHMARK(loop_round<float, rint_float>)->Name("rint/float/loop")->Arg(1000)->Arg(100000);
// A short run of 64 elements that exercises the path quickly.
BENCHMARK(zam_round<float, _zamsRound>)->Name("smoke_round_float")->Arg(64);

}  // namespace
