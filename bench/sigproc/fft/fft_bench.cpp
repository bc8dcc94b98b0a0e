// The real FFT beside FFTW's r2c and c2r plans of the same size and placement,
// made with FFTW_ESTIMATE and with FFTW_MEASURE: forward and inverse, float
// and double, in place and out of place, orders 5 to 24 (25 and up with
// --benchmark_filter naming them; they are registered but skipped unless the
// environment variable QOR_BENCH_LARGE_FFT is set).
//
// Names: sigproc_fft/<ours|fftw_estimate|fftw_measure>/<s|d>/<fwd|inv>/<inplace|outplace>/<order>.
// Items are N log2 N butterfly units, so items per second compare directly;
// bench/ratios.py prints the ratios (`fft` for the table of orders 5 to 20).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/harness.h"
#include "sigproc/fft/fft.h"

#if defined(QOR_HAVE_FFTW)
#include "tests/support/peer_fft.h"
#endif

namespace {

constexpr int kFirstOrder = 5, kLastOrder = 24, kLargestOrder = 29;

bool large_enabled() { return std::getenv("QOR_BENCH_LARGE_FFT") != nullptr; }

template <typename T>
T* aligned_array(int64_t n) {
  T* p = static_cast<T*>(std::aligned_alloc(64, static_cast<size_t>((n * sizeof(T) + 63) / 64 * 64)));
  for (int64_t i = 0; i < n; ++i) p[i] = static_cast<T>(std::sin(0.37 * static_cast<double>(i)) * 0.5);
  return p;
}

template <typename T>
struct Ours;
template <>
struct Ours<float> {
  using Spec = SigpFftSpec;
  static int32_t make(Spec** s, int o) { return sigp_sRealFftInitAlloc(s, o, 8, 0); }
  static void release(Spec* s) { sigp_sRealFftFree(s); }
  static int32_t buffer(const Spec* s, int32_t* b) { return sigp_sRealFftGetBufSize(s, b); }
  static void run(bool inv, const float* a, float* b, const Spec* s, void* w) {
    (inv ? sigp_sRealFftInv : sigp_sRealFftFwd)(a, b, s, w);
  }
};
template <>
struct Ours<double> {
  using Spec = SigpFftSpecDouble;
  static int32_t make(Spec** s, int o) { return sigp_dRealFftInitAlloc(s, o, 8, 0); }
  static void release(Spec* s) { sigp_dRealFftFree(s); }
  static int32_t buffer(const Spec* s, int32_t* b) { return sigp_dRealFftGetBufSize(s, b); }
  static void run(bool inv, const double* a, double* b, const Spec* s, void* w) {
    (inv ? sigp_dRealFftInv : sigp_dRealFftFwd)(a, b, s, w);
  }
};

template <typename T>
void ours(benchmark::State& state, bool inverse, bool in_place, int order) {
  if (order > kLastOrder && !large_enabled()) {
    state.SkipWithError("set QOR_BENCH_LARGE_FFT to run orders above 24");
    return;
  }
  const int64_t N = int64_t{1} << order;
  typename Ours<T>::Spec* spec = nullptr;
  Ours<T>::make(&spec, order);
  int32_t work_bytes = 0;
  Ours<T>::buffer(spec, &work_bytes);
  void* work = work_bytes > 0 ? std::aligned_alloc(64, static_cast<size_t>((work_bytes + 63) / 64 * 64)) : nullptr;
  T* src = aligned_array<T>(N);
  T* dst = in_place ? src : aligned_array<T>(N);
  for (auto _ : state) {
    Ours<T>::run(inverse, src, dst, spec, work);
    benchmark::DoNotOptimize(dst);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * N * order);
  if (!in_place) std::free(dst);
  std::free(src);
  std::free(work);
  Ours<T>::release(spec);
}

#if defined(QOR_HAVE_FFTW)
template <typename T>
void fftw(benchmark::State& state, bool inverse, bool in_place, int order, unsigned flags) {
  if (order > kLastOrder && !large_enabled()) {
    state.SkipWithError("set QOR_BENCH_LARGE_FFT to run orders above 24");
    return;
  }
  const int64_t N = int64_t{1} << order;
  // MEASURE planning is bounded per plan (it runs once per size: FFTW keeps
  // its wisdom for the process).
  fftw_set_timelimit(5.0);
  fftwf_set_timelimit(5.0);
  // The complex side holds N/2 + 1 values; in place shares one padded array.
  T* real = aligned_array<T>(N + 2);
  T* complex = in_place ? real : aligned_array<T>(N + 2);
  using F = qor_peer::PeerFft<T>;
  using C = typename F::C;
  const int points = static_cast<int>(N);
  typename F::Plan plan = inverse ? F::c2r(1, &points, reinterpret_cast<C*>(complex), real, flags)
                                  : F::r2c(1, &points, real, reinterpret_cast<C*>(complex), flags);
  for (int64_t i = 0; i < N + 2; ++i) real[i] = static_cast<T>(std::sin(0.37 * static_cast<double>(i)) * 0.5);
  if (!in_place) std::memcpy(complex, real, sizeof(T) * static_cast<size_t>(N + 2));
  for (auto _ : state) {
    F::run(plan);
    benchmark::DoNotOptimize(real);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * N * order);
  F::destroy(plan);
  if (!in_place) std::free(complex);
  std::free(real);
}
#endif

template <typename T>
void register_precision(const char* letter) {
  for (int order = kFirstOrder; order <= kLargestOrder; ++order) {
    for (const bool inverse : {false, true}) {
      for (const bool in_place : {true, false}) {
        const std::string o = std::to_string(order);
        const auto name = [&](const char* who) {
          return bench::name("sigproc_fft", who, {letter, inverse ? "inv" : "fwd", in_place ? "inplace" : "outplace", o});
        };
        bench::add(name("ours"), [=](benchmark::State& s) { ours<T>(s, inverse, in_place, order); });
#if defined(QOR_HAVE_FFTW)
        bench::add(name("fftw_estimate"),
                   [=](benchmark::State& s) { fftw<T>(s, inverse, in_place, order, unsigned{FFTW_ESTIMATE}); });
        bench::add(name("fftw_measure"),
                   [=](benchmark::State& s) { fftw<T>(s, inverse, in_place, order, unsigned{FFTW_MEASURE}); });
#endif
      }
    }
  }
}

const bool kRegistered = [] {
  register_precision<float>("s");
  register_precision<double>("d");
  return true;
}();

}  // namespace
