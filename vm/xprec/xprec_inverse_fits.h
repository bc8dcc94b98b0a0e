// The polynomials of the long-double arc sine and cosine and of the inverse
// hyperbolic functions, with their intervals and their errors against the
// exact functions (measured in 160-bit arithmetic with the coefficients as
// stored in long double), and the rows each complex inverse family computes
// through.
#pragma once

#include "vm/core/accuracy.h"
#include "vm/xprec/xprec_fits.h"

namespace qor_vm::xprec_fits {

// Arc sine and arc cosine (the cosine is pi/2 or pi less the sine's series,
// so both evaluate the same polynomials).
//
// The long series v (1 + c1 v^2 + c2 v^4 + ...), its leading coefficients
// split into a 12-bit head and the table's tail. Past 0.5 the argument goes
// to v = sqrt((1 - |x|)/2) in (0, 0.5], with asin |x| = pi/2 - 2 asin v; the
// set of degree 37 serves 0.25 <= v <= 0.5 (from there and from
// 0.25 <= |x| < 0.5 directly), the set of degree 25 the rest: v below 0.25
// from the reduction and 2^-7 <= |x| < 0.25. Both are odd, so the negative
// half mirrors the positive one.
inline constexpr acc::Fit kAsinUpperFit = {"asin: asin v on v, 0.25 to 0.5", {0.25, 0.5},
                                           1.9e-23, acc::Fit::kRelative, nullptr};
inline constexpr acc::Fit kAsinLowerFit = {"asin: asin v on v, below 0.25", {-0.25, 0.25},
                                           1.6e-24, acc::Fit::kRelative, nullptr};
// The short series x (1 + c1 x^2 + ...) of the bands below 2^-7: four
// coefficients from 2^-12, two from 2^-18, one from 2^-75; each on the
// band's |x| rounded out to its upper end. The inverse hyperbolic tangent and
// sine have bands of the same form below.
inline constexpr acc::Fit kAsinNonicFit = {"asin: asin x on x, below 2^-7", {-0x1p-7, 0x1p-7},
                                           9.9e-26, acc::Fit::kRelative, nullptr};
inline constexpr acc::Fit kAsinQuinticFit = {"asin: asin x on x, below 2^-12", {-0x1p-12, 0x1p-12},
                                           6.5e-25, acc::Fit::kRelative, nullptr};
inline constexpr acc::Fit kAsinCubicFit = {"asin: asin x on x, below 2^-18", {-0x1p-18, 0x1p-18},
                                            4.1e-24, acc::Fit::kRelative, nullptr};

inline constexpr acc::Fit kAsinFits[] = {kAsinUpperFit, kAsinLowerFit, kAsinNonicFit, kAsinQuinticFit, kAsinCubicFit};

// Inverse hyperbolic tangent: from 0.25 the logarithm of (1 + |x|)/(1 - |x|)
// through the table (the logarithm's table row); the long series of degree 25
// for 2^-7 <= |x| < 0.25, the short bands below.
inline constexpr acc::Fit kAtanhLongFit = {"atanh: atanh x on x, below 0.25", {-0.25, 0.25},
                                           3.8e-24, acc::Fit::kRelative, nullptr};
inline constexpr acc::Fit kAtanhNonicFit = {"atanh: atanh x on x, below 2^-7", {-0x1p-7, 0x1p-7},
                                            4.2e-25, acc::Fit::kRelative, nullptr};
inline constexpr acc::Fit kAtanhQuinticFit = {"atanh: atanh x on x, below 2^-12", {-0x1p-12, 0x1p-12},
                                            2.0e-24, acc::Fit::kRelative, nullptr};
inline constexpr acc::Fit kAtanhCubicFit = {"atanh: atanh x on x, below 2^-18", {-0x1p-18, 0x1p-18},
                                             1.1e-23, acc::Fit::kRelative, nullptr};

inline constexpr acc::Fit kAtanhFits[] = {kAtanhLongFit, kAtanhNonicFit, kAtanhQuinticFit, kAtanhCubicFit};

// Inverse hyperbolic sine: from 0.5 the logarithm of |x| + sqrt(x^2 + 1)
// through the table; the long series of degree 41 for 2^-7 <= |x| < 0.5, the
// short bands below.
inline constexpr acc::Fit kAsinhLongFit = {"asinh: asinh x on x, below 0.5", {-0.5, 0.5},
                                           2.2e-23, acc::Fit::kRelative, nullptr};
inline constexpr acc::Fit kAsinhNonicFit = {"asinh: asinh x on x, below 2^-7", {-0x1p-7, 0x1p-7},
                                            8.1e-25, acc::Fit::kRelative, nullptr};
inline constexpr acc::Fit kAsinhQuinticFit = {"asinh: asinh x on x, below 2^-12", {-0x1p-12, 0x1p-12},
                                            1.4e-24, acc::Fit::kRelative, nullptr};
inline constexpr acc::Fit kAsinhCubicFit = {"asinh: asinh x on x, below 2^-18", {-0x1p-18, 0x1p-18},
                                             5.8e-24, acc::Fit::kRelative, nullptr};

inline constexpr acc::Fit kAsinhFits[] = {kAsinhLongFit, kAsinhNonicFit, kAsinhQuinticFit, kAsinhCubicFit};

// Inverse hyperbolic cosine: from 1.25 the logarithm of x + sqrt(x^2 - 1)
// through the table; below, acosh(1 + t) = sqrt(2t) (1 + P(t)) with t = x - 1,
// P of degree 14 for 2^-9 <= t < 0.25 and of degree 6 below 2^-9. The error
// of 1 + P against acosh(1 + t)/sqrt(2t) is that of the result.
inline constexpr acc::Fit kAcoshLongFit = {"acosh: acosh(1 + t)/sqrt(2t) on t, 2^-9 to 0.25", {0x1p-9, 0.25},
                                           8.3e-24, acc::Fit::kRelative, nullptr};
inline constexpr acc::Fit kAcoshShortFit = {"acosh: acosh(1 + t)/sqrt(2t) on t, below 2^-9", {0.0, 0x1p-9},
                                            2.0e-23, acc::Fit::kRelative, nullptr};

inline constexpr acc::Fit kAcoshFits[] = {kAcoshLongFit, kAcoshShortFit};

// The rows of the complex inverse routines' polynomials, named by the
// families that call them.
//
// The arc sine, arc cosine and their hyperbolic counterparts (the arc sine
// through the inverse hyperbolic sine of i z): the real and imaginary axes go
// to the real arc sine or cosine, inverse hyperbolic sine and cosine; off the
// axes the angle comes from the two-argument arc tangent or the real arc sine
// or cosine, and the logarithm part from the logarithm of a number past 2.6
// (the table alone) or from log(1 + x) with all its bands; square roots on
// both routes.
inline constexpr acc::Fit kComplexAsinAcosFits[] = {
    kAsinUpperFit, kAsinLowerFit, kAsinNonicFit, kAsinQuinticFit, kAsinCubicFit, kAsinhLongFit, kAsinhNonicFit,
    kAsinhQuinticFit, kAsinhCubicFit, kAcoshLongFit, kAcoshShortFit, kLogTableFit, kLog1pSeriesFit, kLog1pQuinticFit,
    kLog1pCubicFit, kLog1pQuadraticFit, kAtanFit, kSqrtSeriesFit,
};
// The arc tangent and the inverse hyperbolic tangent (the arc tangent
// through that of i z): the imaginary axis goes to the real arc tangent, the
// real segment to the real inverse hyperbolic tangent; off them the imaginary
// part comes from the two-argument arc tangent, the real part from the
// inverse hyperbolic tangent where the moduli of 1 + z and 1 - z are within
// 3% of each other, else from the logarithm of their squares' ratio (the
// table or, within 1/16 of one, the series near one).
inline constexpr acc::Fit kComplexAtanFits[] = {
    kAtanFit, kAtanShortFit, kAtanCubicFit, kAtanhLongFit, kAtanhNonicFit, kAtanhQuinticFit, kAtanhCubicFit,
    kLogTableFit, kLogNearOneFit,
};

}  // namespace qor_vm::xprec_fits
