// Complex float inverse hyperbolic cosine: each element widened to double, computed by the
// extended-precision routine with 80-bit intermediates and rounded back to
// float; nothing is reported. One kernel in all three slots.
#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/shared/complex/complex_sweeps.h"
#include "vm/kernels/complex_f/complex_f.h"
#include "vm/xprec/xprec_inverse_fits.h"

extern "C" void qor_zam_kernel_cAcosh(int32_t n, const ComplexFloat* a, ComplexFloat* r) {
  qor_vm::complex_f::wrap_unary<xprec_cacosh>(n, a, r, nullptr);
}

// Accuracy: the bounds of each slot in ulps of each part and of the pair (0: not judged),
// and the magnitudes of the argument parts where they hold.
namespace {
namespace acc = qor_vm::accuracy;
// Pair 0.70706 at (1, 0x1.00005ep-126), both parts correctly rounded.
constexpr acc::Bound kBounds[] = {{acc::kAllSlots, 0.501, 0.708}};
}  // namespace
QOR_VM_ACCURACY(c, Acosh, kBounds, {}, qor_vm::complex_sweeps::kFloatAboutOne,
                qor_vm::xprec_fits::kComplexAsinAcosFits)

QOR_VM_FAMILY(c, Acosh, UNARY, qor_zam_kernel_cAcosh, qor_zam_kernel_cAcosh, qor_zam_kernel_cAcosh,
              1163.18f, 1163.18f, 1163.18f)
