// Float NearbyInt: every element rounded in the caller's rounding direction, inexact suppressed.
#include "vm/core/family.h"
#include "vm/core/kernels/rounding_loops.h"

extern "C" void qor_zam_kernel_sNearbyInt(int32_t n, const float* a, float* r) {
  qor_vm::kernels::current_direction_rounding<float, 8, qor_vm::kernels::kRoundCurrentQuiet>(n, a,
                                                                                             r);
}

QOR_VM_FAMILY(s, NearbyInt, UNARY, qor_zam_kernel_sNearbyInt, qor_zam_kernel_sNearbyInt,
              qor_zam_kernel_sNearbyInt, 0.84f, 0.84f, 0.84f)
