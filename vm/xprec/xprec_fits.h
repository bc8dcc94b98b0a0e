// The polynomials of the long-double routines, with their intervals and their
// errors against the exact functions (measured in 160-bit arithmetic with the
// coefficients as stored in long double). The complex families that compute
// through these routines name the rows they use in their own fits arrays.
#pragma once

#include "vm/core/accuracy.h"

namespace qor_vm::xprec_fits {

namespace acc = qor_vm::accuracy;

// Exponential and logarithms.
//
// e^x = 2^m 2^(j/256) e^r with x = (256 m + j) ln2/256 + r and the integer
// 256 m + j nearest to x 256/ln2, so |r| <= ln2/512 (rounded out; the 52-bit
// 256/ln2 moves r by less than 2^-40 of that at the overflow limit). The
// polynomial is 1 + r + r^2/2 + A2 r^3 + ... + A5 r^6; its absolute error is
// that of e^r against the sum.
inline constexpr acc::Fit kExpTableFit = {"exp: e^r - 1 on r", {-0.0013538031, 0.0013538031}, 1.4e-23,
                                          acc::Fit::kAbsolute, nullptr};
// log m = log(1/R_i) + log(1 + u) with u = m R_i - 1 for a mantissa m in
// [1 + i/256, 1 + (i+1)/256) and R_i the table's reciprocal of the interval's
// middle, rounded to 11 bits; the rounding takes u a little past 2^-9: the
// ends below are the extremes of u over the 256 intervals. The polynomial is
// u + G2 u^2 + ... + F7 u^7, added to the table's logarithm, hence an absolute
// error.
inline constexpr acc::Fit kLogTableFit = {"log: log(1 + u) on the table's u", {-0x1.15p-9, 0x1.144p-9}, 1.1e-24,
                                          acc::Fit::kAbsolute, nullptr};

// The exponential's bands below 2^-5, each polynomial 1 + x + ... on the
// band's |x| (rounded out to its upper end), the absolute error that of e^x.
inline constexpr acc::Fit kExpQuadraticFit = {"exp: e^x - 1 on x, below 2^-26", {-0x1p-26, 0x1p-26}, 5.6e-25,
                                              acc::Fit::kAbsolute, nullptr};
inline constexpr acc::Fit kExpCubicFit = {"exp: e^x - 1 on x, below 2^-18", {-0x1p-18, 0x1p-18}, 4.5e-24,
                                          acc::Fit::kAbsolute, nullptr};
inline constexpr acc::Fit kExpQuinticFit = {"exp: e^x - 1 on x, below 2^-11", {-0x1p-11, 0x1p-11}, 2.4e-24,
                                            acc::Fit::kAbsolute, nullptr};
inline constexpr acc::Fit kExpNonicFit = {"exp: e^x - 1 on x, below 2^-5", {-0x1p-5, 0x1p-5}, 3.5e-24,
                                          acc::Fit::kAbsolute, nullptr};
// The logarithm near one, log(1 + f) on f = x - 1: the degree-15 series for
// 0.96875 <= x < 1.0625 + 2^-15, the quintic for 1 - 2^-16 <= x < 1 + 2^-15.
inline constexpr acc::Fit kLogNearOneFit = {"log: log(1 + f) on f = x - 1", {-0.03125, 0x1.002p-4}, 6.6e-25,
                                            acc::Fit::kRelative, nullptr};
inline constexpr acc::Fit kLogClosestFit = {"log: log(1 + f) on f = x - 1, closest", {-0x1p-16, 0x1p-15}, 5.6e-25,
                                            acc::Fit::kRelative, nullptr};
// log(1 + x) below 2^-4 in bands: the degree-15 series from 2^-14, the
// quintic from 2^-25, the cubic from 2^-38, x - x^2/2 from 2^-75; each on the
// band's |x| rounded out to its upper end.
inline constexpr acc::Fit kLog1pSeriesFit = {"log1p: log(1 + x) on x, below 2^-4", {-0x1p-4, 0x1p-4}, 5.0e-24,
                                             acc::Fit::kRelative, nullptr};
inline constexpr acc::Fit kLog1pQuinticFit = {"log1p: log(1 + x) on x, below 2^-14", {-0x1p-14, 0x1p-14}, 9.4e-24,
                                              acc::Fit::kRelative, nullptr};
inline constexpr acc::Fit kLog1pCubicFit = {"log1p: log(1 + x) on x, below 2^-25", {-0x1p-25, 0x1p-25}, 2.6e-24,
                                            acc::Fit::kRelative, nullptr};
inline constexpr acc::Fit kLog1pQuadraticFit = {"log1p: log(1 + x) on x, below 2^-38", {-0x1p-38, 0x1p-38}, 4.5e-24,
                                                acc::Fit::kRelative, nullptr};

inline constexpr acc::Fit kExpLogFits[] = {kExpTableFit,    kLogTableFit,     kExpQuadraticFit, kExpCubicFit,
                                           kExpQuinticFit,  kExpNonicFit,     kLogNearOneFit,   kLogClosestFit,
                                           kLog1pSeriesFit, kLog1pQuinticFit, kLog1pCubicFit,   kLog1pQuadraticFit};

// Arc tangents. The table reduction writes a ratio t in [0, 1] as j/128 + ...
// with j the nearest integer to 128 t, and arctan t = theta_j + arctan r with
// r = (t - j/128)/(1 + t j/128), so |r| <= 1/256; the routine also evaluates
// the same polynomial on r = x itself for 2^-12 <= |x| < 2^-7 and on the small
// ratios of the two-argument arc tangent (below 2^-11), hence |r| <= 2^-7.
inline constexpr acc::Fit kAtanFit = {"atan: arctan r on r", {-0x1p-7, 0x1p-7}, 5.2e-24, acc::Fit::kRelative, nullptr};
// The short polynomial on 2^-18 <= |x| < 2^-12 and on t = -1/x for
// |x| >= 2^11, hence |t| <= 2^-11.
inline constexpr acc::Fit kAtanShortFit = {"atan: arctan t on t, short", {-0x1p-11, 0x1p-11}, 1.2e-21,
                                           acc::Fit::kRelative, nullptr};
// The cubic on 2^-75 <= |x| < 2^-18.
inline constexpr acc::Fit kAtanCubicFit = {"atan: arctan t on t, cubic", {-0x1p-18, 0x1p-18}, 1.7e-23,
                                           acc::Fit::kRelative, nullptr};

inline constexpr acc::Fit kAtanFits[] = {kAtanFit, kAtanShortFit, kAtanCubicFit};

// Sine and cosine. Past 2^-5 the argument is reduced modulo pi/2 to
// |r| <= pi/4 (rounded out), where the sine's odd polynomial of degree 19 and
// the cosine's even one of degree 18 serve; below 2^-5 three bands of short
// polynomials, each on the band's |x| rounded out to its upper end.
inline constexpr acc::Fit kSineFit = {"sin: sin r on r", {-0.7853982, 0.7853982}, 3.3e-25, acc::Fit::kRelative, nullptr};
inline constexpr acc::Fit kCosineFit = {"cos: cos r on r", {-0.7853982, 0.7853982}, 1.5e-23, acc::Fit::kRelative,
                                        nullptr};
inline constexpr acc::Fit kSineCubicFit = {"sin: sin x on x, below 2^-19", {-0x1p-19, 0x1p-19}, 2.9e-26,
                                           acc::Fit::kRelative, nullptr};
inline constexpr acc::Fit kSineQuinticFit = {"sin: sin x on x, below 2^-11", {-0x1p-11, 0x1p-11}, 1.8e-25,
                                             acc::Fit::kRelative, nullptr};
inline constexpr acc::Fit kSineNonicFit = {"sin: sin x on x, below 2^-5", {-0x1p-5, 0x1p-5}, 6.6e-24,
                                           acc::Fit::kRelative, nullptr};
inline constexpr acc::Fit kCosineQuadraticFit = {"cos: cos x on x, below 2^-19", {-0x1p-19, 0x1p-19}, 1.5e-25,
                                                 acc::Fit::kRelative, nullptr};
inline constexpr acc::Fit kCosineQuarticFit = {"cos: cos x on x, below 2^-11", {-0x1p-11, 0x1p-11}, 1.3e-24,
                                               acc::Fit::kRelative, nullptr};
inline constexpr acc::Fit kCosineOcticFit = {"cos: cos x on x, below 2^-5", {-0x1p-5, 0x1p-5}, 1.5e-24,
                                             acc::Fit::kRelative, nullptr};

inline constexpr acc::Fit kSinCosFits[] = {kSineFit,      kCosineFit,          kSineCubicFit,     kSineQuinticFit,
                                           kSineNonicFit, kCosineQuadraticFit, kCosineQuarticFit, kCosineOcticFit};

// Square root. A mantissa m in [1, 2) (2m for an odd exponent) takes the
// seed t of its nearest 1/256 from the 513-entry table, accurate to about
// 2^-10, and the root is v t (1 + d)^(-1/2) with d = v t^2 - 1; over every
// seed's half-step on either side d lies in [-0x1.5142p-9, 0x1.5377p-9]
// (rounded out below). The series is the binomial one of degree 7, so its
// error is close to its first omitted term, 0.196 d^8.
inline constexpr acc::Fit kSqrtSeriesFit = {"sqrt: (1 + d)^(-1/2) on d = v t^2 - 1", {-0x1.52p-9, 0x1.54p-9},
                                            4.1e-22, acc::Fit::kRelative, nullptr};

inline constexpr acc::Fit kSqrtFits[] = {kSqrtSeriesFit};

// The rows of the complex routines' polynomials, named by the families that
// call them: the logarithm of a complex number (log |z| through the
// logarithm, log(1 + x) near the unit circle, arg z through the two-argument
// arc tangent), used by the logarithms and base-10 logarithms; the complex
// exponential (e^x through the exponential and its bands, the angle through
// the sine-cosine routine); and the power (e^w as the exponential computes
// it, log a as the logarithm does, the angle of e^w through the sine-cosine
// routine).
inline constexpr acc::Fit kExpFits[] = {kExpTableFit, kExpQuadraticFit, kExpCubicFit, kExpQuinticFit,
                                        kExpNonicFit};
inline constexpr acc::Fit kComplexLog10Fits[] = {
    kLogTableFit,
    kLogNearOneFit,
    kLog1pSeriesFit,
    kLog1pQuinticFit,
    kLog1pCubicFit,
    kLog1pQuadraticFit,
    kAtanFit,
};
inline constexpr auto kComplexExpFits = acc::joined(kExpFits, kSinCosFits);
inline constexpr auto kComplexPowFits = acc::joined(kExpFits, kComplexLog10Fits, kSinCosFits);

}  // namespace qor_vm::xprec_fits
