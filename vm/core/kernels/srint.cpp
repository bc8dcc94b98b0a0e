// Float Rint: every element rounded in the caller's rounding direction, inexact raised.
#include "vm/core/accuracy.h"
#include "vm/core/kernels/rounding_sweeps.h"
#include "vm/core/family.h"
#include "vm/core/kernels/rounding_loops.h"

extern "C" void qor_zam_kernel_sRint(int32_t n, const float* a, float* r) {
  qor_vm::kernels::current_direction_rounding<float, 8, qor_vm::kernels::kRoundCurrent>(n, a, r);
}

// Accuracy: the bound of each slot in ulps (0: exact).
constexpr qor_vm::accuracy::Bound kAccuracyBounds[] = {{qor_vm::accuracy::kAllSlots, 0}};
QOR_VM_ACCURACY(s, Rint, kAccuracyBounds, {}, qor_vm::kernels::kFloatRoundingSweeps, {})

QOR_VM_FAMILY(s, Rint, UNARY, qor_zam_kernel_sRint, qor_zam_kernel_sRint, qor_zam_kernel_sRint,
              0.84f, 0.84f, 0.84f)
