// Float absolute value: one kernel in all three slots. It reads no mode and
// runs under the caller's control settings.
#include "vm/core/arith/arith_loops.h"
#include "vm/core/accuracy.h"
#include "vm/core/arith/arith_sweeps.h"
#include "vm/core/family.h"

extern "C" void qor_zam_kernel_sAbs(int32_t n, const float* a, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kNone>(n, [&] { qor_vm::arith::absolute_values(n, a, r); });
}

// Accuracy: the bound of each slot in ulps (0: exact).
constexpr qor_vm::accuracy::Bound kAccuracyBounds[] = {{qor_vm::accuracy::kAllSlots, 0}};
QOR_VM_ACCURACY(s, Abs, kAccuracyBounds, {}, qor_vm::arith::kFloatSquareSweeps, {})

QOR_VM_FAMILY(s, Abs, TO_REAL, qor_zam_kernel_sAbs, qor_zam_kernel_sAbs, qor_zam_kernel_sAbs,
              0.81f, 0.81f, 0.81f)
