// Complex double addition r[i] = a[i] + b[i]. The low- and high-accuracy slots
// share a kernel that reports an overflow (an infinite part from four finite,
// nonzero input parts); the enhanced-performance kernel only adds.
#include "vm/core/accuracy.h"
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

// Accuracy: the bounds of each slot in ulps of each part and of the pair (0: not judged),
// and the magnitudes of the argument parts where they hold.
namespace {
namespace acc = qor_vm::accuracy;
constexpr acc::Bound kBounds[] = {{acc::kAllSlots, 0.51, 0.71}};
}  // namespace
QOR_VM_ACCURACY(z, Add, kBounds, {}, {}, {})

QOR_VM_FAMILY(z, Add, BINARY, qor_zam_kernel_zAdd_LA, qor_zam_kernel_zAdd_LA, qor_zam_kernel_zAdd_EP, 6.4f, 6.4f,
              4.38f)
