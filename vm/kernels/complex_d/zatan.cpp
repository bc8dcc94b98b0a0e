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
// and the magnitudes of the argument parts where they hold. Per part: 0.51342 ulps at
// (0x1.1ee58469ee584p+0, -0x1.1a7b9611a7b9p-6), just below the real axis beyond 1.
namespace {
namespace acc = qor_vm::accuracy;
// Pair 0.7025 at (-0x1.3596972bffe1p-20, -0x1.35968df29fa83p-20), both parts within 0.5.
constexpr acc::Bound kBounds[] = {{acc::kAllSlots, 0.514, 0.703}};
}  // namespace
QOR_VM_ACCURACY(z, Atan, kBounds, {}, qor_vm::complex_sweeps::kDoubleAboutI,
                qor_vm::xprec_fits::kComplexAtanFits)

QOR_VM_FAMILY(z, Atan, UNARY, qor_zam_kernel_zAtan, qor_zam_kernel_zAtan, qor_zam_kernel_zAtan,
              518.96f, 518.96f, 518.96f)
