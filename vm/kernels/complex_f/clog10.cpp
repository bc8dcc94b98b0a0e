// Complex float base-10 logarithm: each element widened to double, computed by the
// extended-precision routine with 80-bit intermediates and rounded back to
// float; nothing is reported. One kernel in all three slots.
#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/shared/complex/complex_sweeps.h"
#include "vm/kernels/complex_f/complex_f.h"
#include "vm/xprec/xprec_fits.h"

extern "C" void qor_zam_kernel_cLog10(int32_t n, const ComplexFloat* a, ComplexFloat* r) {
  qor_vm::complex_f::wrap_unary<xprec_clog10>(n, a, r, nullptr);
}

// Accuracy: the bounds of each slot in ulps of each part and of the pair (0: not judged),
// and the magnitudes of the argument parts where they hold.
namespace {
namespace acc = qor_vm::accuracy;
constexpr acc::Bound kBounds[] = {{acc::kAllSlots, 0.50, 0.697}};  // pair 0.6967 at (0x1.39906p-2, -0x1.c65edep+1)
}  // namespace
QOR_VM_ACCURACY(c, Log10, kBounds, {}, qor_vm::complex_sweeps::kFloatAboutOne,
                qor_vm::xprec_fits::kComplexLog10Fits)

QOR_VM_FAMILY(c, Log10, UNARY, qor_zam_kernel_cLog10, qor_zam_kernel_cLog10, qor_zam_kernel_cLog10,
              518.54f, 518.54f, 518.54f)
