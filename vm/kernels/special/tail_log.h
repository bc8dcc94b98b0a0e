// The double logarithm pieces of the inverse normal tail cores, which the
// float log-gamma kernel's logarithm uses as well: the 256-entry table of
// reciprocals r_k (multiples of 2^-11) with -ln r_k as head and tail, ln 2 as
// head and tail, the degree-6 series of ln(1 + s) for |s| < 2^-9 (good to
// double precision up to |s| = 1/64), and the head split.
#pragma once

#include <cstdint>

#include "vm/core/lanes/lanes.h"
#include "vm/kernels/special/invnorm_tail_tables.h"

namespace qor_vm::special::tail_log {

struct Constants {
  // The head split: v K1 - v K with K = 1.5 2^36 and K1 its successor.
  double split, split1;
  double ln2_hi, ln2_lo;  // ln 2 as head and tail
  // ln(1 + s) - s = a2 s^2 + ... + a6 s^6 for |s| < 2^-9 (the table path),
  // to double precision up to |s| = 1/64 (the path near 1 of the float
  // log-gamma logarithm).
  double a2, a3, a4, a5, a6;
};

inline constexpr Constants k{
    .split = 103079215104.0,
    .split1 = 103079215105.0,
    .ln2_hi = 0.6931471803691238,
    .ln2_lo = 1.9082149292705877e-10,
    .a2 = -0.5,
    .a3 = 0.33333333333145093,
    .a4 = -0.2499999999965227,
    .a5 = 0.20000103714740713,
    .a6 = -0.1666678766814359,
};

// v rounded to about 17 significant bits, so that a product of two heads is
// exact: two rounded products and a rounded difference.
inline double head(double v) { return v * k.split1 - v * k.split; }

// ln(1 + s) - s = a2 s^2 + ... + a6 s^6.
inline double series_rest(double s) {
  const double s2 = s * s;
  return (((k.a6 * s + k.a5) * s + k.a4) * s2 + (k.a3 * s + k.a2)) * s2;
}

struct Entry {
  double r, T_hi, T_lo;  // r_k and -ln r_k = T_hi + T_lo
};

// Entry k: the first word holds r_k's upper half over T_hi's upper half.
inline Entry entry(uint32_t k) {
  const uint64_t word = qor_vm::special_tables::invnorm_tail_log[2 * k];
  return {qor_vm::lanes::from_bits(word & uint64_t{0xFFFFFFFF00000000}),
          qor_vm::lanes::from_bits(word << 32),
          qor_vm::lanes::from_bits(qor_vm::special_tables::invnorm_tail_log[2 * k + 1])};
}

}  // namespace qor_vm::special::tail_log
