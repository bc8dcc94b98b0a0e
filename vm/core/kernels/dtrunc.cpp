// Double Trunc: every element rounded toward zero.
#include "vm/core/family.h"
#include "vm/core/kernels/rounding_loops.h"

extern "C" void qor_zam_kernel_dTrunc(int32_t n, const double* a, double* r) {
  qor_vm::kernels::directed_rounding<double, qor_vm::kernels::kRoundTowardZero>(n, a, r);
}

QOR_VM_FAMILY(d, Trunc, UNARY, qor_zam_kernel_dTrunc, qor_zam_kernel_dTrunc, qor_zam_kernel_dTrunc,
              0.72f, 0.72f, 0.72f)
