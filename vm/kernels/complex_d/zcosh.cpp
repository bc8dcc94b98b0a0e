// Complex double hyperbolic cosine: each element computed by the
// extended-precision routine with 80-bit intermediates and stored as it comes.
// An element whose parts are finite and nonzero and whose result has an
// infinite part is reported as an overflow. One kernel in all three slots.
#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/kernels/complex_d/complex_d.h"

extern "C" void qor_zam_kernel_zCosh(int32_t n, const ComplexDouble* a, ComplexDouble* r) {
  qor_vm::complex_d::wrap_unary<xprec_ccosh>(n, a, r, qor_vm::names::zCosh);
}

// Accuracy: the bounds of each slot in ulps of each part and of the pair (0: not judged),
// and the magnitudes of the argument parts where they hold.
namespace {
namespace acc = qor_vm::accuracy;
constexpr acc::Bound kBounds[] = {{acc::kAllSlots, 0.51, 0.706}};
// The sweeps (real part, imaginary part): every quadrant of moderate arguments;
// imaginary parts out to the long reduction with real parts short of overflow,
// with each sign.
constexpr acc::Sweep kSweeps[] = {
    {acc::kAllSlots, {{-4.0, 4.0}, {-4.0, 4.0}}, 4000, acc::Sweep::kLinear},
    {acc::kAllSlots, {{0x1p-40, 0x1p9}, {0x1p-40, 0x1p60}}, 2000, acc::Sweep::kLogarithmic},
    {acc::kAllSlots, {{-0x1p9, -0x1p-40}, {-0x1p60, -0x1p-40}}, 1000, acc::Sweep::kLogarithmic},
};
}  // namespace
QOR_VM_ACCURACY(z, Cosh, kBounds, {}, kSweeps, {})

QOR_VM_FAMILY(z, Cosh, UNARY, qor_zam_kernel_zCosh, qor_zam_kernel_zCosh, qor_zam_kernel_zCosh,
              429.66f, 429.66f, 429.66f)
