// Float Ceil: every element rounded toward plus infinity.
#include "vm/core/accuracy.h"
#include "vm/core/kernels/rounding_sweeps.h"
#include "vm/core/family.h"
#include "vm/core/kernels/rounding_loops.h"

extern "C" void qor_zam_kernel_sCeil(int32_t n, const float* a, float* r) {
  qor_vm::kernels::directed_rounding<float, qor_vm::kernels::kRoundUp>(n, a, r);
}

// Accuracy: the bound of each slot in ulps (0: exact).
constexpr qor_vm::accuracy::Bound kAccuracyBounds[] = {{qor_vm::accuracy::kAllSlots, 0}};
QOR_VM_ACCURACY(s, Ceil, kAccuracyBounds, {}, qor_vm::kernels::kFloatRoundingSweeps, {})

QOR_VM_FAMILY(s, Ceil, UNARY, qor_zam_kernel_sCeil, qor_zam_kernel_sCeil, qor_zam_kernel_sCeil,
              0.5f, 0.5f, 0.5f)
