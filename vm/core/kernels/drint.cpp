// Double Rint: every element rounded in the caller's rounding direction, inexact raised.
#include "vm/core/accuracy.h"
#include "vm/core/kernels/rounding_sweeps.h"
#include "vm/core/family.h"
#include "vm/core/kernels/rounding_loops.h"

extern "C" void qor_zam_kernel_dRint(int32_t n, const double* a, double* r) {
  qor_vm::kernels::current_direction_rounding<double, 4, qor_vm::kernels::kRoundCurrent>(n, a, r);
}

// Accuracy: the bound of each slot in ulps (0: exact).
constexpr qor_vm::accuracy::Bound kAccuracyBounds[] = {{qor_vm::accuracy::kAllSlots, 0}};
QOR_VM_ACCURACY(d, Rint, kAccuracyBounds, {}, qor_vm::kernels::kDoubleRoundingSweeps, {})

QOR_VM_FAMILY(d, Rint, UNARY, qor_zam_kernel_dRint, qor_zam_kernel_dRint, qor_zam_kernel_dRint,
              1.59f, 1.59f, 1.59f)
