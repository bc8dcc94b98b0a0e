// Float Round: every element rounded to nearest, halfway cases away from zero.
#include "vm/core/accuracy.h"
#include "vm/core/kernels/rounding_sweeps.h"
#include "vm/core/family.h"
#include "vm/core/kernels/rounding_loops.h"

extern "C" void qor_zam_kernel_sRound(int32_t n, const float* a, float* r) {
  qor_vm::kernels::halfway_away_rounding<float, 8>(n, a, r);
}

// Accuracy: the bound of each slot in ulps (0: exact).
constexpr qor_vm::accuracy::Bound kAccuracyBounds[] = {{qor_vm::accuracy::kAllSlots, 0}};
QOR_VM_ACCURACY(s, Round, kAccuracyBounds, {}, qor_vm::kernels::kFloatRoundingSweeps, {})

QOR_VM_FAMILY(s, Round, UNARY, qor_zam_kernel_sRound, qor_zam_kernel_sRound, qor_zam_kernel_sRound,
              1.62f, 1.62f, 1.62f)
