// The table path shared by the float inverse error function and inverse
// complementary error function kernels: y in [2^-24, 1) (the distance to the
// nearer pole) picks an interval from its binade and top fraction bits, t is
// its position in the interval, and the interval's polynomial in t
// approximates erfinv(1 - y)/(1 - y).
#pragma once

#include <cstdint>

#include "vm/kernels/special/serfinv_tables.h"
#include "vm/kernels/special/special_lanes.h"

namespace qor_vm::special::inverse_erf_float {

namespace tables = qor_vm::special_tables;

// Sixteen intervals per binade: j = 16 (126 - e) + (15 - m4), 0 .. 383, and
// t = y/2^(e-127) - (1.03125 + m4/16) in [-1/32, 1/32).
inline U4 sixteenth_row(F4 y) { return 0x7EFu - (bits(y) >> 19); }
inline F4 sixteenth_offset(F4 y) {
  return from_bits((bits(y) & 0x7FFFFu) | 0x3F800000u) - 1.03125f;
}

// Eight intervals per binade: j = 8 (126 - e) + (7 - m3), 0 .. 191, and
// t = y/2^(e-127) - (1.0625 + m3/8) in [-1/16, 1/16).
inline U4 eighth_row(F4 y) { return 0x3F7u - (bits(y) >> 20); }
inline F4 eighth_offset(F4 y) { return from_bits((bits(y) & 0xFFFFFu) | 0x3F800000u) - 1.0625f; }

// A + B t.
inline F4 linear(U4 j, F4 t) {
  F4 A, B;
  columns2(rows_of<2>(tables::serfinv_ep, j), 0, A, B);
  return B * t + A;
}

// ((c3 t + c2) t + c1) t + c0.
inline F4 cubic(U4 j, F4 t) {
  F4 c0, c1, c2, c3;
  columns4(rows_of<4>(tables::serfinv_la, j), 0, c0, c1, c2, c3);
  return ((c3 * t + c2) * t + c1) * t + c0;
}

// Degree 5 with the constant term as a float head (c6) and tail (c0) and the
// linear term as a 12-bit head (c7) and tail (c1): the polynomial as
// S_hi + S_lo, S_hi with 12 significant bits. P runs over t_poly (the offset
// the higher terms see), the head product over t_hi + t_lo.
inline void quintic(U4 j, F4 t_poly, F4 t_hi, F4 t_lo, F4& S_hi, F4& S_lo) {
  const Rows4 rows = rows_of<8>(tables::serfinv_ha, j);
  F4 c0, c1, c2, c3, c4, c5, c6, c7;
  columns4(rows, 0, c0, c1, c2, c3);
  columns4(rows, 4, c4, c5, c6, c7);
  F4 P = c5 * t_poly;
  P = (P + c4) * t_poly;
  P = (P + c3) * t_poly;
  P = (P + c2) * t_poly;
  P = (P + c1) * t_poly;
  P = P + c0;
  const F4 q = P + c7 * t_lo;
  const F4 w = c7 * t_hi;
  const F4 S = (q + w) + c6;
  S_hi = clear_low(S, kHead12);
  S_lo = ((c6 - S_hi) + w) + q;
}

}  // namespace qor_vm::special::inverse_erf_float
