// Float Modf: integer parts (rounded toward zero) into y, signed fractional
// parts into z. One kernel in all three slots; nothing is reported.
#include "vm/core/accuracy.h"
#include "vm/core/kernels/rounding_sweeps.h"
#include "vm/core/family.h"
#include "vm/core/kernels/modf_loop.h"

extern "C" void qor_zam_kernel_sModf(int32_t n, const float* a, float* y, float* z) {
  qor_vm::kernels::integer_and_fractional_parts<float, 8>(n, a, y, z);
}

// Accuracy: the bound of each slot in ulps (0: exact).
constexpr qor_vm::accuracy::Bound kAccuracyBounds[] = {{qor_vm::accuracy::kAllSlots, 0}};
QOR_VM_ACCURACY(s, Modf, kAccuracyBounds, {}, qor_vm::kernels::kFloatRoundingSweeps, {})

QOR_VM_FAMILY(s, Modf, TWO_RESULTS, qor_zam_kernel_sModf, qor_zam_kernel_sModf,
              qor_zam_kernel_sModf, 1.69f, 1.69f, 1.69f)
