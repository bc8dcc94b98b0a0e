// Float power r[i] = a[i]^b[i], high accuracy: the double lane of
// float_pow.h, two vectors per block, lanes off the vector path through the
// scalar routine of spow.cpp. Kept apart from the other two kernels, whose
// file is scheduled before register allocation: this block is faster in
// the allocator's order.
#include "vm/core/frame.h"
#include "vm/kernels/pow/spow_loop.h"

using namespace qor_vm::powk;

extern "C" void qor_zam_kernel_sPow_HA(int32_t n, const float* a, const float* b, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    // The lane is inlined so that the vectors of a step overlap their chains.
    spow_kernel<8>(
        n, a, b, r,
        [](F4 x, F4 y, I4& flagged) __attribute__((flatten)) { return pow_lane_ha(x, y, flagged); },
        qor_zam_kernel_sPow_HA_callout);
  });
}
