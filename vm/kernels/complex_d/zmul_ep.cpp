// Complex double multiplication, the enhanced-performance kernel: plain double
// arithmetic, built apart from the low- and high-accuracy kernel so that it
// keeps the default instruction schedule (its short loop is slower with the
// pressure-aware one).
#include "vm/kernels/complex_d/mul_div.h"

using namespace qor_vm::complex_d;

extern "C" void qor_zam_kernel_zMul_EP(int32_t n, const ComplexDouble* a, const ComplexDouble* b,
                                       ComplexDouble* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode, qor_vm::EmptyCall::kAfterSettings>(n, [&] {
    qor_vm::loops::walk<qor_vm::loops::Elements>(n, [&](qor_vm::loops::Unit<1> unit) {
      const int32_t i = unit.begin;
      store_element(r + i, plain_mul(load_element(a + i), load_element(b + i)));
    });
  });
}
