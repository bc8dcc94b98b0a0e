// Float power with one exponent for the whole vector, high accuracy (the
// other kernels and the description of all three are in spowx.cpp). Kept
// apart from them, whose file is scheduled before register allocation: this
// kernel's blocks are faster in the allocator's order.
#include "vm/core/frame.h"
#include "vm/kernels/pow/spow_ha_long.h"
#include "vm/kernels/pow/spowx_paths.h"

using namespace qor_vm::powk;

// The double lane's results are narrowed once the unit is tested: in a unit
// with a lane off the vector path (which can hold any double there), the
// narrowing first takes such a lane's value where it would overflow as 1
// (narrow_held), and a clean unit narrows as it is. An infinite or NaN
// exponent sends every lane to the routine; the lanes are then computed
// with the exponent 0 (inf - inf otherwise).
// Calls of 8 and more take the walk of spowx_ha_long.cpp (the same results).
extern "C" void qor_zam_kernel_sPowx_HA(int32_t n, const float* a, float b, float* r) {
  if (n >= 8) return powx_ha_long(n, a, b, r);
  qor_vm::kernel_call<qor_vm::Settings::kMode, qor_vm::EmptyCall::kAfterSettings>(n, [&] {
    if (special_exponent(n, a, b, r, 1)) return;
    const F4 given = splat4(b);
    const I4 all = exponent_off_path(given);
    const F4 exponent = from_bits(bits(given) & ~reinterpret_cast<U4>(all));
    // The lane is inlined so that the vectors of a step overlap their chains.
    independent_lanes_finished<8, WideLanes>(
        n, a, nullptr, r,
        [&](F4 x, F4, WideLanes& wide) __attribute__((flatten)) {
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
