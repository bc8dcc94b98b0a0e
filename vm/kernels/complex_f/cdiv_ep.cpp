// Complex float division, the enhanced-performance kernel: in float through
// the reciprocal estimate, 16 elements a step, built apart from the low- and
// high-accuracy kernel so that it keeps the default instruction schedule
// (under the pressure-aware one its fixed-order operations spill).
#include "vm/kernels/complex_f/mul_div.h"

using namespace qor_vm::complex_f;

extern "C" void qor_zam_kernel_cDiv_EP(int32_t n, const ComplexFloat* a, const ComplexFloat* b, ComplexFloat* r) {
  float_kernel16<DivByEstimate>(n, a, b, r);
}
