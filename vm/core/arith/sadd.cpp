// Float sum r[i] = a[i] + b[i]: one kernel in all three slots.
#include "vm/core/arith/arith_loops.h"
#include "vm/core/family.h"

extern "C" void qor_zam_kernel_sAdd(int32_t n, const float* a, const float* b, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    qor_vm::arith::binary_blocks_of_32<qor_vm::arith::Plus>(n, a, b, r);
  });
}

QOR_VM_FAMILY(s, Add, BINARY, qor_zam_kernel_sAdd, qor_zam_kernel_sAdd, qor_zam_kernel_sAdd,
              0.59f, 0.59f, 0.59f)
