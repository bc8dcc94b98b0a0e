// Complex float power by one exponent r[i] = a[i]^b: as Pow, with the scalar
// exponent b (passed by value) for every element. The overflow filter reads
// b's parts too; the reporter gets a in both argument places, the exponent not
// being an array. One kernel in all three slots.
#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/kernels/complex_f/complex_f.h"
#include "vm/shared/complex/complex_sweeps.h"
#include "vm/xprec/xprec_fits.h"

extern "C" void qor_zam_kernel_cPowx(int32_t n, const ComplexFloat* a, ComplexFloat b, ComplexFloat* r) {
  using namespace qor_vm::complex_f;
  const bool exponent_ordinary = finite_nonzero(b.re) && finite_nonzero(b.im);
  const ComplexDouble exponent = widen_element(b);
  run_wrapper(n, a, a, r, qor_vm::names::cPowx, [&](int32_t i, bool& check) {
    const ComplexFloat x = a[i];
    check = exponent_ordinary && finite_nonzero(x.re) && finite_nonzero(x.im);
    const ComplexDouble base = widen_element(x);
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
// 0.70711 at (0x1.7183bap-43, 0x1.000002p+1)^(0.5, 0).
constexpr acc::Bound kBounds[] = {{acc::kAllSlots, 0, 0.708, 8.68e-19, 1048576, true}};
}  // namespace
QOR_VM_ACCURACY(c, Powx, kBounds, {}, qor_vm::complex_sweeps::kFloatPower, qor_vm::xprec_fits::kComplexPowFits)

QOR_VM_FAMILY(c, Powx, SCALAR_EXPONENT, qor_zam_kernel_cPowx, qor_zam_kernel_cPowx, qor_zam_kernel_cPowx, 971.54f,
              971.54f, 971.54f)
