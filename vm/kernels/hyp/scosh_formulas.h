// The float hyperbolic cosine's constants and its low-accuracy and
// enhanced-performance formulas, for its kernels (scosh.cpp) and their long
// calls' walk (scosh_long.cpp).
#pragma once

#include <cstdint>

#include "vm/core/lanes/helpers.h"
#include "vm/core/lanes/lanes.h"

// The scalar routine (scosh.cpp).
extern "C" int32_t qor_zam_kernel_sCosh_callout(const float* x, float* y);

namespace {

using namespace qor_vm::lanes;

// ---- Constants ----------------------------------------------------------------------
struct Constants {
  float shifter;                  // 1.5 2^23
  float inv_ln2, ln2_hi, ln2_lo;  // 1/ln2; ln2 (high part with 9 zero bits)
  // Enhanced performance (within 3.2e-5 of e^r for large arguments).
  float ep_b1, ep_b3, ep_a2, ep_a4;
  // Low accuracy (within 6.3e-9 of e^r).
  float la_c3, la_c5, la_c2, la_c4, la_c6;
  // High accuracy: N ln2/16 steps.
  float ha_k, ha_ln2_hi, ha_ln2_lo;
  int32_t ep_la_bound;  // 87.33653259277344: flagged from here
  int32_t ha_bound;     // 88.701171875: flagged above it
};
constexpr Constants k{
    .shifter = 12582912.0f,
    .inv_ln2 = 1.442695f,
    .ln2_hi = 0.69314575f,
    .ln2_lo = 1.4286068e-06f,
    .ep_b1 = 0.9999357f,
    .ep_b3 = 0.16875145f,
    .ep_a2 = 0.49996325f,
    .ep_a4 = 0.04214819f,
    .la_c3 = 0.16666542f,
    .la_c5 = 0.008366675f,
    .la_c2 = 0.5f,
    .la_c4 = 0.041666456f,
    .la_c6 = 0.0013935756f,
    .ha_k = 23.08312f,
    .ha_ln2_hi = 0.043319702f,
    .ha_ln2_lo = 1.9966365e-06f,
    .ep_la_bound = 0x42AEAC4E,
    .ha_bound = 0x42B16700,
};

constexpr uint32_t kHalf = 0x3F000000u;

// ---- Vector paths ---------------------------------------------------------------------------------
// |x| = N ln2 + r with A = 2^N/2 and B = 2^-N/2 (+0 for N = 126).
struct Reduced {
  F4 r, a, b;
};
QOR_ALWAYS_INLINE Reduced reduce(F4 x) {
  const F4 y = magnitude(x);
  const F4 t = y * k.inv_ln2 + k.shifter;
  const F4 n = t - k.shifter;
  const U4 p = bits(t) << 23;
  return {(y - n * k.ln2_hi) - n * k.ln2_lo, from_bits(kHalf + p), from_bits(kHalf - p)};
}

QOR_ALWAYS_INLINE F4 ep_formula(F4 x) {
  const Reduced p = reduce(x);
  const F4 r2 = p.r * p.r;
  const F4 u = (k.ep_b3 * r2 + k.ep_b1) * (p.a - p.b);
  const F4 w = ((k.ep_a4 * r2 + k.ep_a2) * (p.a + p.b)) * p.r;
  return p.r * (w + u) + (p.a + p.b);
}

QOR_ALWAYS_INLINE F4 la_formula(F4 x) {
  const Reduced p = reduce(x);
  const F4 r2 = p.r * p.r;
  const F4 odd = ((k.la_c5 * r2 + k.la_c3) * r2) * p.r + p.r;
  const F4 even = (((k.la_c6 * r2 + k.la_c4) * r2 + k.la_c2) * r2) * (p.a + p.b);
  return ((p.a - p.b) * odd + even) + (p.a + p.b);
}

QOR_ALWAYS_INLINE uint32_t ep_la_flags(F4 x) { return lane_mask(as_signed(bits(magnitude(x))) >= k.ep_la_bound); }

// A block is clean when its largest magnitude lies below the bound.
QOR_ALWAYS_INLINE bool ep_la_clean(__m128i largest) {
  return _mm_movemask_ps(reinterpret_cast<__m128>(_mm_cmpgt_epi32(largest, _mm_set1_epi32(k.ep_la_bound - 1)))) == 0;
}

}  // namespace
