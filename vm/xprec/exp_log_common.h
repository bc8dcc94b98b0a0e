// Pieces shared by the exponential, the logarithms and the hyperbolic
// functions: the reduction x = (256 m + j) ln2/256 + r and the logarithm's
// polynomial on |u| <= 2^-9.
#pragma once

#include "vm/xprec/ld_bits.h"

namespace xprec_detail {

// 256/ln2 cut to 52 significant bits; ln2/256 as L1 (29 bits) + L2.
inline constexpr long double exp_c256 = 3248660424278399.0L * 0x1p-43L;
inline constexpr long double exp_shifter = 0x1.8p63L;
inline constexpr long double exp_L1 = 372130559.0L * 0x1p-37L;
inline constexpr long double exp_L2 = -1.640982450266048671068500e-13L;
// e^r = 1 + r + r^2/2 + A2 r^3 + ... + A5 r^6 on |r| <= ln2/512.
inline constexpr long double exp_A2 = 0.1666666666666573358511049L, exp_A3 = 0.04166666666666450034037586L,
                             exp_A4 = 0.008333335878865303434284294L, exp_A5 = 0.001388889298015526993596682L;
inline constexpr long double split32 = 0x1.8p32L;
inline constexpr long double ln2_64 = 0.6931471805599453094286905L;

// log(1 + u) = u + u^2 (G2 + G3 u + ... + F7 u^5) on |u| <= 2^-9.
inline constexpr long double log_G2 = -0.5000000000000000035236571L, log_G3 = 0.3333333333333333419888807L,
                             log_G4 = -0.2499999999963397236807643L, log_G5 = 0.1999999999944689399634804L,
                             log_G6 = -0.1666678766732195798280823L, log_F7 = 0.1428584873063011369980803L;

// The part past u of log(1 + u): u^2 (G2 + G3 u + ... + F7 u^5).
inline long double log_poly(long double u) {
  long double s = u * u;
  return s * (u * ((log_F7 * s + log_G5) * s + log_G3) + ((log_G6 * s + log_G4) * s + log_G2));
}

struct ExpReduced {
  long double r_hi;  // b - N L1
  long double w;     // N L2
  long double r;     // r_hi - w
  int j;             // table index, -128 .. 127
  int m;             // power of two
};

// b c256 rounded to the integer N = 256 m + j (read from the low bits of the
// sum with 1.5 2^63, which needs 64-bit precision control).
inline ExpReduced exp_reduce(long double b) {
  long double t = b * exp_c256 + exp_shifter;
  long double n_value = t - exp_shifter;
  int32_t n = static_cast<int32_t>(static_cast<uint32_t>(ld_parts(t).mant & 0xFFFFFFFFull));
  ExpReduced out;
  out.j = static_cast<int8_t>(n & 0xFF);
  out.m = (n - out.j) / 256;
  out.r_hi = b - n_value * exp_L1;
  out.w = n_value * exp_L2;
  out.r = out.r_hi - out.w;
  return out;
}

// e^x = v 2^m for 2^-5 <= |x| below the overflow limit (table method).
long double exp_table_value(long double x, int* m);

}  // namespace xprec_detail
