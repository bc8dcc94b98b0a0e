// Float Modf: integer parts (rounded toward zero) into y, signed fractional
// parts into z. One kernel in all three slots; nothing is reported.
#include "vm/core/family.h"
#include "vm/core/kernels/modf_loop.h"

extern "C" void qor_zam_kernel_sModf(int32_t n, const float* a, float* y, float* z) {
  qor_vm::kernels::integer_and_fractional_parts<float, 8>(n, a, y, z);
}

QOR_VM_FAMILY(s, Modf, TWO_RESULTS, qor_zam_kernel_sModf, qor_zam_kernel_sModf,
              qor_zam_kernel_sModf, 1.69f, 1.69f, 1.69f)
