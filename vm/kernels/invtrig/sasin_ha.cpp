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

extern "C" int32_t qor_zam_kernel_sAsin_LA_callout(const float* x, float* result);

namespace {

using namespace qor_vm::lanes;
namespace aa = qor_vm::asin_acos;
using aa::kf;

struct AsinHa {
  // The quiet form on any vector (NaN lanes keep x quieted).
  static QOR_ALWAYS_INLINE F4 formula(F4 x) {
    const aa::AsinReduction<F4> p = aa::asin_reduce<true>(x);
    F4 ph, c;
    aa::float_ha_two_sqrt<true>(p.z, ph, c);
    const F4 v = aa::asin_ha_sum(p, ph, c, QOR_LANES_FN(aa::float_poly));
    return aa::nan_with_argument_bits(x, v);
  }

  // The plain form (every |x| < 1, no NaN).
  static QOR_ALWAYS_INLINE F4 plain(F4 x) {
    const aa::AsinReduction<F4> p = aa::asin_reduce<false>(x);
    F4 ph, c;
    aa::float_ha_two_sqrt<false>(p.z, ph, c);
    return aa::asin_ha_sum(p, ph, c, QOR_LANES_FN(aa::float_poly));
  }

  // The plain form in two halves, the operations of asin_reduce,
  // float_ha_two_sqrt and asin_ha_sum in order. The front half ends with the
  // correction c of the square root and the polynomial: the head ph, c, the
  // polynomial's term pw and the form go on, and the back half reads its
  // argument again for |x| and its sign.
  // One vector held: measured faster here than two (the arc cosine's choice).
  static constexpr int32_t kHeld = 1;
  struct Front {
    F4 ph, c, pw;
    I4 reflected;
  };
  static QOR_ALWAYS_INLINE Front front(F4 x) {
    Front f;
    const F4 y = magnitude(x);
    const F4 z = 0.5f - 0.5f * y;
    const F4 w = min_sse(y * y, z);
    f.reflected = ~(y < 0.5f);
    const F4 g = reciprocal_sqrt_estimate(z);
    const F4 d = z + z;
    const F4 dh = from_bits(bits(d) & 0xFFFFE000u);
    f.ph = dh * g;
    const F4 pl = (d - dh) * g;
    const F4 phh = from_bits(bits(f.ph) & 0xFFFFE000u);
    const F4 e = ((phh * g - 2.0f) + g * pl) + (f.ph - phh) * g;
    f.c = (kf.s1 * e + kf.s0) * ((f.ph + pl) * e) - pl;
    f.pw = aa::float_poly(w) * w;
    return f;
  }
  static QOR_ALWAYS_INLINE void back(const float* argument, const Front& f, float* out) {
    const F4 x = aa::reload(argument);
    const F4 y = magnitude(x);
    const U4 sign = sign_of(x);
    const F4 head = kf.half_pi - f.ph;
    const F4 h = pick(f.reflected, head, y);
    const F4 t = pick(f.reflected, f.c - f.ph, y);
    const F4 l = pick(f.reflected, (f.c + kf.half_pi_lo) - (f.ph - (kf.half_pi - head)), broadcast(0.0f));
    _mm_storeu_ps(out, xor_sign(h + (f.pw * t + l), sign));
  }
};

// A call of 32 elements or more, in a function of its own, flattened: its
// frame and loops in one function.
__attribute__((noinline, flatten)) void long_call(int32_t n, const float* a, float* r) {
  aa::float_ha_long<AsinHa>(n, a, r, qor_zam_kernel_sAsin_LA_callout, qor_vm::names::sAsin);
}

}  // namespace

// A shorter call takes the walk of the other kernels here.
extern "C" void qor_zam_kernel_sAsin_HA(int32_t n, const float* a, float* r) {
  if (n >= 32) {
    long_call(n, a, r);
    return;
  }
  aa::float_ha_short<AsinHa>(n, a, r, qor_zam_kernel_sAsin_LA_callout, qor_vm::names::sAsin);
}
