// The vector-math table: every function-and-type pair of the function list,
// its three slots beside the C library's SSE4 vector function and SLEEF's SSE4
// functions (the high-accuracy slot beside SLEEF u10, the others beside u35,
// or the nearest accuracy SLEEF has), at n = 1, 16, 1000 and 10^6, all of one
// pair and count timed in alternating batches on the same arrays:
//   vmtable/interleaved/<pair>/<n>
// with counters ours_LA_ns, ours_HA_ns, ours_EP_ns, mvec_ns, sleef_<v>_ns
// (nanoseconds per element, the fastest batch of each) and a label naming
// the argument range and the SLEEF variants. Batches: 512 calls of one
// element, 64 calls of 16, 4 calls of 1000 and one call of 10^6 elements, on
// distinct windows of the arrays. The arguments come from the pair's row
// (bench/vm/kernels/<group>/, bench/vm/core/); a pair without a row gets
// [-1, 1] and no peers, and says so.
//   make bench-vm-table    runs it and prints the table (bench/ratios.py vm).
#include <string>

#include "bench/harness.h"
#include "bench/vector_peers.h"

namespace {

using bench::vm::Callable;

int calls_for(int64_t n) {
  if (n <= 1) return 512;
  if (n <= 16) return 64;
  if (n <= 1000) return 4;
  return 1;
}

void table_case(benchmark::State& state, const bench::vm::Pair& pair) {
  const auto n = static_cast<int32_t>(state.range(0));
  const bench::vm::Row* found = bench::vm::find_row(pair.name);
  const bench::vm::Row fallback{pair.name, {-1.0, 1.0}, {}, nullptr, nullptr, {}, {}};
  const bench::vm::Row& row = found != nullptr ? *found : fallback;
  const int calls = calls_for(n);
  const bench::vm::Inputs inputs(pair, row, n, calls);
  const bench::vm::Arrays& arrays = inputs.arrays();

  bench::Interleaved variants;
  static const char* const kSlots[3] = {"ours_LA", "ours_HA", "ours_EP"};
  for (int s = 0; s < 3; ++s) {
    const Callable call = bench::vm::ours(pair, s);
    variants.add(kSlots[s], [call, calls, n, &arrays] { call(calls, n, arrays); });
  }
  if (row.mvec != nullptr) {
    const Callable call{row.mvec, nullptr};
    variants.add("mvec", [call, calls, n, &arrays] { call(calls, n, arrays); });
  }
  std::string high = "-", low = "-";
  for (const bench::vm::Peer* p : {&row.sleef_high, &row.sleef_low}) {
    if (p->batch == nullptr) continue;
    const std::string label = std::string("sleef_") + p->variant;
    (p == &row.sleef_high ? high : low) = label;
    if (p == &row.sleef_low && row.sleef_high.batch == p->batch) continue;
    const Callable call{p->batch, nullptr};
    variants.add(label, [call, calls, n, &arrays] { call(calls, n, arrays); });
  }
  state.SetLabel("range=" + row.a.text() + (row.b.empty() ? "" : " b=" + row.b.text()) +
                 ";sleef_high=" + high + ";sleef_low=" + low + (found == nullptr ? ";norow" : ""));
  variants.run(state, static_cast<int64_t>(n) * calls);
}

const bool registered = [] {
  for (const bench::vm::Pair& pair : bench::vm::pairs()) {
    const bench::vm::Pair p = pair;
    bench::add(bench::name("vmtable", "interleaved", {pair.name}),
               [p](benchmark::State& state) { table_case(state, p); }, {1, 16, 1000, 1000000})
        ->Iterations(1);
  }
  return true;
}();

}  // namespace
