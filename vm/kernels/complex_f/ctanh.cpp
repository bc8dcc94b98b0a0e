// Complex float hyperbolic tangent: each element widened to double, computed by the
// extended-precision routine with 80-bit intermediates and rounded back to
// float; nothing is reported. One kernel in all three slots.
#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/kernels/complex_f/complex_f.h"
#include "vm/xprec/xprec_trig_hyp_fits.h"

extern "C" void qor_zam_kernel_cTanh(int32_t n, const ComplexFloat* a, ComplexFloat* r) {
  qor_vm::complex_f::wrap_unary<xprec_ctanh>(n, a, r, nullptr);
}

// Accuracy: the bounds of each slot in ulps of each part and of the pair (0: not judged),
// and the magnitudes of the argument parts where they hold.
namespace {
namespace acc = qor_vm::accuracy;
constexpr acc::Bound kBounds[] = {{acc::kAllSlots, 0.50, 0.704}};
// The sweeps (real part, imaginary part): every quadrant of moderate arguments;
// magnitudes from the tiniest out to 2^10, where the result has saturated, with
// each sign; imaginary parts out to the long reduction.
constexpr acc::Sweep kSweeps[] = {
    {acc::kAllSlots, {{-4.0, 4.0}, {-4.0, 4.0}}, 4000, acc::Sweep::kLinear},
    {acc::kAllSlots, {{0x1p-149, 0x1p10}, {0x1p-149, 0x1p10}}, 2000, acc::Sweep::kLogarithmic},
    {acc::kAllSlots, {{-0x1p10, -0x1p-149}, {-0x1p10, -0x1p-149}}, 1000, acc::Sweep::kLogarithmic},
    {acc::kAllSlots, {{0x1p-40, 1.0}, {0x1p10, 0x1p30}}, 1000, acc::Sweep::kLogarithmic},
};
}  // namespace
QOR_VM_ACCURACY(c, Tanh, kBounds, {}, kSweeps, qor_vm::xprec_fits::kComplexTanhFits)

QOR_VM_FAMILY(c, Tanh, UNARY, qor_zam_kernel_cTanh, qor_zam_kernel_cTanh, qor_zam_kernel_cTanh,
              502.33f, 502.33f, 502.33f)
