// Float Rint: every element rounded in the caller's rounding direction, inexact raised.
#include "vm/core/family.h"
#include "vm/core/kernels/rounding_loops.h"

extern "C" void qor_zam_kernel_sRint(int32_t n, const float* a, float* r) {
  qor_vm::kernels::current_direction_rounding<float, 8, qor_vm::kernels::kRoundCurrent>(n, a, r);
}

QOR_VM_FAMILY(s, Rint, UNARY, qor_zam_kernel_sRint, qor_zam_kernel_sRint, qor_zam_kernel_sRint,
              0.84f, 0.84f, 0.84f)
