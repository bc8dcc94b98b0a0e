// The polynomials of the long-double hyperbolic functions and tangent, with
// their intervals and their relative errors against the exact functions
// (measured in 160-bit arithmetic with the coefficients as stored in long
// double), and the rows each complex circular and hyperbolic family evaluates
// through the long-double routines.
#pragma once

#include "vm/core/accuracy.h"
#include "vm/xprec/xprec_fits.h"

namespace qor_vm::xprec_fits {

// Hyperbolic cosine and sine. Below 2^-5 three bands of short polynomials,
// chosen by the exponent of x, each on the band's |x| rounded out to its
// upper end; the bands of the sine alone end at 2^-17 and 2^-10 and those of
// the sine and cosine taken together at 2^-18 and 2^-11, so each sine row
// takes the wider. From 2^-5 to below 0.5 the long series in s = x^2 with
// split leading coefficients. From 0.5 on, e^|x| and e^-|x| come from the
// exponential's reduction, table and polynomial (its row kExpTableFit, the
// same coefficients on the same |r| <= ln2/512; e^-r' is that polynomial at
// -r'), and so does the hyperbolic tangent's e^(2|x|) from 0.5 to 32.
inline constexpr acc::Fit kCoshQuadraticFit = {"cosh: cosh x on x, below 2^-18", {-0x1p-18, 0x1p-18}, 3.5e-24,
                                               acc::Fit::kRelative, nullptr};
inline constexpr acc::Fit kCoshQuarticFit = {"cosh: cosh x on x, below 2^-11", {-0x1p-11, 0x1p-11}, 3.7e-24,
                                             acc::Fit::kRelative, nullptr};
inline constexpr acc::Fit kCoshOcticFit = {"cosh: cosh x on x, below 2^-5", {-0x1p-5, 0x1p-5}, 1.3e-23,
                                           acc::Fit::kRelative, nullptr};
inline constexpr acc::Fit kCoshSeriesFit = {"cosh: cosh x on x, below 0.5", {-0.5, 0.5}, 6.8e-24, acc::Fit::kRelative,
                                            nullptr};
inline constexpr acc::Fit kSinhCubicFit = {"sinh: sinh x on x, below 2^-17", {-0x1p-17, 0x1p-17}, 1.2e-23,
                                           acc::Fit::kRelative, nullptr};
inline constexpr acc::Fit kSinhQuinticFit = {"sinh: sinh x on x, below 2^-10", {-0x1p-10, 0x1p-10}, 3.3e-23,
                                             acc::Fit::kRelative, nullptr};
inline constexpr acc::Fit kSinhNonicFit = {"sinh: sinh x on x, below 2^-5", {-0x1p-5, 0x1p-5}, 6.5e-24,
                                           acc::Fit::kRelative, nullptr};
inline constexpr acc::Fit kSinhSeriesFit = {"sinh: sinh x on x, below 0.5", {-0.5, 0.5}, 1.4e-23, acc::Fit::kRelative,
                                            nullptr};
// Hyperbolic tangent: bands ending at 2^-18, 2^-12 and 2^-7, then the long
// series in s = x^2 up to 0.5; from 0.5 to 32 it is 1 - 2/(e^(2|x|) + 1).
inline constexpr acc::Fit kTanhCubicFit = {"tanh: tanh x on x, below 2^-18", {-0x1p-18, 0x1p-18}, 1.2e-23,
                                           acc::Fit::kRelative, nullptr};
inline constexpr acc::Fit kTanhQuinticFit = {"tanh: tanh x on x, below 2^-12", {-0x1p-12, 0x1p-12}, 2.2e-24,
                                             acc::Fit::kRelative, nullptr};
inline constexpr acc::Fit kTanhNonicFit = {"tanh: tanh x on x, below 2^-7", {-0x1p-7, 0x1p-7}, 6.2e-25,
                                           acc::Fit::kRelative, nullptr};
inline constexpr acc::Fit kTanhSeriesFit = {"tanh: tanh x on x, below 0.5", {-0.5, 0.5}, 6.3e-24, acc::Fit::kRelative,
                                            nullptr};

inline constexpr acc::Fit kHyperbolicFits[] = {kCoshQuadraticFit, kCoshQuarticFit, kCoshOcticFit,   kCoshSeriesFit,
                                               kSinhCubicFit,     kSinhQuinticFit, kSinhNonicFit,   kSinhSeriesFit,
                                               kTanhCubicFit,     kTanhQuinticFit, kTanhNonicFit,   kTanhSeriesFit};

// Tangent. Below 2^-10 three bands ending at 2^-19, 2^-12 and 2^-10, each on
// the band's |x|. From 2^-10 the argument is reduced modulo pi/2 to
// |r| <= pi/4; below pi/64 tan r, or -cot r = -1/r + (1/r - cot r) in the odd
// quadrants, comes from a polynomial in r; above, v = r - j pi/64 with j the
// integer part of |r| 64/pi (signed as r) and the tangent's polynomial on v,
// combined with the tables' tan(j pi/64) and cot(j pi/64). So both
// polynomials serve |v| <= pi/64, rounded out.
inline constexpr acc::Fit kTanCubicFit = {"tan: tan x on x, below 2^-19", {-0x1p-19, 0x1p-19}, 8.9e-25,
                                          acc::Fit::kRelative, nullptr};
inline constexpr acc::Fit kTanQuinticFit = {"tan: tan x on x, below 2^-12", {-0x1p-12, 0x1p-12}, 1.5e-24,
                                            acc::Fit::kRelative, nullptr};
inline constexpr acc::Fit kTanNonicFit = {"tan: tan x on x, below 2^-10", {-0x1p-10, 0x1p-10}, 8.7e-27,
                                          acc::Fit::kRelative, nullptr};
inline constexpr acc::Fit kTanFit = {"tan: tan v on v", {-0.04908739, 0.04908739}, 2.2e-23, acc::Fit::kRelative,
                                     nullptr};
// The cotangent's polynomial K1 v + ... + K11 v^11 stands for 1/v - cot v; its
// relative error is that of K1 against 1/3 as v goes to zero, and weighs
// v^2/3 (below 1/1245) as much in -cot v.
inline constexpr acc::Fit kCotFit = {"tan: 1/v - cot v on v", {-0.04908739, 0.04908739}, 2.8e-20, acc::Fit::kRelative,
                                     nullptr};

inline constexpr acc::Fit kTangentFits[] = {kTanCubicFit, kTanQuinticFit, kTanNonicFit, kTanFit, kCotFit};

// The complex cosine, sine, hyperbolic cosine and hyperbolic sine take sinh x
// and cosh x together (both sets of bands and series, and the exponential
// step past 0.5), sin y and cos y from the sine-cosine routine, and sinh or
// cosh alone on the real axis; the tangent and hyperbolic tangent take the
// same pairs and the tangent on the imaginary axis.
inline constexpr acc::Fit kComplexSinhCoshFits[] = {
    kCoshQuadraticFit, kCoshQuarticFit,     kCoshOcticFit,     kCoshSeriesFit,  kSinhCubicFit,
    kSinhQuinticFit,   kSinhNonicFit,       kSinhSeriesFit,    kExpTableFit,    kSineFit,
    kCosineFit,        kSineCubicFit,       kSineQuinticFit,   kSineNonicFit,   kCosineQuadraticFit,
    kCosineQuarticFit, kCosineOcticFit,
};
inline constexpr acc::Fit kComplexTanhFits[] = {
    kCoshQuadraticFit, kCoshQuarticFit, kCoshOcticFit,   kCoshSeriesFit,      kSinhCubicFit,
    kSinhQuinticFit,   kSinhNonicFit,   kSinhSeriesFit,  kExpTableFit,        kSineFit,
    kCosineFit,        kSineCubicFit,   kSineQuinticFit, kSineNonicFit,       kCosineQuadraticFit,
    kCosineQuarticFit, kCosineOcticFit, kTanCubicFit,    kTanQuinticFit,      kTanNonicFit,
    kTanFit,           kCotFit,
};

}  // namespace qor_vm::xprec_fits
