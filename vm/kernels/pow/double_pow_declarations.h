// The polynomials of the double power lane formulas (pow_lanes.h), which the
// array-exponent and the scalar-exponent families both run (and the float
// powers' high-accuracy lane, on widened arguments), with the intervals their
// reductions give and their relative errors.
//
// High and low accuracy: u = m*A[i] - lambda for m in [1, 2) and i its ten
// leading fraction bits rounded, so m lies within 2^-11 of 1 + i/1024 and
// A[i] = lambda/(1 + i/1024) to 23 bits: the extremes over the 1025 rows,
// -0x1.7107ccp-11 and 0x1.715474p-11, rounded outward. r = y*log2 x - N/128
// is at most 2^-8 from the rounding to a multiple of 1/128, plus the split
// products' low terms, below 2^-24 |y*log2 x| < 2^-14 for a plain lane.
// Enhanced performance: t = m*R - 1 with R the nearest integer to the
// processor's estimate of 1/m (relative error at most 1.5*2^-12) and m in
// [2^-10, 2^-9), so |t| <= m/2 + 1.5*2^-12 < 0x1.6p-10; the interpolation
// between powers 2^(j/2048) takes s = w - floor(w) in [0, 1], against the
// table's rows scaled by their first one.
// The scalar routine (pow_callout.cpp, which the float scalar-exponent power
// also runs on widened arguments): u = m*R - lambda with R the product of its
// three cascaded reciprocals, whose extremes over m on a 2^-28 grid of
// [1, 2) are -0x1.731dc4p-16 and 0x1.7303f2p-16 (between grid points u moves
// by less than 2^-27), rounded outward; r = y*log2|x| - N/128 with the split
// products' low terms below 2^-25 |y*log2|x|| < 2^-13, as the routine takes
// the formula only below |y*log2|x|| = 2^12.
#pragma once

#include "vm/core/accuracy.h"

namespace qor_vm::powk {

inline constexpr qor_vm::accuracy::Fit kDoublePowFits[] = {
    {"ha, la: log2(1 + u/lambda) on u", {-0x1.7108p-11, 0x1.7155p-11}, 2.0e-20, qor_vm::accuracy::Fit::kRelative,
     nullptr},
    {"ha, la: 2^r - 1 on r", {-0x1.04p-8, 0x1.04p-8}, 2.52e-16, qor_vm::accuracy::Fit::kRelative, nullptr},
    {"ep, float ha: ln(1 + t) on t", {-0x1.6p-10, 0x1.6p-10}, 6.06e-10, qor_vm::accuracy::Fit::kRelative, nullptr},
    {"ep, float ha: 2^(s/2048) over the first table row on s", {0.0, 1.0}, 7.17e-09,
     qor_vm::accuracy::Fit::kRelative, nullptr},
    {"routine: log2(1 + u/lambda) on u", {-0x1.7320p-16, 0x1.7320p-16}, 8.90e-21, qor_vm::accuracy::Fit::kRelative,
     nullptr},
    {"routine: 2^r - 1 on r", {-0x1.08p-8, 0x1.08p-8}, 2.69e-16, qor_vm::accuracy::Fit::kRelative, nullptr},
};

}  // namespace qor_vm::powk
