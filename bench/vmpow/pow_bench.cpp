// Power and root kernels beside their peers on the same inputs: the C
// library's scalar functions, its SSE4 vector pow, and SLEEF's SSE4
// functions of matching accuracy (1.0 ulp for high accuracy, 3.5 ulp for
// low accuracy). Items per second; the names say which is which.
#include <benchmark/benchmark.h>
#include <emmintrin.h>

#include <cmath>
#include <random>
#include <vector>

#include "qor_vm.h"

#ifdef QOR_HAVE_SLEEF
#include <sleef.h>
#endif
#ifdef QOR_HAVE_MVEC
// Declared by hand with C linkage: two doubles per vector, two vector arguments.
extern "C" __m128d _ZGVbN2vv_pow(__m128d x, __m128d y);
#endif

namespace {

// Must stay even. The pair loops below step by two with no tail, so an odd length would read and
// write one element past the end.
constexpr size_t kLength = 1000;

// Argument arrays shared by our kernels and the peers. A single generator with a fixed seed feeds
// them all, so adding, removing or moving a draw changes the values that follow it in every array.
struct Inputs {
  std::vector<double> positive, wide, base, exponent, hyp_a, hyp_b;
  Inputs() {
    std::mt19937_64 gen(1);
    std::uniform_real_distribution<double> frac(1.0, 2.0), base_d(0.5, 100.0), exp_d(-10.0, 10.0),
        e(-300.0, 300.0);
    for (size_t i = 0; i < kLength; ++i) {
      // A fraction in [1, 2) is scaled by a power of two, which spreads the magnitudes evenly over
      // the exponents instead of crowding them at the top. The cast truncates toward zero: 1.5
      // with 3.7 gives 1.5 * 2^3 = 12.
      positive.push_back(std::ldexp(frac(gen), static_cast<int>(e(gen))));
      // Odd positions are negative, so this array suits only functions defined for both signs.
      wide.push_back((i & 1 ? -1.0 : 1.0) * std::ldexp(frac(gen), static_cast<int>(e(gen))));
      // With bases in [0.5, 100) and exponents in [-10, 10) the powers stay between about 1e-20
      // and 1e20, far from overflow and underflow.
      base.push_back(base_d(gen));
      exponent.push_back(exp_d(gen));
      // Dividing by ten keeps the exponents within 30 of zero. Over the full range one argument
      // would far more often vanish beside the other.
      hyp_a.push_back(std::ldexp(frac(gen), static_cast<int>(e(gen) / 10.0)));
      hyp_b.push_back(std::ldexp(frac(gen), static_cast<int>(e(gen) / 10.0)));
    }
  }
};
const Inputs& inputs() {
  // The benchmarks keep pointers into these vectors, which stay valid because the object is const
  // and lives until the program exits. The first call comes from register_all.
  static const Inputs in;
  return in;
}

template <typename Body>
void measure(benchmark::State& state, Body&& body) {
  // Allocated once, outside the timed loop, so only the kernel calls are measured.
  std::vector<double> r(kLength);
  for (auto _ : state) {
    body(r.data());
    // Exposing the pointer and then clobbering memory makes the compiler treat the stored results
    // as observed, so it cannot drop the work.
    benchmark::DoNotOptimize(r.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kLength));
}

// ---- Ours -----------------------------------------------------------------------------
void unary_kernel(benchmark::State& state, const ZamKernel_dCbrt* table, int slot, const std::vector<double>* a) {
  // The one table type serves all six unary families in register_all, since their kernels share
  // the signature (length, input, output).
  measure(state, [&](double* r) { table[slot](static_cast<int32_t>(kLength), a->data(), r); });
}
// Slot 0 is LA, 1 is HA and 2 is EP, in the order of the names in register_all.
void pow_kernel(benchmark::State& state, int slot) {
  const auto& in = inputs();
  measure(state, [&](double* r) {
    qor_zam_kernel_dPow_ttab[slot](static_cast<int32_t>(kLength), in.base.data(), in.exponent.data(), r);
  });
}
void hypot_kernel(benchmark::State& state, int slot) {
  const auto& in = inputs();
  measure(state, [&](double* r) {
    qor_zam_kernel_dHypot_ttab[slot](static_cast<int32_t>(kLength), in.hyp_a.data(), in.hyp_b.data(), r);
  });
}

// ---- Peers --------------------------------------------------------------------------------
template <typename F>
void scalar_unary(benchmark::State& state, const std::vector<double>* a, F f) {
  measure(state, [&](double* r) {
    for (size_t i = 0; i < kLength; ++i) r[i] = f((*a)[i]);
  });
}
template <typename F>
void scalar_binary(benchmark::State& state, const std::vector<double>* a, const std::vector<double>* b, F f) {
  measure(state, [&](double* r) {
    for (size_t i = 0; i < kLength; ++i) r[i] = f((*a)[i], (*b)[i]);
  });
}
template <typename F>
void pairs_unary(benchmark::State& state, const std::vector<double>* a, F f) {
  measure(state, [&](double* r) {
    // Unaligned loads and stores are used because the vectors' storage is not declared with any
    // special alignment.
    for (size_t i = 0; i < kLength; i += 2) _mm_storeu_pd(r + i, f(_mm_loadu_pd(a->data() + i)));
  });
}
template <typename F>
void pairs_binary(benchmark::State& state, const std::vector<double>* a, const std::vector<double>* b, F f) {
  measure(state, [&](double* r) {
    for (size_t i = 0; i < kLength; i += 2)
      _mm_storeu_pd(r + i, f(_mm_loadu_pd(a->data() + i), _mm_loadu_pd(b->data() + i)));
  });
}

void register_all() {
  const auto& in = inputs();
  const char* slots[3] = {"LA", "HA", "EP"};
  struct Unary {
    const char* name;
    const ZamKernel_dCbrt* table;
    const std::vector<double>* a;
  } const unary[] = {
      {"Inv", qor_zam_kernel_dInv_ttab, &in.wide},          {"InvSqrt", qor_zam_kernel_dInvSqrt_ttab, &in.positive},
      {"Cbrt", qor_zam_kernel_dCbrt_ttab, &in.wide},        {"InvCbrt", qor_zam_kernel_dInvCbrt_ttab, &in.wide},
      {"Pow2o3", qor_zam_kernel_dPow2o3_ttab, &in.wide},    {"Pow3o2", qor_zam_kernel_dPow3o2_ttab, &in.positive},
  };
  for (const auto& u : unary)
    for (int slot = 0; slot < 3; ++slot)
      benchmark::RegisterBenchmark((std::string("pow/ours/") + u.name + "/" + slots[slot]).c_str(), unary_kernel,
                                   u.table, slot, u.a);
  for (int slot = 0; slot < 3; ++slot) {
    benchmark::RegisterBenchmark((std::string("pow/ours/Pow/") + slots[slot]).c_str(), pow_kernel, slot);
    benchmark::RegisterBenchmark((std::string("pow/ours/Hypot/") + slots[slot]).c_str(), hypot_kernel, slot);
  }
  // The explicit pointer type makes the captureless lambda convert to a plain function pointer, so
  // these scalar peers share one instantiation for each signature.
  benchmark::RegisterBenchmark("pow/libm/Inv", scalar_unary<double (*)(double)>, &in.wide,
                               [](double x) { return 1.0 / x; });
  benchmark::RegisterBenchmark("pow/libm/InvSqrt", scalar_unary<double (*)(double)>, &in.positive,
                               [](double x) { return 1.0 / std::sqrt(x); });
  benchmark::RegisterBenchmark("pow/libm/Cbrt", scalar_unary<double (*)(double)>, &in.wide,
                               [](double x) { return std::cbrt(x); });
  benchmark::RegisterBenchmark("pow/libm/InvCbrt", scalar_unary<double (*)(double)>, &in.wide,
                               [](double x) { return 1.0 / std::cbrt(x); });
  // Squaring first makes the argument positive: -8 gives 64 and then 4. The inputs stay below
  // 2^300 in magnitude, so the square cannot overflow a double.
  benchmark::RegisterBenchmark("pow/libm/Pow2o3", scalar_unary<double (*)(double)>, &in.wide,
                               [](double x) { return std::cbrt(x * x); });
  // Positive inputs only, because a negative base with exponent 1.5 gives NaN.
  benchmark::RegisterBenchmark("pow/libm/Pow3o2", scalar_unary<double (*)(double)>, &in.positive,
                               [](double x) { return std::pow(x, 1.5); });
  benchmark::RegisterBenchmark("pow/libm/Pow", scalar_binary<double (*)(double, double)>, &in.base, &in.exponent,
                               [](double x, double y) { return std::pow(x, y); });
  benchmark::RegisterBenchmark("pow/libm/Hypot", scalar_binary<double (*)(double, double)>, &in.hyp_a, &in.hyp_b,
                               [](double x, double y) { return std::hypot(x, y); });
#ifdef QOR_HAVE_MVEC
  benchmark::RegisterBenchmark("pow/mvec/Pow", pairs_binary<__m128d (*)(__m128d, __m128d)>, &in.base, &in.exponent,
                               _ZGVbN2vv_pow);
#endif
#ifdef QOR_HAVE_SLEEF
  using V1 = __m128d (*)(__m128d);
  using V2 = __m128d (*)(__m128d, __m128d);
  // The unary plus turns the lambda into a function pointer, and V2 gives it the exact type that
  // pairs_binary is instantiated with.
  benchmark::RegisterBenchmark("pow/sleef/Pow/u10", pairs_binary<V2>, &in.base, &in.exponent,
                               V2(+[](__m128d x, __m128d y) { return Sleef_powd2_u10sse4(x, y); }));
  benchmark::RegisterBenchmark("pow/sleef/Cbrt/u10", pairs_unary<V1>, &in.wide,
                               V1(+[](__m128d x) { return Sleef_cbrtd2_u10sse4(x); }));
  benchmark::RegisterBenchmark("pow/sleef/Cbrt/u35", pairs_unary<V1>, &in.wide,
                               V1(+[](__m128d x) { return Sleef_cbrtd2_u35sse4(x); }));
  benchmark::RegisterBenchmark("pow/sleef/Hypot/u05", pairs_binary<V2>, &in.hyp_a, &in.hyp_b,
                               V2(+[](__m128d x, __m128d y) { return Sleef_hypotd2_u05sse4(x, y); }));
  benchmark::RegisterBenchmark("pow/sleef/Hypot/u35", pairs_binary<V2>, &in.hyp_a, &in.hyp_b,
                               V2(+[](__m128d x, __m128d y) { return Sleef_hypotd2_u35sse4(x, y); }));
#endif
  (void)pairs_unary<__m128d (*)(__m128d)>;
}

// One short case for the build check.
void pow_smoke(benchmark::State& state) { pow_kernel(state, 1); }
// The name has no slash after pow, so a filter on "pow/" leaves this case out. Slot 1 is high
// accuracy.
BENCHMARK(pow_smoke);

// The comma expression runs register_all during static initialization and yields 0. This also
// builds the input arrays, whichever benchmarks are then selected.
const int registered = (register_all(), 0);

}  // namespace
