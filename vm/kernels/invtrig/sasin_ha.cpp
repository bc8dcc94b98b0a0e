// Float arc sine, high accuracy (the other kernels, the scalar routine and
// the description of all three are in sasin.cpp); the walk is in
// float_ha_walk.h. Compiled with scheduling before register allocation,
// which interleaves the chains of a step's vectors, and with registers
// renamed after it.
#pragma GCC optimize("schedule-insns", "sched-pressure", "rename-registers")
#include <cstdint>

#include "vm/core/family.h"
#include "vm/kernels/invtrig/asin_acos.h"
#include "vm/kernels/invtrig/float_ha_walk.h"

namespace {

using namespace qor_vm::lanes;
namespace aa = qor_vm::asin_acos;
using aa::kf;

struct AsinHa {
  // The quiet form on any vector (NaN lanes keep x quieted) and the plain
  // form (every |x| < 1, no NaN).
  static QOR_ALWAYS_INLINE F4 formula(F4 x) { return form<true>(x); }
  static QOR_ALWAYS_INLINE F4 plain(F4 x) { return form<false>(x); }

  // The plain form in two halves, the operations of asin_reduce,
  // float_ha_two_sqrt and asin_ha_sum in order. The front half ends with the
  // correction c of the square root and the polynomial: the head ph, c and
  // the polynomial's term pw go on (three registers a vector), and the back
  // half reads its argument again for |x|, its sign and the form (the same
  // test of |x| against 1/2).
  // Three vectors held: with the form no longer carried, measured 4 to 5 %
  // faster than one (two: 4 %; the whole step: no gain).
  static constexpr int32_t kHeld = 3;
  struct Front {
    F4 ph, c, pw;
  };
  static QOR_ALWAYS_INLINE Front front(F4 x) {
    const aa::AsinReduction<F4> p = aa::asin_reduce<false>(x);
    Front f;
    aa::float_ha_two_sqrt<false>(p.z, f.ph, f.c);
    f.pw = aa::float_poly(p.w) * p.w;
    return f;
  }
  static QOR_ALWAYS_INLINE void back(const float* argument, const Front& f, float* out) {
    const F4 x = aa::reload(argument);
    const F4 y = magnitude(x);
    const aa::AsinReduction<F4> p = aa::reduction_again(x, ~(y < 0.5f));
    _mm_storeu_ps(out, aa::asin_ha_sum_of(p, f.ph, f.c, [&](const aa::AsinReduction<F4>&) { return f.pw; }));
  }

  // Both forms: the reduction, the square root as a head and a correction,
  // the sum (the polynomial's term last).
  template <bool Quiet>
  static QOR_ALWAYS_INLINE F4 form(F4 x) {
    const aa::AsinReduction<F4> p = aa::asin_reduce<Quiet>(x);
    F4 ph, c;
    aa::float_ha_two_sqrt<Quiet>(p.z, ph, c);
    const F4 v = aa::asin_ha_sum(p, ph, c, QOR_LANES_FN(aa::float_poly));
    if constexpr (!Quiet) return v;
    return aa::nan_with_argument_bits(x, v);
  }
};

}  // namespace

QOR_ASIN_ACOS_FLOAT_HA_ENTRY(sAsin, AsinHa)
