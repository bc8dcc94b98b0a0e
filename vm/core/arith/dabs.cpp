// Double absolute value: one kernel in all three slots. It reads no mode and
// runs under the caller's control settings.
#include "vm/core/arith/arith_loops.h"
#include "vm/core/family.h"

extern "C" void qor_zam_kernel_dAbs(int32_t n, const double* a, double* r) {
  qor_vm::kernel_call<qor_vm::Settings::kNone>(n, [&] { qor_vm::arith::absolute_values(n, a, r); });
}

QOR_VM_FAMILY(d, Abs, TO_REAL, qor_zam_kernel_dAbs, qor_zam_kernel_dAbs, qor_zam_kernel_dAbs,
              1.41f, 1.41f, 1.41f)
