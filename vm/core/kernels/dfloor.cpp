// Double Floor: every element rounded toward minus infinity.
#include "vm/core/accuracy.h"
#include "vm/core/kernels/rounding_sweeps.h"
#include "vm/core/family.h"
#include "vm/core/kernels/rounding_loops.h"

extern "C" void qor_zam_kernel_dFloor(int32_t n, const double* a, double* r) {
  qor_vm::kernels::directed_rounding<double, qor_vm::kernels::kRoundDown>(n, a, r);
}

// Accuracy: the bound of each slot in ulps (0: exact).
constexpr qor_vm::accuracy::Bound kAccuracyBounds[] = {{qor_vm::accuracy::kAllSlots, 0}};
QOR_VM_ACCURACY(d, Floor, kAccuracyBounds, {}, qor_vm::kernels::kDoubleRoundingSweeps, {})

QOR_VM_FAMILY(d, Floor, UNARY, qor_zam_kernel_dFloor, qor_zam_kernel_dFloor, qor_zam_kernel_dFloor,
              0.72f, 0.72f, 0.72f)
