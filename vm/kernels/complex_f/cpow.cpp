// Complex float power r[i] = a[i]^b[i]: both elements widened to double,
// exp(b log a) computed by the extended-precision routine and rounded back to
// float. An element whose four input parts are finite and nonzero and whose
// result has an infinite part is reported as an overflow, with b as the second
// argument array. One kernel in all three slots.
#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/kernels/complex_f/complex_f.h"
#include "vm/shared/complex/complex_sweeps.h"
#include "vm/xprec/xprec_fits.h"

extern "C" void qor_zam_kernel_cPow(int32_t n, const ComplexFloat* a, const ComplexFloat* b, ComplexFloat* r) {
  using namespace qor_vm::complex_f;
  run_wrapper(n, a, b, r, qor_vm::names::cPow, [&](int32_t i, bool& check) {
    const ComplexFloat x = a[i], y = b[i];
    check = finite_nonzero(x.re) && finite_nonzero(x.im) && finite_nonzero(y.re) && finite_nonzero(y.im);
    const ComplexDouble base = widen_element(x), exponent = widen_element(y);
    ComplexDouble w;
    xprec_cpow(&w, &base, &exponent);
    return w;
  });
}

// Accuracy: the bounds of each slot in ulps of each part and of the pair (0: not judged),
// and the magnitudes of the argument parts where they hold.
namespace {
namespace acc = qor_vm::accuracy;
// The error of e^(b ln a) grows with |b ln a|: the pair is bounded where every part of the
// base and the exponent lies in [2^-60, 2^20] (others are not judged by value).
// 0.70711 at (0x1.ffff98p-44, 0x1.fffffcp+0)^(-0.5, 0).
constexpr acc::Bound kBounds[] = {{acc::kAllSlots, 0, 0.708, 8.68e-19, 1048576, true}};
}  // namespace
QOR_VM_ACCURACY(c, Pow, kBounds, {}, qor_vm::complex_sweeps::kFloatPower, qor_vm::xprec_fits::kComplexPowFits)

QOR_VM_FAMILY(c, Pow, BINARY, qor_zam_kernel_cPow, qor_zam_kernel_cPow, qor_zam_kernel_cPow, 971.02f, 971.02f,
              971.02f)
