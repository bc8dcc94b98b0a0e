// The radix sorts beside std::sort (10^3 to 10^7 values), and fill and copy
// beside memset and memcpy (4 KiB to 64 MiB).
//
// Names: sigproc_sort/<ours|std>/<s|d>/<n> (items: values, each run sorting a
// fresh copy of the same random data, the copy included for both) and
// sigproc_memory/<ours|libc>/<fill|copy>/<bytes> (items: bytes).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sigproc/sigproc.h"

namespace {

template <typename T>
std::vector<T> random_data(int64_t n) {
  std::vector<T> v(static_cast<size_t>(n));
  uint64_t s = 88172645463325252ull;
  for (auto& x : v) {
    s ^= s << 13, s ^= s >> 7, s ^= s << 17;
    x = static_cast<T>(static_cast<double>(s >> 11) * 0x1p-53 * 2e6 - 1e6);
  }
  return v;
}

int32_t radix_sort(double* d, double* t, int32_t n) { return sigp_dSortRadixAscend(d, t, n); }
int32_t radix_sort(float* d, float* t, int32_t n) { return sigp_sSortRadixAscend(d, t, n); }

template <typename T>
void sort_ours(benchmark::State& state) {
  const int64_t n = state.range(0);
  const auto original = random_data<T>(n);
  std::vector<T> data(n), temp(n);
  for (auto _ : state) {
    std::memcpy(data.data(), original.data(), sizeof(T) * n);
    radix_sort(data.data(), temp.data(), static_cast<int32_t>(n));
    benchmark::DoNotOptimize(data.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}

template <typename T>
void sort_std(benchmark::State& state) {
  const int64_t n = state.range(0);
  const auto original = random_data<T>(n);
  std::vector<T> data(n);
  for (auto _ : state) {
    std::memcpy(data.data(), original.data(), sizeof(T) * n);
    std::sort(data.begin(), data.end());
    benchmark::DoNotOptimize(data.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void fill_ours(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  std::vector<uint8_t> d(n + 64, 1);
  for (auto _ : state) {
    sigp_FillZeroBytes(d.data(), n);
    benchmark::DoNotOptimize(d.data());
  }
  state.SetBytesProcessed(state.iterations() * n);
}
void fill_libc(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  std::vector<uint8_t> d(n + 64, 1);
  for (auto _ : state) {
    std::memset(d.data(), 0, static_cast<size_t>(n));
    benchmark::DoNotOptimize(d.data());
  }
  state.SetBytesProcessed(state.iterations() * n);
}
void copy_ours(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  std::vector<uint8_t> s(n + 64, 1), d(n + 64);
  for (auto _ : state) {
    sigp_CopyBytes(s.data(), d.data(), n);
    benchmark::DoNotOptimize(d.data());
  }
  state.SetBytesProcessed(state.iterations() * n);
}
void copy_libc(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  std::vector<uint8_t> s(n + 64, 1), d(n + 64);
  for (auto _ : state) {
    std::memcpy(d.data(), s.data(), static_cast<size_t>(n));
    benchmark::DoNotOptimize(d.data());
  }
  state.SetBytesProcessed(state.iterations() * n);
}

BENCHMARK(sort_ours<double>)->Name("sigproc_sort/ours/d")->RangeMultiplier(10)->Range(1000, 10000000);
BENCHMARK(sort_std<double>)->Name("sigproc_sort/std/d")->RangeMultiplier(10)->Range(1000, 10000000);
BENCHMARK(sort_ours<float>)->Name("sigproc_sort/ours/s")->RangeMultiplier(10)->Range(1000, 10000000);
BENCHMARK(sort_std<float>)->Name("sigproc_sort/std/s")->RangeMultiplier(10)->Range(1000, 10000000);
BENCHMARK(fill_ours)->Name("sigproc_memory/ours/fill")->RangeMultiplier(4)->Range(4096, 64 << 20);
BENCHMARK(fill_libc)->Name("sigproc_memory/libc/fill")->RangeMultiplier(4)->Range(4096, 64 << 20);
BENCHMARK(copy_ours)->Name("sigproc_memory/ours/copy")->RangeMultiplier(4)->Range(4096, 64 << 20);
BENCHMARK(copy_libc)->Name("sigproc_memory/libc/copy")->RangeMultiplier(4)->Range(4096, 64 << 20);

}  // namespace
