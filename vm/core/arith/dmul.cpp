// Double product r[i] = a[i] * b[i]: one kernel in all three slots.
#include "vm/core/arith/arith_loops.h"
#include "vm/core/family.h"

extern "C" void qor_zam_kernel_dMul(int32_t n, const double* a, const double* b, double* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    qor_vm::arith::binary_with_alignment<qor_vm::arith::Times>(n, a, b, r, false);
  });
}

QOR_VM_FAMILY(d, Mul, BINARY, qor_zam_kernel_dMul, qor_zam_kernel_dMul, qor_zam_kernel_dMul,
              0.94f, 0.94f, 0.94f)
