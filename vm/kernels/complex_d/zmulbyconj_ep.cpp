// Complex double multiplication by the conjugate, the enhanced-performance
// kernel: plain double arithmetic, four elements a step, built apart from the
// low- and high-accuracy kernel so that it keeps the default instruction
// schedule (its loop is slower with the pressure-aware one).
#include "vm/kernels/complex_d/mul_div.h"

using namespace qor_vm::complex_d;

extern "C" void qor_zam_kernel_zMulByConj_EP(int32_t n, const ComplexDouble* a, const ComplexDouble* b,
                                             ComplexDouble* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode, qor_vm::EmptyCall::kAfterSettings>(n, [&] {
    qor_vm::loops::walk<qor_vm::loops::Blocks<4>, qor_vm::loops::Elements>(n, [&](auto unit) {
      const int32_t i = unit.begin;
      if constexpr (decltype(unit)::max == 4) {
        D2 out[4];
        for (int k = 0; k < 4; ++k) out[k] = plain_mul_by_conj(load_element(a + i + k), load_element(b + i + k));
        for (int k = 0; k < 4; ++k) store_element(r + i + k, out[k]);
      } else {
        store_element(r + i, plain_mul_by_conj(load_element(a + i), load_element(b + i)));
      }
    });
  });
}
