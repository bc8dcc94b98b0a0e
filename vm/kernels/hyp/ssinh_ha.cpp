// Float hyperbolic sine, high accuracy, the long calls: the kernel body of
// ssinh_ha.h compiled without the scheduling pass before register
// allocation, and with registers renamed after it, which removes the false
// dependencies the allocation leaves between the vectors of a block for the
// scheduling pass that follows (the other kernels, the scalar routine and
// the description of all three are in ssinh.cpp).
#pragma GCC optimize("rename-registers")
#include "vm/kernels/hyp/ssinh_ha.h"

void qor_vm::ssinh::run_high_long(int32_t n, const float* a, float* r) { run_high(n, a, r); }
