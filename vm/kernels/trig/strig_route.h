// The large-argument route of the float sine and cosine kernels (low
// accuracy and enhanced performance): every element of a block reduced
// modulo 2pi against the 256-row float table; the kernels then send each
// infinity or NaN of the block through the special-value routine.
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

}  // namespace qor_vm::trig_lanes
