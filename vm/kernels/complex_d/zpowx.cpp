// Complex double power by one exponent r[i] = a[i]^b: as Pow, with the
// exponent b for every element. The exponent arrives by value; the kernel
// keeps its own copy, which no argument or result array can alias, and reads
// that copy for every element. The overflow filter reads its parts too; the
// reporter gets a in both argument places. One kernel in all three slots.
#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/kernels/complex_d/complex_d.h"
#include "vm/shared/complex/complex_sweeps.h"
#include "vm/xprec/xprec_fits.h"

extern "C" void qor_zam_kernel_zPowx(int32_t n, const ComplexDouble* a, ComplexDouble b, ComplexDouble* r) {
  const ComplexDouble exponent = b;
  qor_vm::complex_d::wrap_power(n, a, a, r, qor_vm::names::zPowx, [&](int32_t) { return exponent; });
}

// Accuracy: the bounds of each slot in ulps of each part and of the pair (0: not judged),
// and the magnitudes of the argument parts where they hold.
namespace {
namespace acc = qor_vm::accuracy;
// The error of e^(b ln a) grows with |b ln a|: the pair is bounded where every part of the
// base and the exponent lies in [2^-60, 64], more loosely up to 1024 (others are not judged
// by value).
constexpr acc::Bound kBounds[] = {
    {acc::kAllSlots, 0, 0.851, 8.68e-19, 64, true},
    {acc::kAllSlots, 0, 3.48, 8.68e-19, 1024, true},
};
}  // namespace
QOR_VM_ACCURACY(z, Powx, kBounds, {}, qor_vm::complex_sweeps::kDoublePower, qor_vm::xprec_fits::kComplexPowFits)

QOR_VM_FAMILY(z, Powx, SCALAR_EXPONENT, qor_zam_kernel_zPowx, qor_zam_kernel_zPowx, qor_zam_kernel_zPowx, 935.71f,
              935.71f, 935.71f)
