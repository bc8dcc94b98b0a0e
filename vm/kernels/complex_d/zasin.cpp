// Complex double arc sine: each element computed by the extended-precision
// routine with 80-bit intermediates and stored as it comes. Nothing is
// reported. One kernel in all three slots.
#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/shared/complex/complex_sweeps.h"
#include "vm/kernels/complex_d/complex_d.h"
#include "vm/xprec/xprec_inverse_fits.h"

extern "C" void qor_zam_kernel_zAsin(int32_t n, const ComplexDouble* a, ComplexDouble* r) {
  qor_vm::complex_d::wrap_unary<xprec_casin>(n, a, r, nullptr);
}

// Accuracy: the bounds of each slot in ulps of each part and of the pair (0: not judged),
// and the magnitudes of the argument parts where they hold.
namespace {
namespace acc = qor_vm::accuracy;
constexpr acc::Bound kBounds[] = {{acc::kAllSlots, 0.51, 0.702}};
}  // namespace
QOR_VM_ACCURACY(z, Asin, kBounds, {}, qor_vm::complex_sweeps::kDoubleAboutOne,
                qor_vm::xprec_fits::kComplexAsinAcosFits)

QOR_VM_FAMILY(z, Asin, UNARY, qor_zam_kernel_zAsin, qor_zam_kernel_zAsin, qor_zam_kernel_zAsin,
              1218.25f, 1218.25f, 1218.25f)
