// Float square r[i] = a[i] * a[i]: one kernel in all three slots; its
// blocks align the loads.
#include "vm/core/arith/arith_loops.h"
#include "vm/core/accuracy.h"
#include "vm/core/arith/arith_sweeps.h"
#include "vm/core/family.h"

extern "C" void qor_zam_kernel_sSqr(int32_t n, const float* a, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    qor_vm::arith::binary_with_alignment<qor_vm::arith::Times>(n, a, a, r, true);
  });
}

// Accuracy: the bound of each slot in ulps (0: exact).
constexpr qor_vm::accuracy::Bound kAccuracyBounds[] = {{qor_vm::accuracy::kAllSlots, 0.50}};
QOR_VM_ACCURACY(s, Sqr, kAccuracyBounds, {}, qor_vm::arith::kFloatSquareSweeps, {})

QOR_VM_FAMILY(s, Sqr, UNARY, qor_zam_kernel_sSqr, qor_zam_kernel_sSqr, qor_zam_kernel_sSqr,
              0.49f, 0.49f, 0.49f)
