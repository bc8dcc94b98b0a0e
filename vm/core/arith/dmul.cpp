// Double product r[i] = a[i] * b[i]: one kernel in all three slots.
#include "vm/core/arith/arith_loops.h"
#include "vm/core/accuracy.h"
#include "vm/core/arith/arith_sweeps.h"
#include "vm/core/family.h"

extern "C" void qor_zam_kernel_dMul(int32_t n, const double* a, const double* b, double* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    qor_vm::arith::binary_with_alignment<qor_vm::arith::Times>(n, a, b, r, false);
  });
}

// Accuracy: the bound of each slot in ulps (0: exact).
constexpr qor_vm::accuracy::Bound kAccuracyBounds[] = {{qor_vm::accuracy::kAllSlots, 0.51}};
QOR_VM_ACCURACY(d, Mul, kAccuracyBounds, {}, qor_vm::arith::kDoubleProductSweeps, {})

QOR_VM_FAMILY(d, Mul, BINARY, qor_zam_kernel_dMul, qor_zam_kernel_dMul, qor_zam_kernel_dMul,
              0.94f, 0.94f, 0.94f)
