// Reduction of one large double modulo pi/2: x = N pi/2 + r[0] + r[1], N the
// integer nearest to x/(pi/2), N mod 4 returned.
//
// Three regimes by the biased exponent e of |x|:
//   e <= 1045 (|x| < 2^23): N from |x| 4/pi, then the even multiple k = 2N of
//     pi/4 subtracted with pi/4 in four parts, each short enough that k times
//     it is exact;
//   1046 <= e <= 1052 (|x| < 2^30): the same with five shorter parts;
//   e >= 1053: |x| 4/pi formed, modulo 8, from sixteen products of |x| (split
//     in two) with the 25-bit digits of 2/pi picked by the exponent; the
//     fraction around the even integer k is carried with its error terms and
//     multiplied by pi/4 in two parts.
// |x| is reduced and the sign of x applied to the remainder and to N. Every
// step is one double operation rounded to nearest, in the order written
// (trig_cores.h, shared with the kernels that reduce two lanes at once).
#include <cstdint>

#include "vm/shared/sincos/trig.h"
#include "vm/shared/sincos/trig_cores.h"

extern "C" int32_t qor_zam_kernel_TrigReduceLarge(double x, double* r) {
  return static_cast<int32_t>(qor_vm::trig_cores::reduce_large(x, r[0], r[1]));
}
