// The reduction of large doubles modulo pi/2 alone, on 1000 arguments of
// one regime or log-uniform in [1e5, 1e300] (both signs):
// vmtrig/reduce/<who>/<regime>/1000, with who = one_by_one (the
// one-element routine in a loop) or many (the many-element routine).
#include <algorithm>
#include <cstdint>
#include <vector>

#include "bench/harness.h"
#include "vm/shared/sincos/trig.h"
#include "vm/shared/sincos/trig_reduce_vector.h"

namespace {

struct Regime {
  // Points to a string literal, so copies of the struct held by the benchmark lambdas stay valid.
  const char* name;
  double lo, hi;
};
// The first three regimes adjoin without overlap, and the last spans nearly all of them, starting
// a little below 2^17 = 131072. Being log-uniform over 295 decades, it draws only about 1.4% of
// its arguments from below 2^30.
constexpr Regime kRegimes[] = {
    {"below_2p23", 0x1p17, 0x1p23}, {"below_2p30", 0x1p23, 0x1p30}, {"digits", 0x1p30, 1e300},
    {"mixed", 1e5, 1e300}};

const bool registered = [] {
  for (const Regime& regime : kRegimes) {
    // The regime is captured by value because the body runs after this loop has ended.
    bench::add(
        bench::name("vmtrig", "reduce", {"one_by_one", regime.name}),
        [regime](benchmark::State& state) {
          const int64_t n = state.range(0);
          const std::vector<double> x = bench::log_uniform_signed(n, regime.lo, regime.hi, 36);
          // Two doubles per argument, stored side by side: argument k owns r[2k] and r[2k + 1].
          std::vector<double> r(2 * static_cast<size_t>(n));
          std::vector<int32_t> q(static_cast<size_t>(n));
          bench::run_items(state, n, [&] {
            for (int64_t k = 0; k < n; ++k)
              q[static_cast<size_t>(k)] = qor_zam_kernel_TrigReduceLarge(x[static_cast<size_t>(k)], &r[2 * k]);
          });
        },
        {bench::kInCache});
    // The generator gets the same arguments as in the one_by_one case, so the two differ in the
    // routine and its output layout.
    bench::add(
        bench::name("vmtrig", "reduce", {"many", regime.name}),
        [regime](benchmark::State& state) {
          const int64_t n = state.range(0);
          const std::vector<double> x = bench::log_uniform_signed(n, regime.lo, regime.hi, 36);
          // This routine writes its two result parts to separate arrays, not interleaved pairs.
          std::vector<double> r0(static_cast<size_t>(n)), r1(static_cast<size_t>(n));
          std::vector<uint32_t> q(static_cast<size_t>(n));
          bench::run_items(state, n, [&] {
            // Blocks of at most 64; for n = 1000 that is 15 full blocks and a last one of 40,
            // which the min keeps inside the arrays.
            for (int64_t k = 0; k < n; k += 64)
              qor_vm::trig_reduce_vector::reduce_large(static_cast<int32_t>(std::min<int64_t>(64, n - k)),
                                                       &x[static_cast<size_t>(k)], &r0[static_cast<size_t>(k)],
                                                       &r1[static_cast<size_t>(k)], &q[static_cast<size_t>(k)]);
          });
        },
        {bench::kInCache});
  }
  return true;
}();

}  // namespace
