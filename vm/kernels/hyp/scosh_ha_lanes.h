// The float hyperbolic cosine's high-accuracy formula on vectors, for its
// short calls (scosh.cpp) and its long calls' walk (scosh_ha_long.cpp):
// 256 cubics of cosh about j ln2/16, the last sixteen repeated with a power
// of two beyond node 255.
#pragma once

#include <cstdint>

#include "vm/core/lanes/helpers.h"
#include "vm/core/lanes/row_offsets.h"
#include "vm/kernels/hyp/cosh_sinh_fits.h"
#include "vm/kernels/hyp/scosh_formulas.h"

namespace qor_vm::hyp::scosh_ha_long {
// The high-accuracy walk of the calls of 32 elements and more
// (scosh_ha_long.cpp), inside the kernel's frame.
void run(int32_t n, const float* a, float* r);
}  // namespace qor_vm::hyp::scosh_ha_long

namespace {

// The cubic of node j for each lane, as four vectors of coefficients: the
// nodes leave the vector as two 64-bit moves and each lane's row offset is
// formed in the general registers.
QOR_ALWAYS_INLINE void cubics_of(U4 j, F4 (&c)[4]) {
  qor_vm::lanes::float_rows_of_four(qor_vm::hyp_tables::cosh_s_ha_cubics,
                                    lane_offsets(j, [](uint32_t node) { return uint64_t{node} * 16u; }), c);
}

QOR_ALWAYS_INLINE F4 ha_formula(F4 x) {
  const F4 y = magnitude(x);
  const F4 t = y * k.ha_k + k.shifter;
  const U4 n = bits(t) ^ bits(k.shifter);
  const F4 big_n = t - k.shifter;
  // Node j = n up to 255, else 240 + (n & 15) with 2^((n - j)/16) applied:
  // the smaller of n and 240 + (n mod 16), for every n up to 2^28 + 255
  // (larger n come only from flagged lanes, whose results the scalar
  // routine gives; the node stays below 256 for them too).
  const U4 j = reinterpret_cast<U4>(
      _mm_min_epu32(reinterpret_cast<__m128i>(n), reinterpret_cast<__m128i>((n & 15u) | 240u)));
  const F4 r = (y - big_n * k.ha_ln2_hi) - big_n * k.ha_ln2_lo;
  F4 c[4];
  cubics_of(j, c);
  const F4 v = (((c[3] * r + c[2]) * r + c[1]) * r + c[0]) + (c[2] + c[2]);
  return from_bits(bits(v) + ((n - j) << 19));
}

QOR_ALWAYS_INLINE uint32_t ha_flags(F4 x) { return lane_mask(as_signed(bits(magnitude(x))) > k.ha_bound); }

// An infinity as a quiet NaN, every other argument as it is.
QOR_ALWAYS_INLINE F4 infinity_as_nan(F4 x) {
  const U4 w = bits(x);
  return from_bits(w | (as_unsigned((w & ~kSignBit32) == 0x7F800000u) & 0x00400000u));
}

}  // namespace
