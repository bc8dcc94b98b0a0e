// Complex double addition r[i] = a[i] + b[i]. The low- and high-accuracy slots
// share a kernel that reports an overflow (an infinite part from four finite,
// nonzero input parts); the enhanced-performance kernel only adds.
#include "vm/core/family.h"
#include "vm/kernels/complex_d/add_sub.h"

extern "C" void qor_zam_kernel_zAdd_LA(int32_t n, const ComplexDouble* a, const ComplexDouble* b,
                                       ComplexDouble* r) {
  qor_vm::complex_d::add_kernel<false, true>(n, a, b, r, qor_vm::names::zAdd);
}

extern "C" void qor_zam_kernel_zAdd_EP(int32_t n, const ComplexDouble* a, const ComplexDouble* b,
                                       ComplexDouble* r) {
  qor_vm::complex_d::add_kernel<false, false>(n, a, b, r, nullptr);
}

QOR_VM_FAMILY(z, Add, BINARY, qor_zam_kernel_zAdd_LA, qor_zam_kernel_zAdd_LA, qor_zam_kernel_zAdd_EP, 6.4f, 6.4f,
              4.38f)
