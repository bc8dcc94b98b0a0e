// Float power r[i] = a[i]^b[i], high accuracy, for calls of 8 elements and
// more: the walk of spow_ha.cpp (the same grid of units, the same lane and
// narrowing, the same routine for the lanes off the vector path) with the
// whole walk compiled as one function, so that the lane is inlined into the
// block of eight and the two vectors' chains are scheduled together with
// their constants in registers and their double results never stored. The
// short kernel keeps its own code: there the call of the lane is cheaper
// than the inlined routine path. Every element's operations are those of
// the short kernel, in the same order.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include "vm/core/frame.h"
#include "vm/kernels/pow/spow_ha_long.h"
#include "vm/kernels/pow/spow_loop.h"

namespace qor_vm::powk {

void pow_ha_long(int32_t n, const float* a, const float* b, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&]() __attribute__((flatten)) {
    independent_lanes_finished<8, WideLanes>(
        n, a, b, r,
        [](F4 x, F4 y, WideLanes& wide) __attribute__((always_inline)) {
          I4 flagged;
          wide = pow_lane_ha_wide<true>(x, y, flagged);
          wide.off = flagged | base_off_path(x) | exponent_off_path(y);
          return lane_mask(wide.off);
        },
        [](const WideLanes& wide, bool held) { return held ? narrow_held(wide) : narrow(wide.r0, wide.r1); },
        [&](int32_t i, float x, float y, float) {
          float value;
          const int32_t status = qor_zam_kernel_sPow_HA_callout(&x, &y, &value);
          return qor_vm::settle_element(status, i, a, b, r, value, qor_vm::names::sPow);
        });
  });
}

}  // namespace qor_vm::powk
