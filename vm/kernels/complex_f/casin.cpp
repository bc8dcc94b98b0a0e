// Complex float arc sine: each element widened to double, computed by the
// extended-precision routine with 80-bit intermediates and rounded back to
// float; nothing is reported. One kernel in all three slots.
#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/shared/complex/complex_sweeps.h"
#include "vm/kernels/complex_f/complex_f.h"
#include "vm/xprec/xprec_inverse_fits.h"

extern "C" void qor_zam_kernel_cAsin(int32_t n, const ComplexFloat* a, ComplexFloat* r) {
  qor_vm::complex_f::wrap_unary<xprec_casin>(n, a, r, nullptr);
}

// Accuracy: the bounds of each slot in ulps of each part and of the pair (0: not judged),
// and the magnitudes of the argument parts where they hold.
namespace {
namespace acc = qor_vm::accuracy;
// Pair 0.7066 at (0x1.4f7bc8p-11, 0x1.4f7bc8p-11), both parts within 0.5.
constexpr acc::Bound kBounds[] = {{acc::kAllSlots, 0.50, 0.707}};
}  // namespace
QOR_VM_ACCURACY(c, Asin, kBounds, {}, qor_vm::complex_sweeps::kFloatAboutOne,
                qor_vm::xprec_fits::kComplexAsinAcosFits)

QOR_VM_FAMILY(c, Asin, UNARY, qor_zam_kernel_cAsin, qor_zam_kernel_cAsin, qor_zam_kernel_cAsin,
              1256.1f, 1256.1f, 1256.1f)
