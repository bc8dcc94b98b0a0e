// Double square r[i] = a[i] * a[i]: one kernel in all three slots; its
// blocks align the loads.
#include "vm/core/arith/arith_loops.h"
#include "vm/core/family.h"

extern "C" void qor_zam_kernel_dSqr(int32_t n, const double* a, double* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    qor_vm::arith::binary_with_alignment<qor_vm::arith::Times>(n, a, a, r, true);
  });
}

QOR_VM_FAMILY(d, Sqr, UNARY, qor_zam_kernel_dSqr, qor_zam_kernel_dSqr, qor_zam_kernel_dSqr,
              0.71f, 0.71f, 0.71f)
