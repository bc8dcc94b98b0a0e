// The reduction shared by the cube-root, inverse cube-root and two-thirds
// power kernels: for a normal x = +-f*2^(E-1023), the fraction f in [1, 2)
// is divided by the midpoint c_j = (65 + 2j)/64 of one of 32 intervals
// (t = f/c_j - 1, |t| <= 1/65), and the exponent by 3 with remainder
// (E = 3q + rem), so that a table indexed by 32*rem + j holds (c_j*2^rem)^p.
#pragma once

#include <cstdint>

#include "vm/kernels/pow/pow_common.h"

namespace qor_vm::powk {

struct CbrtReduction {
  uint32_t index;  // 32*rem + j
  uint32_t j;
  uint32_t q;      // floor(E/3)
  double t;        // f/c_j - 1, formed as ((-f) - (-c_j)) * table_value
};

// -f and -c_j as bit patterns of -1.0 with the fraction bits (all of them,
// or the six leading ones with the sixth forced to 1) OR-ed in; their
// difference c_j - f is exact. neg_recip[j] is -1/c_j.
inline CbrtReduction cbrt_reduce(double x, const double* neg_recip) {
  const uint64_t xb = bits(x);
  CbrtReduction out;
  out.j = static_cast<uint32_t>(xb >> 47) & 31u;
  const uint32_t e = static_cast<uint32_t>(xb >> 52) & 0x7FFu;
  out.q = (e * 5462u) >> 14;
  out.index = 32u * (e - 3u * out.q) + out.j;
  const double minus_f = from_bits(0xBFF0000000000000ull | (xb & 0x000FFFFFFFFFFFFFull));
  const double minus_c = from_bits(0xBFF0000000000000ull | (xb & 0x000FC00000000000ull) | 0x0000400000000000ull);
  out.t = (minus_f - minus_c) * neg_recip[out.j];
  return out;
}

// Normal finite (exponent field 1..2046), either sign.
inline bool normal_finite(double x) {
  return ((high_word(x) & 0x7FF00000u) - 0x00100000u) < 0x7FE00000u;
}

}  // namespace qor_vm::powk
