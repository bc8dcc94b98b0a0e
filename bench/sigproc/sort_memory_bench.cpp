// The radix sorts beside std::sort (10^3 to 10^7 values), and fill and copy
// beside memset and memcpy (4 KiB to 64 MiB).
//
// Names: sigproc_sort/<ours|std>/<s|d>/<n> (items: values, each run sorting a
// fresh copy of the same random data, the copy included for both) and
// sigproc_memory/<ours|libc>/<fill|copy>/<bytes> (items: bytes).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bench/harness.h"
#include "sigproc/sigproc.h"

namespace {

int32_t radix_sort(double* d, double* t, int32_t n) { return sigp_dSortRadixAscend(d, t, n); }
int32_t radix_sort(float* d, float* t, int32_t n) { return sigp_sSortRadixAscend(d, t, n); }

// Each run sorts a fresh copy of the same values in [-1e6, 1e6].
template <typename T, typename Sort>
void sort_copy(benchmark::State& state, Sort&& sort) {
  const int64_t n = state.range(0);
  const std::vector<T> original = bench::uniform<T>(n, -1e6, 1e6, 88172645463325252ull);
  std::vector<T> data(static_cast<size_t>(n));
  bench::run_items(state, n, [&] {
    std::memcpy(data.data(), original.data(), sizeof(T) * static_cast<size_t>(n));
    sort(data);
    benchmark::DoNotOptimize(data.data());
  });
}

template <typename T>
void register_sorts(const char* letter) {
  const auto name = [&](const char* who) { return bench::name("sigproc_sort", who, {letter}); };
  bench::add(name("ours"), [](benchmark::State& s) {
    std::vector<T> temp(static_cast<size_t>(s.range(0)));
    sort_copy<T>(s, [&](std::vector<T>& d) {
      radix_sort(d.data(), temp.data(), static_cast<int32_t>(d.size()));
    });
  })->RangeMultiplier(10)->Range(1000, 10000000);
  bench::add(name("std"), [](benchmark::State& s) {
    sort_copy<T>(s, [](std::vector<T>& d) { std::sort(d.begin(), d.end()); });
  })->RangeMultiplier(10)->Range(1000, 10000000);
}

// Bytes per second of one fill or copy of n bytes; the arrays carry 64 spare
// bytes so that a routine reading or writing whole vectors stays inside them.
template <typename Op>
void bytes(benchmark::State& state, Op&& op) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  std::vector<uint8_t> src(static_cast<size_t>(n) + 64, 1), dst(static_cast<size_t>(n) + 64, 1);
  for (auto _ : state) {
    op(src.data(), dst.data(), n);
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetBytesProcessed(state.iterations() * n);
}

void register_memory() {
  const auto add = [](const char* who, const char* what, void (*op)(const uint8_t*, uint8_t*, int32_t)) {
    bench::add(bench::name("sigproc_memory", who, {what}),
               [op](benchmark::State& s) { bytes(s, op); })
        ->RangeMultiplier(4)
        ->Range(4096, 64 << 20);
  };
  add("ours", "fill", [](const uint8_t*, uint8_t* d, int32_t n) { sigp_FillZeroBytes(d, n); });
  add("libc", "fill", [](const uint8_t*, uint8_t* d, int32_t n) { std::memset(d, 0, static_cast<size_t>(n)); });
  add("ours", "copy", [](const uint8_t* s, uint8_t* d, int32_t n) { sigp_CopyBytes(s, d, n); });
  add("libc", "copy", [](const uint8_t* s, uint8_t* d, int32_t n) { std::memcpy(d, s, static_cast<size_t>(n)); });
}

const bool kRegistered = [] {
  register_sorts<double>("d");
  register_sorts<float>("s");
  register_memory();
  return true;
}();

}  // namespace
