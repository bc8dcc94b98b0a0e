// Float power with one exponent for the whole vector, high accuracy (the
// other kernels and the description of all three are in spowx.cpp). Kept
// apart from them, whose file is scheduled before register allocation: this
// kernel's blocks are faster in the allocator's order.
#include "vm/core/frame.h"
#include "vm/kernels/pow/spowx_paths.h"

using namespace qor_vm::powk;

extern "C" void qor_zam_kernel_sPowx_HA(int32_t n, const float* a, float b, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode, qor_vm::EmptyCall::kAfterSettings>(n, [&] {
    if (special_exponent(n, a, b, r, 1)) return;
    const F4 exponent = splat4(b);
    general_path<8>(
        n, a, b, r, [&](F4 x, I4& flagged) { return pow_lane_ha(x, exponent, flagged); },
        qor_zam_kernel_sPowx_HA_callout);
  });
}

