// Benchmark program entry; each benchmark file registers its own cases, and
// registrations that need another file's rows run here, before the runs.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/harness.h"

namespace {
// memcpy bandwidth: the ceiling any elementwise kernel is measured against.
void smoke_memcpy_bandwidth(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  std::vector<double> a(n, 1.0), r(n);
  for (auto _ : state) {
    std::memcpy(r.data(), a.data(), n * sizeof(double));
    benchmark::DoNotOptimize(r.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
}
BENCHMARK(smoke_memcpy_bandwidth)->Arg(1000)->Arg(1000000);
}  // namespace

int main(int argc, char** argv) {
  bench::run_deferred();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
