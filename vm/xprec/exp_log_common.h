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

// The exponential's and the logarithms' band polynomials, each on the band of
// arguments it serves.
namespace exp_log_coefficients {
// Exponential, 2^-67 <= |x| < 2^-26: 1 + x + c2 x^2; 2^-26 <= |x| < 2^-18:
// 1 + x + B2 x^2 + B3 x^3; 2^-18 <= |x| <
// 2^-11: 1 + x + P2 x^2 + ... + P5 x^5; 2^-11 <= |x| < 2^-5: 1 + x + x^2/2 +
// Q2 x^3 + ... + Q8 x^9.
inline constexpr long double exp_c2 = 0.5L + 0x1p-64L;
inline constexpr long double B2 = 0.5000000000003031648825209L, B3 = 0.1666666666667879326241926L;
inline constexpr long double P2 = 0.4999999999999999901337602L, P3 = 0.1666666666666666610333329L,
                             P4 = 0.04166666699780358339302118L, P5 = 0.008333333404291243805847664L;
inline constexpr long double Q2 = 0.1666666666666666666711842L, Q3 = 0.04166666666666673082884773L,
                             Q4 = 0.008333333333333349373991538L, Q5 = 0.001388888888560375526188972L,
                             Q6 = 1.984126983619278442514452e-4L, Q7 = 2.480212553605151119104165e-5L,
                             Q8 = 2.755793085606797861459610e-6L;
// Near-one logarithm, 1 - 2^-16 <= x < 1 + 2^-15.
inline constexpr long double D2 = 0.3333333333333358497485056L, D3 = -0.2499999999854522430393303L,
                             D4 = 0.1999923709298618625942404L;
// Near-one logarithm, degree-15 series for 0.96875 <= x < 1.0625 + 2^-15.
inline constexpr long double L_c3h = 1365.0L / 4096.0L, L_c3l = 8.138020833333333859640784e-5L;
inline constexpr long double L_C5 = 0.1999999999999999632618094L, L_C7 = 0.1428571428572565942178609L,
                             L_C9 = 0.1111111109417028205590891L, L_E1 = 0.09090919876781181598659207L,
                             L_E3 = 0.07691599561012398480618242L, L_E5 = 0.05328246670461783486807592L;
inline constexpr long double L_K0 = -3.291348002234910947264517e-23L, L_K1 = -0.2499999999999999997018444L,
                             L_K2 = -0.1666666666666674600090188L, L_K3 = -0.1249999999998908496064696L,
                             L_K4 = -0.09999999779436658039631549L, L_K5 = -0.08333620283726774472963725L,
                             L_K6 = -0.07041028917064277544476253L;
// log(1 + x), degree-15 series for 2^-14 <= |x| < 2^-4.
inline constexpr long double M_c3h = 0.333251953125L, M_c3l = 8.138020833333333905301154e-5L;
inline constexpr long double M_a5 = 0.1999999999999999724368703L, M_a7 = 0.1428571428571940773994244L,
                             M_a9 = 0.1111111110639018837510953L, M_a11 = 0.09090911472569911715916995L,
                             M_a13 = 0.07691637863702104096873128L, M_a15 = 0.06765192398585462230044176L;
inline constexpr long double M_b2c = -8.051236036994921856537512e-22L, M_b4 = -0.2499999999999999923021646L,
                             M_b6 = -0.1666666666666879273743431L, M_b8 = -0.1249999999740958018341550L,
                             M_b10 = -0.1000000161975118124837460L, M_b12 = -0.08332791222250757739314648L,
                             M_b14 = -0.07235134972218373596394196L;
inline constexpr long double J2 = -0.4999999999999999992681635L, J3 = 0.3333333333333333317160651L,
                             J4 = -0.2500000007761021452237782L, J5 = 0.2000000009314186124876863L;
inline constexpr long double H2 = -0.5L - 0x1p-52L, H3 = 0.3333333333333335997850522L;
}  // namespace exp_log_coefficients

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
