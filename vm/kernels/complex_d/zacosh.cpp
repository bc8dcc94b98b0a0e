// Complex double inverse hyperbolic cosine: each element computed by the
// extended-precision routine with 80-bit intermediates and stored as it comes.
// Nothing is reported. One kernel in all three slots.
#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/shared/complex/complex_sweeps.h"
#include "vm/kernels/complex_d/complex_d.h"
#include "vm/xprec/xprec_inverse_fits.h"

extern "C" void qor_zam_kernel_zAcosh(int32_t n, const ComplexDouble* a, ComplexDouble* r) {
  qor_vm::complex_d::wrap_unary<xprec_cacosh>(n, a, r, nullptr);
}

// Accuracy: the bounds of each slot in ulps of each part and of the pair (0: not judged),
// and the magnitudes of the argument parts where they hold.
namespace {
namespace acc = qor_vm::accuracy;
// Pair 0.70711 at (1, -0x1.0000000000003p-1022), both parts correctly rounded.
constexpr acc::Bound kBounds[] = {{acc::kAllSlots, 0.51, 0.708}};
}  // namespace
QOR_VM_ACCURACY(z, Acosh, kBounds, {}, qor_vm::complex_sweeps::kDoubleAboutOne,
                qor_vm::xprec_fits::kComplexAsinAcosFits)

QOR_VM_FAMILY(z, Acosh, UNARY, qor_zam_kernel_zAcosh, qor_zam_kernel_zAcosh, qor_zam_kernel_zAcosh,
              1135.8f, 1135.8f, 1135.8f)
