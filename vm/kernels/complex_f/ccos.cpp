// Complex float cosine: each element widened to double, computed by the
// extended-precision routine with 80-bit intermediates and rounded back to
// float; an element whose parts are finite and nonzero and whose result has an
// infinite part is reported as an overflow. One kernel in all three slots.
#include "vm/core/family.h"
#include "vm/kernels/complex_f/complex_f.h"

extern "C" void qor_zam_kernel_cCos(int32_t n, const ComplexFloat* a, ComplexFloat* r) {
  qor_vm::complex_f::wrap_unary<xprec_ccos>(n, a, r, qor_vm::names::cCos);
}

QOR_VM_FAMILY(c, Cos, UNARY, qor_zam_kernel_cCos, qor_zam_kernel_cCos, qor_zam_kernel_cCos,
              504.79f, 504.79f, 504.79f)
