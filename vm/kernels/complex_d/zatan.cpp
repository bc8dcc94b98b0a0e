// Complex double arc tangent: each element computed by the extended-precision
// routine with 80-bit intermediates and stored as it comes. Nothing is
// reported. One kernel in all three slots.
#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/shared/complex/complex_sweeps.h"
#include "vm/kernels/complex_d/complex_d.h"
#include "vm/xprec/xprec_inverse_fits.h"

extern "C" void qor_zam_kernel_zAtan(int32_t n, const ComplexDouble* a, ComplexDouble* r) {
  qor_vm::complex_d::wrap_unary<xprec_catan>(n, a, r, nullptr);
}

// Accuracy: the bounds of each slot in ulps of each part and of the pair (0: not judged),
// and the magnitudes of the argument parts where they hold. Per part: 0.5253 ulps at
// (0x1.213922e109b94p-8, 0x1.fc431799d89fp-8).
namespace {
namespace acc = qor_vm::accuracy;
// Pair 0.7060 at (0x1.042269c41bd4ep-6, 0x1.6c7f9e20ab6b2p-6).
constexpr acc::Bound kBounds[] = {{acc::kAllSlots, 0.53, 0.708}};
}  // namespace
QOR_VM_ACCURACY(z, Atan, kBounds, {}, qor_vm::complex_sweeps::kDoubleAboutI,
                qor_vm::xprec_fits::kComplexAtanFits)

QOR_VM_FAMILY(z, Atan, UNARY, qor_zam_kernel_zAtan, qor_zam_kernel_zAtan, qor_zam_kernel_zAtan,
              518.96f, 518.96f, 518.96f)
