// Double square r[i] = a[i] * a[i]: one kernel in all three slots; its
// blocks align the loads.
#include "vm/core/arith/arith_loops.h"
#include "vm/core/accuracy.h"
#include "vm/core/arith/arith_sweeps.h"
#include "vm/core/family.h"

extern "C" void qor_zam_kernel_dSqr(int32_t n, const double* a, double* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    qor_vm::arith::binary_with_alignment<qor_vm::arith::Times>(n, a, a, r, true);
  });
}

// Accuracy: the bound of each slot in ulps (0: exact).
constexpr qor_vm::accuracy::Bound kAccuracyBounds[] = {{qor_vm::accuracy::kAllSlots, 0.51}};
QOR_VM_ACCURACY(d, Sqr, kAccuracyBounds, {}, qor_vm::arith::kDoubleSquareSweeps, {})

QOR_VM_FAMILY(d, Sqr, UNARY, qor_zam_kernel_dSqr, qor_zam_kernel_dSqr, qor_zam_kernel_dSqr,
              0.71f, 0.71f, 0.71f)
