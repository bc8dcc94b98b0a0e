// Float sum r[i] = a[i] + b[i]: one kernel in all three slots.
#include "vm/core/arith/arith_loops.h"
#include "vm/core/accuracy.h"
#include "vm/core/arith/arith_sweeps.h"
#include "vm/core/family.h"

extern "C" void qor_zam_kernel_sAdd(int32_t n, const float* a, const float* b, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    qor_vm::arith::binary_blocks_of_32<qor_vm::arith::Plus>(n, a, b, r);
  });
}

// Accuracy: the bound of each slot in ulps (0: exact).
constexpr qor_vm::accuracy::Bound kAccuracyBounds[] = {{qor_vm::accuracy::kAllSlots, 0.51}};
QOR_VM_ACCURACY(s, Add, kAccuracyBounds, {}, qor_vm::arith::kFloatSumSweeps, {})

QOR_VM_FAMILY(s, Add, BINARY, qor_zam_kernel_sAdd, qor_zam_kernel_sAdd, qor_zam_kernel_sAdd,
              0.59f, 0.59f, 0.59f)
