// Double Modf: integer parts (rounded toward zero) into y, signed fractional
// parts into z. One kernel in all three slots; nothing is reported.
// The steps' loop starts on a 32-byte boundary: placed across one it ran
// about 10 % slower.
#pragma GCC optimize("align-loops=32")
#include "vm/core/accuracy.h"
#include "vm/core/kernels/rounding_sweeps.h"
#include "vm/core/family.h"
#include "vm/core/kernels/modf_loop.h"

extern "C" void qor_zam_kernel_dModf(int32_t n, const double* a, double* y, double* z) {
  qor_vm::kernels::integer_and_fractional_parts<double, 4>(n, a, y, z);
}

// Accuracy: the bound of each slot in ulps (0: exact).
constexpr qor_vm::accuracy::Bound kAccuracyBounds[] = {{qor_vm::accuracy::kAllSlots, 0}};
QOR_VM_ACCURACY(d, Modf, kAccuracyBounds, {}, qor_vm::kernels::kDoubleRoundingSweeps, {})

QOR_VM_FAMILY(d, Modf, TWO_RESULTS, qor_zam_kernel_dModf, qor_zam_kernel_dModf,
              qor_zam_kernel_dModf, 3.02f, 3.02f, 3.02f)
