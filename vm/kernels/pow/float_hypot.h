// Constants and bit tests of the float hypotenuse kernels: shypot.cpp (low
// accuracy and enhanced performance) and shypot_ha.cpp (high accuracy).
#pragma once

#include <cstdint>

#include "vm/kernels/pow/float_lanes.h"

namespace qor_vm::powk::float_hypot {

struct SHypotConstants {
  uint32_t head_mask = 0xFFF80000u;  // sign, exponent and 4 leading fraction bits
  uint32_t root_mask = 0xFFFFE000u;  // 10 leading fraction bits
  int32_t split_distance = 0x02000000;
  int32_t la_low = 0x1E300000, la_high = 0x60A00000;  // 9.31736242e-21, 9.22337204e19
  uint32_t window_low = 0x20800000u, window_high = 0x5F000000u;  // 2^-62, 2^63
  double split = 134217729.0;  // 2^27 + 1
};
inline constexpr SHypotConstants kHy;

inline float abs_of(float x) { return from_bits(bits(x) & 0x7FFFFFFFu); }
inline bool not_finite(float x) { return (bits(x) & 0x7F800000u) == 0x7F800000u; }
inline bool is_infinite(float x) { return (bits(x) & 0x7FFFFFFFu) == 0x7F800000u; }
// A NaN whose quiet bit is clear. Against an infinity it still gives a NaN
// (its quiet form, raising invalid): only a quiet NaN gives way to the
// infinity.
inline bool is_signalling(float x) {
  return (bits(x) & 0x7FC00000u) == 0x7F800000u && (bits(x) & 0x007FFFFFu) != 0;
}

}  // namespace qor_vm::powk::float_hypot
