// Double arc tangent r[i] = arctan(a[i]), the enhanced-performance kernel
// (the others and the family: datan.cpp). Its own file for its compile
// options: no global common-subexpression pass, which would hoist the
// broadcast constants of the blocks out of the call's loops into stack slots
// filled on each call, also for a call of a few elements.
#pragma GCC optimize("schedule-insns", "sched-pressure", "no-gcse")
#include <cstdint>

#include "vm/core/lanes/helpers.h"
#include "vm/core/lanes/register.h"
#include "vm/kernels/invtrig/datan_rows.h"

namespace {

using namespace qor_vm::lanes;
using namespace qor_vm::datan;

// The formula with the interval's values from a row: the same operations as
// ep_formula on the same values.
QOR_ALWAYS_INLINE D2 ep_from_row(D2 x, const Row& row) {
  const D2 r = reduced_from_row(x, row);
  const D2 z = r * r;
  const D2 w = z * z;
  const D2 q = ((k.ep.c5 * w + k.ep.c3) * w + k.ep.c1) * z + (k.ep.c4 * w + k.ep.c2) * w;
  return or_sign(((q * r) + r) + row.hi, sign_of(x));
}

QOR_ALWAYS_INLINE D2 ep_formula(D2 x) {
  const Reduced p = reduce(magnitude(x));
  const D2 z = p.r * p.r;
  const D2 w = z * z;
  const D2 q = ((k.ep.c5 * w + k.ep.c3) * w + k.ep.c1) * z + (k.ep.c4 * w + k.ep.c2) * w;
  return or_sign(((q * p.r) + p.r) + p.hi, sign_of(x));
}

}  // namespace

extern "C" void qor_zam_kernel_dAtan_EP(int32_t n, const double* a, double* r) {
  qor_vm::datan::rows_kernel<16>(n, a, r, QOR_LANES_FN(ep_from_row), QOR_LANES_FN(ep_formula));
}
