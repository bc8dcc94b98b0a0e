// Complex double tangent: each element computed by the extended-precision
// routine with 80-bit intermediates and stored as it comes. Nothing is
// reported. One kernel in all three slots.
#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/kernels/complex_d/complex_d.h"
#include "vm/xprec/xprec_trig_hyp_fits.h"

extern "C" void qor_zam_kernel_zTan(int32_t n, const ComplexDouble* a, ComplexDouble* r) {
  qor_vm::complex_d::wrap_unary<xprec_ctan>(n, a, r, nullptr);
}

// Accuracy: the bounds of each slot in ulps of each part and of the pair (0: not judged),
// and the magnitudes of the argument parts where they hold.
namespace {
namespace acc = qor_vm::accuracy;
constexpr acc::Bound kBounds[] = {{acc::kAllSlots, 0.51, 0.703}};
// The sweeps (real part, imaginary part; few points, the reference being slow):
// every quadrant of moderate arguments; magnitudes from the tiniest out to
// 2^10, where the result has saturated, with each sign; real parts out to the
// long reduction.
constexpr acc::Sweep kSweeps[] = {
    {acc::kAllSlots, {{-4.0, 4.0}, {-4.0, 4.0}}, 500, acc::Sweep::kLinear},
    {acc::kAllSlots, {{0x1p-1074, 0x1p10}, {0x1p-1074, 0x1p10}}, 250, acc::Sweep::kLogarithmic},
    {acc::kAllSlots, {{-0x1p10, -0x1p-1074}, {-0x1p10, -0x1p-1074}}, 125, acc::Sweep::kLogarithmic},
    {acc::kAllSlots, {{0x1p10, 0x1p60}, {0x1p-40, 1.0}}, 125, acc::Sweep::kLogarithmic},
};
}  // namespace
QOR_VM_ACCURACY(z, Tan, kBounds, {}, kSweeps, qor_vm::xprec_fits::kComplexTanhFits)

QOR_VM_FAMILY(z, Tan, UNARY, qor_zam_kernel_zTan, qor_zam_kernel_zTan, qor_zam_kernel_zTan,
              521.87f, 521.87f, 521.87f)
