// Double Floor: every element rounded toward minus infinity.
#include "vm/core/family.h"
#include "vm/core/kernels/rounding_loops.h"

extern "C" void qor_zam_kernel_dFloor(int32_t n, const double* a, double* r) {
  qor_vm::kernels::directed_rounding<double, qor_vm::kernels::kRoundDown>(n, a, r);
}

QOR_VM_FAMILY(d, Floor, UNARY, qor_zam_kernel_dFloor, qor_zam_kernel_dFloor, qor_zam_kernel_dFloor,
              0.72f, 0.72f, 0.72f)
