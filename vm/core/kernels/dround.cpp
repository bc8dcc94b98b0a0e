// Double Round: every element rounded to nearest, halfway cases away from zero.
#include "vm/core/accuracy.h"
#include "vm/core/kernels/rounding_sweeps.h"
#include "vm/core/family.h"
#include "vm/core/kernels/rounding_loops.h"

extern "C" void qor_zam_kernel_dRound(int32_t n, const double* a, double* r) {
  qor_vm::kernels::halfway_away_rounding<double, 4>(n, a, r);
}

// Accuracy: the bound of each slot in ulps (0: exact).
constexpr qor_vm::accuracy::Bound kAccuracyBounds[] = {{qor_vm::accuracy::kAllSlots, 0}};
QOR_VM_ACCURACY(d, Round, kAccuracyBounds, {}, qor_vm::kernels::kDoubleRoundingSweeps, {})

QOR_VM_FAMILY(d, Round, UNARY, qor_zam_kernel_dRound, qor_zam_kernel_dRound, qor_zam_kernel_dRound,
              3.03f, 3.03f, 3.03f)
