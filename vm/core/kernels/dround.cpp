// Double Round: every element rounded to nearest, halfway cases away from zero.
#include "vm/core/family.h"
#include "vm/core/kernels/rounding_loops.h"

extern "C" void qor_zam_kernel_dRound(int32_t n, const double* a, double* r) {
  qor_vm::kernels::halfway_away_rounding<double, 4>(n, a, r);
}

QOR_VM_FAMILY(d, Round, UNARY, qor_zam_kernel_dRound, qor_zam_kernel_dRound, qor_zam_kernel_dRound,
              3.03f, 3.03f, 3.03f)
