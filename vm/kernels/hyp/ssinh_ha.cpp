// Float hyperbolic sine, high accuracy, the long calls: the kernel body of
// ssinh_ha.h compiled without the scheduling pass before register
// allocation (the other kernels, the scalar routine and the description of
// all three are in ssinh.cpp).
#include "vm/kernels/hyp/ssinh_ha.h"

void qor_vm::ssinh::run_high_long(int32_t n, const float* a, float* r) { run_high(n, a, r); }
