// Complex float addition r[i] = a[i] + b[i], each part one float addition.
// The low- and high-accuracy slots share a kernel that reports an element
// whose sum overflowed (an infinite part from inputs without an infinity);
// the enhanced-performance kernel only adds.
#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/kernels/complex_f/add_sub.h"

extern "C" void qor_zam_kernel_cAdd_LA(int32_t n, const ComplexFloat* a, const ComplexFloat* b, ComplexFloat* r) {
  qor_vm::complex_f::add_checked<false>(n, a, b, r, qor_vm::names::cAdd);
}

extern "C" void qor_zam_kernel_cAdd_EP(int32_t n, const ComplexFloat* a, const ComplexFloat* b, ComplexFloat* r) {
  qor_vm::complex_f::add_plain<false>(n, a, b, r);
}

// Accuracy: the bounds of each slot in ulps of each part and of the pair (0: not judged),
// and the magnitudes of the argument parts where they hold.
namespace {
namespace acc = qor_vm::accuracy;
constexpr acc::Bound kBounds[] = {{acc::kAllSlots, 0.51, 0.708}};
// The regions of each path, both arguments over their intervals (real and imaginary parts).
constexpr acc::Sweep kSweeps[] = {
    // Sums that cancel: each part of b near minus a's.
    {acc::kAllSlots, {{1.0, 1.0 + 0x1p-20}, {-3.0 - 0x1p-19, -3.0}, {-1.0 - 0x1p-20, -1.0}, {3.0, 3.0 + 0x1p-19}},
     4096, acc::Sweep::kLinear},
    // Moderate parts of every sign; magnitudes over the whole range, subnormal ones among them.
    {acc::kAllSlots, {{-4.0, 4.0}, {-4.0, 4.0}, {-4.0, 4.0}, {-4.0, 4.0}}, 4096, acc::Sweep::kLinear},
    {acc::kAllSlots, {{0x1p-149, 0x1.fffffep127}, {-0x1.fffffep127, -0x1p-149}, {-0x1.fffffep127, -0x1p-149},
                      {0x1p-149, 0x1.fffffep127}}, 4096, acc::Sweep::kLogarithmic},
    // Sums past the largest finite value.
    {acc::kAllSlots, {{0x1p126, 0x1.fffffep127}, {-0x1.fffffep127, -0x1p126}, {0x1p126, 0x1.fffffep127},
                      {-0x1.fffffep127, -0x1p126}}, 4096, acc::Sweep::kLinear},
};
}  // namespace
QOR_VM_ACCURACY(c, Add, kBounds, {}, kSweeps, {})

QOR_VM_FAMILY(c, Add, BINARY, qor_zam_kernel_cAdd_LA, qor_zam_kernel_cAdd_LA, qor_zam_kernel_cAdd_EP, 3.75f, 3.75f,
              1.42f)
