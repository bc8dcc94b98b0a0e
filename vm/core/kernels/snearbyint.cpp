// Float NearbyInt: every element rounded in the caller's rounding direction, inexact suppressed.
#include "vm/core/accuracy.h"
#include "vm/core/kernels/rounding_sweeps.h"
#include "vm/core/family.h"
#include "vm/core/kernels/rounding_loops.h"

extern "C" void qor_zam_kernel_sNearbyInt(int32_t n, const float* a, float* r) {
  qor_vm::kernels::current_direction_rounding<float, 8, qor_vm::kernels::kRoundCurrentQuiet>(n, a,
                                                                                             r);
}

// Accuracy: the bound of each slot in ulps (0: exact).
constexpr qor_vm::accuracy::Bound kAccuracyBounds[] = {{qor_vm::accuracy::kAllSlots, 0}};
QOR_VM_ACCURACY(s, NearbyInt, kAccuracyBounds, {}, qor_vm::kernels::kFloatRoundingSweeps, {})

QOR_VM_FAMILY(s, NearbyInt, UNARY, qor_zam_kernel_sNearbyInt, qor_zam_kernel_sNearbyInt,
              qor_zam_kernel_sNearbyInt, 0.84f, 0.84f, 0.84f)
