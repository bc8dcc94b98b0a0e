// Linear convolution over an (na, nb) grid that crosses every threshold of
// the method choice (direct below N = 512 or S = 64, one transform while
// L < 3 S, overlap-save beyond), beside a plain direct loop and beside a
// convolution with the same method and lengths over FFTW_MEASURE plans.
//
// Names: sigproc_conv/<ours|loop|fftw>/<s|d>/<na>/<nb>; items are output
// values. bench/ratios.py prints the ratios (`conv` for the FFT table).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/harness.h"
#include "sigproc/sigproc.h"

#if defined(QOR_HAVE_FFTW)
#include "tests/support/peer_fft.h"
#endif

namespace {

// Times full linear convolutions of na + nb - 1 outputs over a fixed grid of operand lengths, in
// float and double. Static initialisation registers each grid entry for the library call, a plain
// double loop and, where FFTW is available, a transform-based version. The inputs are
// deterministic sine sequences, so the runners of one entry work on the same numbers. Buffers and
// FFTW plans are made before the timed loop, but the transform of the shorter operand is timed as
// part of each convolution.
struct Lengths {
  int32_t na, nb;
};
constexpr Lengths kGrid[] = {{100, 50},   {400, 100},     {420, 100},    {1000, 63},   {1000, 64},
                             {5000, 10},  {2000, 700},    {10000, 100},  {100000, 1000},
                             {1000000, 50}, {1000000, 64}, {100000, 100000}};

template <typename T>
std::vector<T> data(int64_t n, double phase) {
  std::vector<T> v(static_cast<size_t>(n));
  // Starting at i + 1 avoids a leading sin(0) = 0.
  for (int64_t i = 0; i < n; ++i) v[i] = static_cast<T>(std::sin(phase * static_cast<double>(i + 1)));
  return v;
}

// The two overloads let the templated runner pick the library entry from its pointer types.
int32_t convolve(const float* a, int32_t na, const float* b, int32_t nb, float* d) {
  return sigp_sConvolve(a, na, b, nb, d);
}
int32_t convolve(const double* a, int32_t na, const double* b, int32_t nb, double* d) {
  return sigp_dConvolve(a, na, b, nb, d);
}

template <typename T>
void ours(benchmark::State& state, Lengths l) {
  const auto a = data<T>(l.na, 0.37), b = data<T>(l.nb, 0.71);
  std::vector<T> d(static_cast<size_t>(l.na) + l.nb - 1);
  for (auto _ : state) {
    convolve(a.data(), l.na, b.data(), l.nb, d.data());
    benchmark::DoNotOptimize(d.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(d.size()));
}

template <typename T>
void direct_loop(benchmark::State& state, Lengths l) {
  const auto a = data<T>(l.na, 0.37), b = data<T>(l.nb, 0.71);
  std::vector<T> d(static_cast<size_t>(l.na) + l.nb - 1);
  // The largest product in the grid, 100000 * 100000 = 1e10, stays under this limit. The product
  // is taken in double because it would overflow int32_t.
  if (static_cast<double>(l.na) * l.nb > 2e10) {
    state.SkipWithError("too long for a direct loop");
    return;
  }
  for (auto _ : state) {
    // The loop below accumulates with +=, so each iteration must start from zeros; the clearing is
    // part of the measured time.
    std::fill(d.begin(), d.end(), T(0));
    for (int32_t i = 0; i < l.na; ++i) {
      const T ai = a[i];
      T* out = d.data() + i;
      for (int32_t j = 0; j < l.nb; ++j) out[j] += ai * b[j];
    }
    benchmark::DoNotOptimize(d.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(d.size()));
}

#if defined(QOR_HAVE_FFTW)
// The same method as sigp_*Convolve (one transform of P >= N, or overlap-save
// with M = 2 * (the power of two >= 2 S)), on FFTW plans.
template <typename T>
void fftw_convolution(benchmark::State& state, Lengths l) {
  using A = qor_peer::PeerFft<T>;
  const int64_t L = std::max(l.na, l.nb), S = std::min(l.na, l.nb), N = L + S - 1;
  if (N < 512 || S < 64) {
    state.SkipWithError("the direct method has no FFTW counterpart");
    return;
  }
  const auto x = data<T>(L, 0.37), h = data<T>(S, 0.71);
  std::vector<T> d(static_cast<size_t>(N));
  const bool single = L < 3 * S;
  // One transform needs P >= N, or the circular result would wrap onto itself: 2000 by 700 has N =
  // 2699 and P = 4096. Overlap-save takes the power of two at or above 2 S and doubles it: S = 100
  // gives 256, then 512.
  int64_t P = 1;
  while (P < (single ? N : 2 * S)) P *= 2;
  if (!single) P *= 2;
  const int points = static_cast<int>(P);
  T* X = static_cast<T*>(A::alloc(sizeof(T) * (P + 2)));
  T* H = static_cast<T*>(A::alloc(sizeof(T) * (P + 2)));
  auto* XC = static_cast<typename A::C*>(A::alloc(sizeof(typename A::C) * (P / 2 + 1)));
  auto* HC = static_cast<typename A::C*>(A::alloc(sizeof(typename A::C) * (P / 2 + 1)));
  // Planning with FFTW_MEASURE overwrites the arrays, so they are filled only afterwards. The
  // forward plan also runs on H and HC, which FFTW allows only for arrays matching the planned
  // ones in alignment and placement.
  auto forward = A::r2c(1, &points, X, XC, FFTW_MEASURE);
  auto backward = A::c2r(1, &points, XC, X, FFTW_MEASURE);
  // FFTW's inverse is unnormalised and returns P times the signal; the factor is folded into the
  // spectrum product.
  const T scale = T(1) / static_cast<T>(P);
  auto product = [&] {
    // A real signal's spectrum is conjugate-symmetric, so bins 0 to P / 2 suffice. The product
    // goes into XC and leaves HC intact, which lets one transform of H serve all the blocks.
    for (int64_t k = 0; k <= P / 2; ++k) {
      const T re = XC[k][0] * HC[k][0] - XC[k][1] * HC[k][1];
      const T im = XC[k][0] * HC[k][1] + XC[k][1] * HC[k][0];
      XC[k][0] = re * scale, XC[k][1] = im * scale;
    }
  };
  for (auto _ : state) {
    std::memcpy(H, h.data(), sizeof(T) * S);
    std::fill(H + S, H + P, T(0));
    A::run(forward, H, HC);
    if (single) {
      std::memcpy(X, x.data(), sizeof(T) * L);
      std::fill(X + L, X + P, T(0));
      A::run(forward, X, XC);
      product();
      A::run(backward, XC, X);
      std::memcpy(d.data(), X, sizeof(T) * N);
    } else {
      // In a circular convolution of P points the first S - 1 outputs of a full block are wrapped,
      // leaving D usable ones: P = 512 and S = 100 give 413.
      const int64_t D = P - S + 1;
      for (int64_t pos = 0; pos < N; pos += D) {
        // Later blocks reread the S - 1 inputs before pos and drop as many outputs. The first has
        // no earlier input; it takes at most D values, and the zero padding prevents wrapping.
        const int64_t overlap = pos == 0 ? 0 : S - 1, from = pos - overlap;
        // Since pos < N, from is at most L - 1 and count at least 1. For 10000 by 100 the last
        // block has pos = 9912 and from = 9813, so it reads 187 values and writes the remaining
        // 187 outputs.
        const int64_t count = std::min<int64_t>(L - from, overlap + D);
        std::memcpy(X, x.data() + from, sizeof(T) * count);
        std::fill(X + count, X + P, T(0));
        A::run(forward, X, XC);
        product();
        A::run(backward, XC, X);
        std::memcpy(d.data() + pos, X + overlap, sizeof(T) * std::min<int64_t>(D, N - pos));
      }
    }
    benchmark::DoNotOptimize(d.data());
  }
  state.SetItemsProcessed(state.iterations() * N);
  A::destroy(forward);
  A::destroy(backward);
  A::release(X), A::release(H), A::release(XC), A::release(HC);
}
#endif

template <typename T>
void register_precision(const char* letter) {
  for (const Lengths l : kGrid) {
    const std::string na = std::to_string(l.na), nb = std::to_string(l.nb);
    const auto name = [&](const char* who) { return bench::name("sigproc_conv", who, {letter, na, nb}); };
    // l is captured by value, as the loop variable is gone when the benchmark runs.
    bench::add(name("ours"), [l](benchmark::State& s) { ours<T>(s, l); });
    bench::add(name("loop"), [l](benchmark::State& s) { direct_loop<T>(s, l); });
#if defined(QOR_HAVE_FFTW)
    bench::add(name("fftw"), [l](benchmark::State& s) { fftw_convolution<T>(s, l); });
#endif
  }
}

const bool kRegistered = [] {
  register_precision<float>("s");
  register_precision<double>("d");
  return true;
}();

}  // namespace
