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
// The regions of each path, both arguments over their intervals (real and imaginary parts).
constexpr acc::Sweep kSweeps[] = {
    // Sums that cancel: each part of b near minus a's.
    {acc::kAllSlots, {{1.0, 1.0 + 0x1p-20}, {-3.0 - 0x1p-19, -3.0}, {-1.0 - 0x1p-20, -1.0}, {3.0, 3.0 + 0x1p-19}},
     4096, acc::Sweep::kLinear},
    // Moderate parts of every sign; magnitudes over the whole range, subnormal ones among them.
    {acc::kAllSlots, {{-4.0, 4.0}, {-4.0, 4.0}, {-4.0, 4.0}, {-4.0, 4.0}}, 4096, acc::Sweep::kLinear},
    {acc::kAllSlots, {{0x1p-1074, 0x1.fffffffffffffp1023}, {-0x1.fffffffffffffp1023, -0x1p-1074},
                      {-0x1.fffffffffffffp1023, -0x1p-1074}, {0x1p-1074, 0x1.fffffffffffffp1023}},
     4096, acc::Sweep::kLogarithmic},
    // Sums past the largest finite value.
    {acc::kAllSlots, {{0x1p1022, 0x1.fffffffffffffp1023}, {-0x1.fffffffffffffp1023, -0x1p1022},
                      {0x1p1022, 0x1.fffffffffffffp1023}, {-0x1.fffffffffffffp1023, -0x1p1022}},
     4096, acc::Sweep::kLinear},
};
}  // namespace
QOR_VM_ACCURACY(z, Add, kBounds, {}, kSweeps, {})

QOR_VM_FAMILY(z, Add, BINARY, qor_zam_kernel_zAdd_LA, qor_zam_kernel_zAdd_LA, qor_zam_kernel_zAdd_EP, 6.4f, 6.4f,
              4.38f)
