// Float power with one exponent for the whole vector, high accuracy, for
// calls of 8 elements and more: the walk of spowx_ha.cpp (the same exponent
// cases, grid of units, lane, narrowing and routine) compiled as one
// function, so that the lane is inlined into the block of eight and the two
// vectors' chains are scheduled together with their constants in registers
// and their double results never stored. Every element's operations are
// those of the short kernel, in the same order.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include "vm/core/frame.h"
#include "vm/kernels/pow/spow_ha_long.h"
#include "vm/kernels/pow/spowx_paths.h"

namespace qor_vm::powk {

void powx_ha_long(int32_t n, const float* a, float b, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode, qor_vm::EmptyCall::kAfterSettings>(n, [&]() __attribute__((flatten)) {
    if (special_exponent(n, a, b, r, 1)) return;
    const F4 given = splat4(b);
    const I4 all = exponent_off_path(given);
    const F4 exponent = from_bits(bits(given) & ~reinterpret_cast<U4>(all));
    independent_lanes_finished<8, WideLanes>(
        n, a, nullptr, r,
        [&](F4 x, F4, WideLanes& wide) __attribute__((always_inline)) {
          I4 flagged;
          wide = pow_lane_ha_wide<false>(x, exponent, flagged);
          wide.off = flagged | base_off_path(x) | all;
          return lane_mask(wide.off);
        },
        [](const WideLanes& wide, bool held) { return held ? narrow_held(wide) : narrow(wide.r0, wide.r1); },
        [&](int32_t i, float x, float, float) {
          float value;
          const int32_t status = qor_zam_kernel_sPowx_HA_callout(&x, &b, &value);
          return qor_vm::settle_element(status, i, a, a, r, value, qor_vm::names::sPowx);
        });
  });
}

}  // namespace qor_vm::powk
