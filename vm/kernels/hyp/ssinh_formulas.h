// The float hyperbolic sine's low-accuracy and enhanced-performance
// formulas, for its kernels (ssinh.cpp) and their long calls' walk
// (ssinh_long.cpp).
#pragma once

#include <cstdint>

#include "vm/core/lanes/helpers.h"
#include "vm/core/lanes/lanes.h"
#include "vm/kernels/hyp/ssinh_constants.h"

// The scalar routine (ssinh.cpp).
extern "C" int32_t qor_zam_kernel_sSinh_callout(const float* x, float* result);

namespace {

using namespace qor_vm::lanes;

using qor_vm::ssinh::k;

constexpr uint32_t kHalf = 0x3F000000u;

// ---- Low accuracy and enhanced performance ----------------------------------------------------
struct Reduced {
  F4 r, sinh_n, cosh_n;
};
QOR_ALWAYS_INLINE Reduced reduce(F4 a) {
  const F4 t = a * k.inv_ln2 + k.shifter;
  const F4 n = t - k.shifter;
  const U4 p = bits(t) << 23;
  const F4 plus = from_bits(kHalf + p), minus = from_bits(kHalf - p);
  return {(a - n * k.ln2_hi) - n * k.ln2_lo, plus - minus, plus + minus};
}

QOR_ALWAYS_INLINE F4 la_formula(F4 x) {
  const Reduced p = reduce(magnitude(x));
  const F4 r2 = p.r * p.r;
  const F4 sn = ((k.la_o5 * r2 + k.la_o3) * r2) * p.r + p.r;
  const F4 ch = ((k.la_e6 * r2 + k.la_e4) * r2 + 0.5f) * r2;
  return or_sign((p.cosh_n * sn + ch * p.sinh_n) + p.sinh_n, sign_of(x));
}

QOR_ALWAYS_INLINE F4 ep_formula(F4 x) {
  const Reduced p = reduce(magnitude(x));
  const F4 r2 = p.r * p.r;
  const F4 u = (k.ep_s3 * r2 + k.ep_s1) * p.cosh_n;
  const F4 v = ((k.ep_c4 * r2 + k.ep_c2) * p.sinh_n) * p.r;
  return or_sign(p.r * (v + u) + p.sinh_n, sign_of(x));
}

QOR_ALWAYS_INLINE uint32_t la_ep_flags(F4 x) { return lane_mask(as_signed(bits(magnitude(x))) > k.la_ep_bound); }

// A block is clean when its largest magnitude is at most the bound.
QOR_ALWAYS_INLINE bool la_ep_clean(__m128i largest) {
  return _mm_movemask_ps(reinterpret_cast<__m128>(_mm_cmpgt_epi32(largest, _mm_set1_epi32(k.la_ep_bound)))) == 0;
}

}  // namespace
