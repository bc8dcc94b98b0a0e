// The constants the double sine, cosine and sine-cosine kernels share, given
// digit by digit: the half-turn reduction m = rint(|x|/pi) with pi in three
// parts (enhanced performance) or four (low accuracy), the odd polynomial of
// the enhanced-performance sine, the degree-15 odd polynomial of the
// low-accuracy cosine and sine-cosine, the reduction by pi/256 of the
// high-accuracy sine and cosine, and the reduction by pi/64 of the
// high-accuracy sine-cosine. The kernels read them from here, and so do
// the complex CIS kernels, whose fast paths are the double sine's and whose
// high-accuracy kernel is the sine-cosine's.
#pragma once

#include <cstdint>

#include "vm/core/accuracy.h"

namespace qor_vm::dtrig {

// m = rint(|x|/pi) by the shifter, and the remainder |x| - m pi with pi in
// parts short enough that m times each leading part is exact.
struct HalfTurn {
  double shifter;                     // 1.5 2^52: rounds to an integer
  double inv_pi;
  double ep_p1, ep_p2, ep_p3;         // pi in three parts (23, 21 bits, rest)
  double la_p1, la_p2, la_p3, la_p4;  // pi in four parts (23, 21, 22 bits, rest)
};
inline constexpr HalfTurn kHalfTurn{
    .shifter = 6755399441055744.0,
    .inv_pi = 0.31830988618379069,
    .ep_p1 = 3.1415925025939941,
    .ep_p2 = 1.5099578831723193e-07,
    .ep_p3 = 1.0780605716316238e-14,
    .la_p1 = 3.1415925025939941,
    .la_p2 = 1.5099578831723193e-07,
    .la_p3 = 1.078060505991553e-14,
    .la_p4 = 6.5640070857470009e-22,
};

// Enhanced performance: sin p = ((((c4 q + c3) q + c2) q + c1) q) p + p,
// q = p^2, on [-pi/2, pi/2] within 6.1e-9 (absolute error of the polynomial
// with these coefficients; tools/gen/trig_tables.py --fits). The float
// sine-cosine's high-accuracy path evaluates it in double as well.
struct EpSine {
  double c1, c2, c3, c4;
};
inline constexpr EpSine kEpSine{
    .c1 = -0.16666659550427829,
    .c2 = 0.0083330662460856901,
    .c3 = -0.00019809602902257352,
    .c4 = 2.605780638722852e-06,
};

// Low accuracy (cosine and sine-cosine): sin p = (P(q) q) p + p, q = p^2,
// P of degree 6 (c1 .. c7 from the constant term), on [-pi/2, pi/2] within a
// relative error of 2.1e-16 (tools/gen/trig_tables.py --fits).
struct LaSine {
  double c1, c2, c3, c4, c5, c6, c7;
};
inline constexpr LaSine kLaSine{
    .c1 = -0.16666666666666183,
    .c2 = 0.0083333333332851894,
    .c3 = -0.00019841269824944237,
    .c4 = 2.755731658449074e-06,
    .c5 = -2.5051879126742989e-08,
    .c6 = 1.6048055576979365e-10,
    .c7 = -7.3728090972650701e-13,
};

// High accuracy (sine and cosine): N = rint(256 |x|/pi) for |x| up to the
// bound, the remainder with pi/256 in three parts (31, 32 bits, rest).
struct Pi256 {
  double bound;
  double n256_over_pi;
  double p1, p2, p3;
};
inline constexpr Pi256 kPi256{
    .bound = 65536.0,
    .n256_over_pi = 81.487330863050417,
    .p1 = 0.012271846302610356,
    .p2 = 4.7477347705499734e-13,
    .p3 = 1.5798955068718364e-23,
};

// High accuracy (sine-cosine and CIS): j = rint(64 |x|/pi) below 90112 (from
// there the scalar routine takes the element), the remainder rh + rl with
// pi/64 in three parts, both results rebuilt from the 128-row table. The
// short Taylor polynomials are the first three terms of the scalar
// routines' (trig_cores.h): on |r| <= pi/128 the relative errors of
// r + (sine terms) and 1 + (cosine terms) are at most 3.6e-19 and 3.3e-18
// (tools/gen/trig_tables.py --fits).
struct Pi64 {
  uint32_t large_high_word;  // high word of 90112
  double sixty_four_over_pi;
  double q1, q2, q3;
};
inline constexpr Pi64 kPi64{
    .large_high_word = 0x40F60000u,
    .sixty_four_over_pi = 20.371832715762604,
    .q1 = 0.049087385210441425,
    .q2 = 1.8990939082199894e-12,
    .q3 = 6.3195820274873457e-23,
};

// The Fit rows of the polynomials, for the kernels' declarations.
inline constexpr accuracy::Fit kEpSineFit{"ep: sin p on p", {-1.5707963267948966, 1.5707963267948966}, 6.1e-9,
                                          accuracy::Fit::kAbsolute, nullptr};
inline constexpr accuracy::Fit kLaSineFit{"la: sin p on p", {-1.5707963267948966, 1.5707963267948966}, 2.1e-16,
                                          accuracy::Fit::kRelative, nullptr};
inline constexpr accuracy::Fit kHaSineFit{"ha: sin r on r", {-0.024543692606170259, 0.024543692606170259}, 3.6e-19,
                                          accuracy::Fit::kRelative, nullptr};
inline constexpr accuracy::Fit kHaCosineFit{"ha: cos r on r", {-0.024543692606170259, 0.024543692606170259},
                                            3.3e-18, accuracy::Fit::kRelative, nullptr};

}  // namespace qor_vm::dtrig
