// Float Floor: every element rounded toward minus infinity.
#include "vm/core/family.h"
#include "vm/core/kernels/rounding_loops.h"

extern "C" void qor_zam_kernel_sFloor(int32_t n, const float* a, float* r) {
  qor_vm::kernels::directed_rounding<float, qor_vm::kernels::kRoundDown>(n, a, r);
}

QOR_VM_FAMILY(s, Floor, UNARY, qor_zam_kernel_sFloor, qor_zam_kernel_sFloor, qor_zam_kernel_sFloor,
              0.5f, 0.5f, 0.5f)
