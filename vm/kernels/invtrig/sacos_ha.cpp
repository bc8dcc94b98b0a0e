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

extern "C" int32_t qor_zam_kernel_sAcos_LA_callout(const float* x, float* result);

namespace {

using namespace qor_vm::lanes;
namespace aa = qor_vm::asin_acos;
using aa::kf;

struct AcosHa {
  // The quiet form on any vector (NaN lanes keep x quieted).
  static QOR_ALWAYS_INLINE F4 formula(F4 x) {
    const aa::AcosReduction<F4> p = aa::acos_reduce<true>(x);
    F4 ph, c;
    aa::float_ha_two_sqrt<true>(p.z, ph, c);
    c = aa::masked(p.reflected, c);
    const F4 q = aa::float_poly(p.w) * p.w;
    const F4 v = aa::acos_ha_sum(x, p, ph, c, q);
    return aa::nan_with_argument_bits(x, v);
  }

  // The plain form (every |x| < 1, no NaN).
  static QOR_ALWAYS_INLINE F4 plain(F4 x) {
    const aa::AcosReduction<F4> p = aa::acos_reduce<false>(x);
    F4 ph, c;
    aa::float_ha_two_sqrt<false>(p.z, ph, c);
    c = aa::masked(p.reflected, c);
    const F4 q = aa::float_poly(p.w) * p.w;
    return aa::acos_ha_sum(x, p, ph, c, q);
  }

  // The plain form in two halves, the operations of acos_reduce,
  // float_ha_two_sqrt and acos_ha_sum in order. The front half ends with the
  // correction c of the square root and the polynomial: the head ph, c, the
  // polynomial's term q and the form go on, and the back half reads its
  // argument again for |x| and its sign.
  // Two vectors held: measured faster here than one (the arc sine's choice).
  static constexpr int32_t kHeld = 2;
  struct Front {
    F4 ph, c, q;
    I4 reflected;
  };
  static QOR_ALWAYS_INLINE Front front(F4 x) {
    Front f;
    const F4 y = magnitude(x);
    const F4 z = 0.5f * -y + 0.5f;
    const F4 w = min_sse(y * y, z);
    f.reflected = ~(w < z);
    const F4 g = reciprocal_sqrt_estimate(z);
    const F4 d = z + z;
    const F4 dh = from_bits(bits(d) & 0xFFFFE000u);
    f.ph = dh * g;
    const F4 pl = (d - dh) * g;
    const F4 phh = from_bits(bits(f.ph) & 0xFFFFE000u);
    const F4 e = ((phh * g - 2.0f) + g * pl) + (f.ph - phh) * g;
    f.c = aa::masked(f.reflected, (kf.s1 * e + kf.s0) * ((f.ph + pl) * e) - pl);
    f.q = aa::float_poly(w) * w;
    return f;
  }
  static QOR_ALWAYS_INLINE void back(const float* argument, const Front& f, float* out) {
    const F4 x = aa::reload(argument);
    const F4 y = magnitude(x);
    const U4 sign = sign_of(x);
    const F4 y_term = pick(f.reflected, f.ph, -y);
    const I4 negative = aa::sign_mask(x);
    const F4 lo = pick(f.reflected, aa::masked(negative, broadcast(kf.pi_lo)), broadcast(kf.half_pi_lo));
    const F4 base = pick(f.reflected, aa::masked(negative, broadcast(kf.pi)), broadcast(kf.half_pi));
    _mm_storeu_ps(out, xor_sign(((f.q * (y_term - f.c) + (xor_sign(lo, sign) - f.c)) + y_term), sign) + base);
  }
};

// A call of 32 elements or more, in a function of its own, flattened: its
// frame and loops in one function.
__attribute__((noinline, flatten)) void long_call(int32_t n, const float* a, float* r) {
  aa::float_ha_long<AcosHa>(n, a, r, qor_zam_kernel_sAcos_LA_callout, qor_vm::names::sAcos);
}

}  // namespace

// A shorter call takes the walk of the other kernels here.
extern "C" void qor_zam_kernel_sAcos_HA(int32_t n, const float* a, float* r) {
  if (n >= 32) {
    long_call(n, a, r);
    return;
  }
  aa::float_ha_short<AcosHa>(n, a, r, qor_zam_kernel_sAcos_LA_callout, qor_vm::names::sAcos);
}
