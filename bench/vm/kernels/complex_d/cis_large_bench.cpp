// The complex CIS kernels on large arguments (|x| log-uniform in [1e5,
// 1e300], both signs), where the high-accuracy and enhanced-performance
// slots reduce modulo pi/2: vmtrig/ours_<slot>/zCIS/large/<n>.
#include <utility>
#include <vector>

#include "bench/harness.h"
#include "qor_vm.h"

namespace {

const bool registered = [] {
  const std::pair<const char*, int> slots[] = {{"ours_HA", ZAM_SLOT_HA}, {"ours_LA", ZAM_SLOT_LA},
                                               {"ours_EP", ZAM_SLOT_EP}};
  for (const auto& [who, slot] : slots) {
    bench::add(
        bench::name("vmtrig", who, {"zCIS", "large"}),
        [slot = slot](benchmark::State& state) {
          const int64_t n = state.range(0);
          const std::vector<double> a = bench::log_uniform_signed(n, 1e5, 1e300, 100000);
          std::vector<ComplexDouble> r(static_cast<size_t>(n));
          bench::run_items(state, n, [&] {
            qor_zam_kernel_zCIS_ttab[slot](static_cast<int32_t>(n), a.data(), r.data());
          });
        },
        {bench::kInCache});
  }
  return true;
}();

}  // namespace
