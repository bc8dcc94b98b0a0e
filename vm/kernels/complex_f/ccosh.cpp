// Complex float hyperbolic cosine: each element widened to double, computed by
// the extended-precision routine with 80-bit intermediates and rounded back to
// float; an element whose parts are finite and nonzero and whose result has an
// infinite part is reported as an overflow. One kernel in all three slots.
#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/shared/complex/complex_sweeps.h"
#include "vm/kernels/complex_f/complex_f.h"
#include "vm/xprec/xprec_trig_hyp_fits.h"

extern "C" void qor_zam_kernel_cCosh(int32_t n, const ComplexFloat* a, ComplexFloat* r) {
  qor_vm::complex_f::wrap_unary<xprec_ccosh>(n, a, r, qor_vm::names::cCosh);
}

// Accuracy: the bounds of each slot in ulps of each part and of the pair (0: not judged),
// and the magnitudes of the argument parts where they hold.
namespace {
namespace acc = qor_vm::accuracy;
constexpr acc::Bound kBounds[] = {{acc::kAllSlots, 0.50, 0.705}};
}  // namespace
QOR_VM_ACCURACY(c, Cosh, kBounds, {}, qor_vm::complex_sweeps::kFloatHyperbolic,
                qor_vm::xprec_fits::kComplexSinhCoshFits)

QOR_VM_FAMILY(c, Cosh, UNARY, qor_zam_kernel_cCosh, qor_zam_kernel_cCosh, qor_zam_kernel_cCosh,
              458.42f, 458.42f, 458.42f)
