// Complex float multiplication by the conjugate, the enhanced-performance
// kernel: the formula in float, 16 elements a step, built apart from the low-
// and high-accuracy kernel so that it keeps the default instruction schedule
// (its loop is slower with the pressure-aware one).
#include "vm/kernels/complex_f/mul_div.h"

using namespace qor_vm::complex_f;

extern "C" void qor_zam_kernel_cMulByConj_EP(int32_t n, const ComplexFloat* a, const ComplexFloat* b,
                                             ComplexFloat* r) {
  float_kernel16<MulByConjInFloat>(n, a, b, r);
}
