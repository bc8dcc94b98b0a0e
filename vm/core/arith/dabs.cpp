// Double absolute value: one kernel in all three slots. It reads no mode and
// runs under the caller's control settings.
#include "vm/core/arith/arith_loops.h"
#include "vm/core/accuracy.h"
#include "vm/core/arith/arith_sweeps.h"
#include "vm/core/family.h"

extern "C" void qor_zam_kernel_dAbs(int32_t n, const double* a, double* r) {
  qor_vm::kernel_call<qor_vm::Settings::kNone>(n, [&] { qor_vm::arith::absolute_values(n, a, r); });
}

// Accuracy: the bound of each slot in ulps (0: exact).
constexpr qor_vm::accuracy::Bound kAccuracyBounds[] = {{qor_vm::accuracy::kAllSlots, 0}};
QOR_VM_ACCURACY(d, Abs, kAccuracyBounds, {}, qor_vm::arith::kDoubleSquareSweeps, {})

QOR_VM_FAMILY(d, Abs, TO_REAL, qor_zam_kernel_dAbs, qor_zam_kernel_dAbs, qor_zam_kernel_dAbs,
              1.41f, 1.41f, 1.41f)
