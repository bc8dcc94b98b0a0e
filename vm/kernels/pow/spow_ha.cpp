// Float power r[i] = a[i]^b[i], high accuracy: the double lane of
// float_pow.h, two vectors per block, lanes off the vector path through the
// scalar routine of spow.cpp. Kept apart from the other two kernels, whose
// file is scheduled before register allocation: this block is faster in
// the allocator's order.
#include "vm/core/frame.h"
#include "vm/kernels/pow/spow_ha_long.h"
#include "vm/kernels/pow/spow_loop.h"

using namespace qor_vm::powk;

// The double lane's results are narrowed once the unit is tested: in a unit
// with a lane off the vector path (which can hold any double there), the
// narrowing first takes such a lane's value where it would overflow as 1
// (narrow_held), and a clean unit narrows as it is. An infinite exponent's
// lane is computed with b = 0 (inf - inf otherwise).
// Calls of 8 and more take the walk of spow_ha_long.cpp (the same results).
extern "C" void qor_zam_kernel_sPow_HA(int32_t n, const float* a, const float* b, float* r) {
  if (n >= 8) return pow_ha_long(n, a, b, r);
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    // The lane is inlined so that the vectors of a step overlap their chains.
    independent_lanes_finished<8, WideLanes>(
        n, a, b, r,
        [](F4 x, F4 y, WideLanes& wide) __attribute__((flatten)) {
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
