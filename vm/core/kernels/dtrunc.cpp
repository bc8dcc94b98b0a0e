// Double Trunc: every element rounded toward zero.
#include "vm/core/accuracy.h"
#include "vm/core/kernels/rounding_sweeps.h"
#include "vm/core/family.h"
#include "vm/core/kernels/rounding_loops.h"

extern "C" void qor_zam_kernel_dTrunc(int32_t n, const double* a, double* r) {
  qor_vm::kernels::directed_rounding<double, qor_vm::kernels::kRoundTowardZero>(n, a, r);
}

// Accuracy: the bound of each slot in ulps (0: exact).
constexpr qor_vm::accuracy::Bound kAccuracyBounds[] = {{qor_vm::accuracy::kAllSlots, 0}};
QOR_VM_ACCURACY(d, Trunc, kAccuracyBounds, {}, qor_vm::kernels::kDoubleRoundingSweeps, {})

QOR_VM_FAMILY(d, Trunc, UNARY, qor_zam_kernel_dTrunc, qor_zam_kernel_dTrunc, qor_zam_kernel_dTrunc,
              0.72f, 0.72f, 0.72f)
