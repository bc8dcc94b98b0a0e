// Complex double sine: each element computed by the extended-precision routine
// with 80-bit intermediates and stored as it comes. An element whose parts are
// finite and nonzero and whose result has an infinite part is reported as an
// overflow. One kernel in all three slots.
#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/shared/complex/complex_sweeps.h"
#include "vm/kernels/complex_d/complex_d.h"
#include "vm/xprec/xprec_trig_hyp_fits.h"

extern "C" void qor_zam_kernel_zSin(int32_t n, const ComplexDouble* a, ComplexDouble* r) {
  qor_vm::complex_d::wrap_unary<xprec_csin>(n, a, r, qor_vm::names::zSin);
}

// Accuracy: the bounds of each slot in ulps of each part and of the pair (0: not judged),
// and the magnitudes of the argument parts where they hold.
namespace {
namespace acc = qor_vm::accuracy;
// 0.50123 ulp in the imaginary part at (0x1.4200557d2de8p+398, -0x1.a882df5031facp-578):
// a large real part with a tiny imaginary one.
constexpr acc::Bound kBounds[] = {{acc::kAllSlots, 0.502, 0.706}};
}  // namespace
QOR_VM_ACCURACY(z, Sin, kBounds, {}, qor_vm::complex_sweeps::kDoubleTrigonometric,
                qor_vm::xprec_fits::kComplexSinhCoshFits)

QOR_VM_FAMILY(z, Sin, UNARY, qor_zam_kernel_zSin, qor_zam_kernel_zSin, qor_zam_kernel_zSin,
              484.94f, 484.94f, 484.94f)
