// Double NearbyInt: every element rounded in the caller's rounding direction, inexact suppressed.
#include "vm/core/accuracy.h"
#include "vm/core/kernels/rounding_sweeps.h"
#include "vm/core/family.h"
#include "vm/core/kernels/rounding_loops.h"

extern "C" void qor_zam_kernel_dNearbyInt(int32_t n, const double* a, double* r) {
  qor_vm::kernels::current_direction_rounding<double, 4, qor_vm::kernels::kRoundCurrentQuiet>(n, a,
                                                                                              r);
}

// Accuracy: the bound of each slot in ulps (0: exact).
constexpr qor_vm::accuracy::Bound kAccuracyBounds[] = {{qor_vm::accuracy::kAllSlots, 0}};
QOR_VM_ACCURACY(d, NearbyInt, kAccuracyBounds, {}, qor_vm::kernels::kDoubleRoundingSweeps, {})

QOR_VM_FAMILY(d, NearbyInt, UNARY, qor_zam_kernel_dNearbyInt, qor_zam_kernel_dNearbyInt,
              qor_zam_kernel_dNearbyInt, 1.59f, 1.59f, 1.59f)
