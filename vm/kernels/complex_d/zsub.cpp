// Complex double subtraction r[i] = a[i] - b[i]. The low- and high-accuracy slots
// share a kernel that reports an overflow (an infinite part from four finite,
// nonzero input parts); the enhanced-performance kernel only subtracts.
#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/kernels/complex_d/add_sub.h"

extern "C" void qor_zam_kernel_zSub_LA(int32_t n, const ComplexDouble* a, const ComplexDouble* b,
                                       ComplexDouble* r) {
  qor_vm::complex_d::add_kernel<true, true>(n, a, b, r, qor_vm::names::zSub);
}

extern "C" void qor_zam_kernel_zSub_EP(int32_t n, const ComplexDouble* a, const ComplexDouble* b,
                                       ComplexDouble* r) {
  qor_vm::complex_d::add_kernel<true, false>(n, a, b, r, nullptr);
}

// Accuracy: the bounds of each slot in ulps of each part and of the pair (0: not judged),
// and the magnitudes of the argument parts where they hold.
namespace {
namespace acc = qor_vm::accuracy;
constexpr acc::Bound kBounds[] = {{acc::kAllSlots, 0.50, 0.708}};
}  // namespace
QOR_VM_ACCURACY(z, Sub, kBounds, {}, {}, {})

QOR_VM_FAMILY(z, Sub, BINARY, qor_zam_kernel_zSub_LA, qor_zam_kernel_zSub_LA, qor_zam_kernel_zSub_EP, 6.4f, 6.4f,
              4.38f)
