// Float arc cosine, high accuracy (the other kernels, the scalar routine and
// the description of all three are in sacos.cpp); the walk is in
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

struct AcosHa {
  // The quiet form on any vector (NaN lanes keep x quieted) and the plain
  // form (every |x| < 1, no NaN).
  static QOR_ALWAYS_INLINE F4 formula(F4 x) { return form<true>(x); }
  static QOR_ALWAYS_INLINE F4 plain(F4 x) { return form<false>(x); }

  // The plain form in two halves, the operations of acos_reduce,
  // float_ha_two_sqrt and acos_ha_sum in order. The front half ends with the
  // correction c of the square root and the polynomial: the head ph, c and
  // the polynomial's term q go on (three registers a vector), and the back
  // half reads its argument again for |x|, its sign and the form, and clears
  // c in the direct form. Without a NaN and with |x| < 1 the form's test
  // ~(w < z) holds exactly from |x| = 1/2 on (y^2 < (1 - y)/2 below 1/2,
  // after rounding too; checked on every such float), so the back half
  // tests |x| against 1/2.
  // Three vectors held: with the form no longer carried, measured 3 % faster
  // than two (the whole step held: slower).
  static constexpr int32_t kHeld = 3;
  struct Front {
    F4 ph, c, q;
  };
  static QOR_ALWAYS_INLINE Front front(F4 x) {
    const aa::AcosReduction<F4> p = aa::acos_reduce<false>(x);
    Front f;
    aa::float_ha_two_sqrt<false>(p.z, f.ph, f.c);
    f.q = aa::float_poly(p.w) * p.w;
    return f;
  }
  static QOR_ALWAYS_INLINE void back(const float* argument, const Front& f, float* out) {
    const F4 x = aa::reload(argument);
    const F4 y = magnitude(x);
    const aa::AcosReduction<F4> p = aa::reduction_again(x, ~(y < 0.5f));
    _mm_storeu_ps(out, aa::acos_ha_sum(x, p, f.ph, aa::masked(p.reflected, f.c), f.q));
  }

  // The square root as a head and a correction (+0 in the direct form) and
  // the polynomial's term, on the reduction.
  template <bool Quiet>
  static QOR_ALWAYS_INLINE Front halves(const aa::AcosReduction<F4>& p) {
    Front f;
    aa::float_ha_two_sqrt<Quiet>(p.z, f.ph, f.c);
    f.c = aa::masked(p.reflected, f.c);
    f.q = aa::float_poly(p.w) * p.w;
    return f;
  }
  // Both forms: the reduction, the halves, the sum.
  template <bool Quiet>
  static QOR_ALWAYS_INLINE F4 form(F4 x) {
    const aa::AcosReduction<F4> p = aa::acos_reduce<Quiet>(x);
    const Front f = halves<Quiet>(p);
    const F4 v = aa::acos_ha_sum(x, p, f.ph, f.c, f.q);
    if constexpr (!Quiet) return v;
    return aa::nan_with_argument_bits(x, v);
  }
};

}  // namespace

QOR_ASIN_ACOS_FLOAT_HA_ENTRY(sAcos, AcosHa)
