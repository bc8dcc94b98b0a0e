// Complex float addition r[i] = a[i] + b[i], each part one float addition.
// The low- and high-accuracy slots share a kernel that reports an element
// whose sum overflowed (an infinite part from inputs without an infinity);
// the enhanced-performance kernel only adds.
#include "vm/core/family.h"
#include "vm/kernels/complex_f/add_sub.h"

extern "C" void qor_zam_kernel_cAdd_LA(int32_t n, const ComplexFloat* a, const ComplexFloat* b, ComplexFloat* r) {
  qor_vm::complex_f::add_checked<false>(n, a, b, r, qor_vm::names::cAdd);
}

extern "C" void qor_zam_kernel_cAdd_EP(int32_t n, const ComplexFloat* a, const ComplexFloat* b, ComplexFloat* r) {
  qor_vm::complex_f::add_plain<false>(n, a, b, r);
}

QOR_VM_FAMILY(c, Add, BINARY, qor_zam_kernel_cAdd_LA, qor_zam_kernel_cAdd_LA, qor_zam_kernel_cAdd_EP, 3.75f, 3.75f,
              1.42f)
