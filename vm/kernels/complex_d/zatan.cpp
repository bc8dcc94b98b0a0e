// Complex double arc tangent: each element computed by the extended-precision
// routine with 80-bit intermediates and stored as it comes. Nothing is
// reported. One kernel in all three slots.
#include "vm/core/family.h"
#include "vm/kernels/complex_d/complex_d.h"

extern "C" void qor_zam_kernel_zAtan(int32_t n, const ComplexDouble* a, ComplexDouble* r) {
  qor_vm::complex_d::wrap_unary<xprec_catan>(n, a, r, nullptr);
}

QOR_VM_FAMILY(z, Atan, UNARY, qor_zam_kernel_zAtan, qor_zam_kernel_zAtan, qor_zam_kernel_zAtan,
              518.96f, 518.96f, 518.96f)
