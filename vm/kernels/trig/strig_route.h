// The large-argument route of the float sine and cosine kernels (low
// accuracy and enhanced performance): every element of a block reduced
// modulo 2pi against the 256-row float table, then each infinity or NaN of
// the block through the special-value routine, infinities reported.
#pragma once

#include <cstdint>

#include "vm/core/frame.h"
#include "vm/kernels/trig/trig.h"
#include "vm/kernels/trig/trig_lanes.h"

namespace qor_vm::trig_lanes {

// sin x, or cos x from the row a quarter turn on, by the large-argument
// path on x itself (its sign travels through the fraction).
template <bool Cosine, typename V>
inline V large_sin_or_cos(V x) {
  UWord<V> row;
  V r, r_lo;
  float_large_reduce(x, row, r, r_lo);
  if constexpr (Cosine) row = row + 64u;
  return float_large_eval_at<FloatLargeSum::kSinOrCos>(row, r, r_lo);
}

template <typename V>
inline auto exponent_all_ones(V x) {
  return as_signed(bits(x) & kAbsMaskF) >= as_signed(0x7F800000u);
}

// Count elements at args (copies of a[i ..]) into out.
template <bool Cosine, int32_t Count>
inline void float_large_route(int32_t i, const float* args, float* out, const float* a, float* r,
                              const char* name) {
  uint32_t specials = 0;
  if constexpr (Count == 1) {
    out[0] = large_sin_or_cos<Cosine>(args[0]);
    specials = exponent_all_ones(args[0]) ? 1u : 0u;
  } else {
    for (int32_t v = 0; v < Count / 4; ++v) {
      const F4 x = Memory<F4>::load(args + 4 * v);
      Memory<F4>::store(out + 4 * v, large_sin_or_cos<Cosine>(x));
      specials |= lane_mask(exponent_all_ones(x)) << (4 * v);
    }
  }
  for_each_lane(specials, [&](int32_t lane) {
    const int32_t status = qor_zam_kernel_sCos_LA_callout(&args[lane], &out[lane]);
    out[lane] = settle_element(status, i + lane, a, a, r, out[lane], name);
  });
}

}  // namespace qor_vm::trig_lanes
