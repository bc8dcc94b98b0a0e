// Complex double power r[i] = a[i]^b[i], exp(b log a) by the
// extended-precision routine. An element whose four input parts are finite
// and nonzero and whose result has an infinite part is reported as an
// overflow, with b as the second argument array. One kernel in all three
// slots.
#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/kernels/complex_d/complex_d.h"
#include "vm/shared/complex/complex_sweeps.h"
#include "vm/xprec/xprec_fits.h"

extern "C" void qor_zam_kernel_zPow(int32_t n, const ComplexDouble* a, const ComplexDouble* b, ComplexDouble* r) {
  qor_vm::complex_d::wrap_power(n, a, b, r, qor_vm::names::zPow, [&](int32_t i) { return b[i]; });
}

// Accuracy: the bounds of each slot in ulps of each part and of the pair (0: not judged),
// and the magnitudes of the argument parts where they hold.
namespace {
namespace acc = qor_vm::accuracy;
// The error of e^(b ln a) grows with |b ln a|: the pair is bounded where every part of the
// base and the exponent lies in [2^-60, 64], more loosely up to 1024 (others are not judged
// by value).
constexpr acc::Bound kBounds[] = {
    {acc::kAllSlots, 0, 0.925, 8.68e-19, 64, true},
    // 2.257 at (-0x1.2a8a6e9a4be4dp-1, 0x1.9ff420e6adb8ap-1)^(0x1.e815bf34ea307p+9, 0x1.3d7e03ba721bdp-7);
    // 4.005 at (0x1.1c94092915adp-22, -0x1.1c9544929003p-22)^(-0x1.61ed5afeafa47p+4, -0x1.2de32dba38554p+9),
    // where |b ln a| is near 6000.
    {acc::kAllSlots, 0, 4.01, 8.68e-19, 1024, true},
};
}  // namespace
QOR_VM_ACCURACY(z, Pow, kBounds, {}, qor_vm::complex_sweeps::kDoublePower, qor_vm::xprec_fits::kComplexPowFits)

QOR_VM_FAMILY(z, Pow, BINARY, qor_zam_kernel_zPow, qor_zam_kernel_zPow, qor_zam_kernel_zPow, 939.52f, 939.52f,
              939.52f)
