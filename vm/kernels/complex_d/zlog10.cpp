// Complex double base-10 logarithm: each element computed by the
// extended-precision routine with 80-bit intermediates and stored as it comes.
// Nothing is reported. One kernel in all three slots.
#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/shared/complex/complex_sweeps.h"
#include "vm/kernels/complex_d/complex_d.h"
#include "vm/xprec/xprec_fits.h"

extern "C" void qor_zam_kernel_zLog10(int32_t n, const ComplexDouble* a, ComplexDouble* r) {
  qor_vm::complex_d::wrap_unary<xprec_clog10>(n, a, r, nullptr);
}

// Accuracy: the bounds of each slot in ulps of each part and of the pair (0: not judged),
// and the magnitudes of the argument parts where they hold.
namespace {
namespace acc = qor_vm::accuracy;
// 0.5039 ulp in the real part at (0x1.1025b4748ec6cp-608, 0x1.eb0e0472e5e55p-1). Just
// outside the routine's band about |z| = 1 (|x^2 + y^2 - 1| above 0.03) the logarithm is of
// x^2 + y^2 rounded to 64 bits, up to 2^-63 relative, whose share of a real part of at least
// 0.03 log10(e)/2 comes to at most 0.064 ulps besides the rounding: 0.5239 measured at
// (0x1.ba1aae4ed836ap-6, -0x1.03cf4033d255ap+0). With a small argument both parts lie in
// one binade, and the pair reaches sqrt(0.57^2 + 0.501^2) at most: 0.7064 measured at
// (0x1.05461f9dba8cap+0, -0x1.ceaa8c3ecaf8ap-6).
constexpr acc::Bound kBounds[] = {{acc::kAllSlots, 0.57, 0.76}};
}  // namespace
QOR_VM_ACCURACY(z, Log10, kBounds, {}, qor_vm::complex_sweeps::kDoubleAboutOne,
                qor_vm::xprec_fits::kComplexLog10Fits)

QOR_VM_FAMILY(z, Log10, UNARY, qor_zam_kernel_zLog10, qor_zam_kernel_zLog10, qor_zam_kernel_zLog10,
              485.86f, 485.86f, 485.86f)
