// Double arc tangent r[i] = arctan(a[i]), the high-accuracy kernel (the
// others and the family: datan.cpp). Its own file for its compile options:
// the scheduler before register allocation without the pressure heuristic,
// which interleaves the four vectors of a block further, and no global
// common-subexpression pass, which would hoist every broadcast constant out
// of the call's loops into a stack slot filled on each call.
#pragma GCC optimize("schedule-insns", "no-gcse")
#include <cstdint>

#include "vm/core/lanes/helpers.h"
#include "vm/core/lanes/register.h"
#include "vm/kernels/invtrig/datan_rows.h"

namespace {

using namespace qor_vm::lanes;
using namespace qor_vm::datan;

// The formula with the interval's values from a row: the same operations as
// ha_formula on the same values.
QOR_ALWAYS_INLINE D2 ha_from_row(D2 x, const Row& row) {
  const D2 r = reduced_from_row(x, row);
  const D2 z = r * r;
  const D2 w = z * z;
  const D2 q = (((((k.ha.c11 * w + k.ha.c9) * w + k.ha.c7) * w + k.ha.c5) * w + k.ha.c3) * w + k.ha.c1) * z +
               ((((k.ha.c10 * w + k.ha.c8) * w + k.ha.c6) * w + k.ha.c4) * w + k.ha.c2) * w;
  return or_sign((((q * r) + row.lo) + r) + row.hi, sign_of(x));
}

QOR_ALWAYS_INLINE D2 ha_formula(D2 x) {
  const Reduced p = reduce(magnitude(x));
  const D2 z = p.r * p.r;
  const D2 w = z * z;
  const D2 q = (((((k.ha.c11 * w + k.ha.c9) * w + k.ha.c7) * w + k.ha.c5) * w + k.ha.c3) * w + k.ha.c1) * z +
               ((((k.ha.c10 * w + k.ha.c8) * w + k.ha.c6) * w + k.ha.c4) * w + k.ha.c2) * w;
  return or_sign((((q * p.r) + p.lo) + p.r) + p.hi, sign_of(x));
}

}  // namespace

extern "C" void qor_zam_kernel_dAtan_HA(int32_t n, const double* a, double* r) {
  qor_vm::datan::rows_kernel<8>(n, a, r, QOR_LANES_FN(ha_from_row), QOR_LANES_FN(ha_formula));
}
