// Float Trunc: every element rounded toward zero.
#include "vm/core/family.h"
#include "vm/core/kernels/rounding_loops.h"

extern "C" void qor_zam_kernel_sTrunc(int32_t n, const float* a, float* r) {
  // The direction is a template argument, fixed at compile time: -2.7 gives -2.
  qor_vm::kernels::directed_rounding<float, qor_vm::kernels::kRoundTowardZero>(n, a, r);
}

// One kernel fills all three slots, so their results agree.
QOR_VM_FAMILY(s, Trunc, UNARY, qor_zam_kernel_sTrunc, qor_zam_kernel_sTrunc, qor_zam_kernel_sTrunc,
              0.5f, 0.5f, 0.5f)
