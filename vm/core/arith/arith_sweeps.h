// The intervals the accuracy harness sweeps for the correctly rounded
// arithmetic families and the quotients. Sums: values about one of both
// signs, magnitudes far apart, cancellation of nearly equal values, sums of
// subnormals and sums that overflow. Products and quotients: both signs,
// magnitudes far apart, results that overflow or fall to subnormals and zero,
// and subnormal arguments. Squares and magnitudes: every magnitude of both
// signs and the overflow and underflow edges of the square.
#pragma once

#include <cfloat>
#include <cmath>

#include "vm/core/accuracy.h"

namespace qor_vm::arith {

namespace sweeps {
using accuracy::kAllSlots;
using accuracy::Sweep;
}  // namespace sweeps

inline constexpr accuracy::Sweep kFloatSumSweeps[] = {
    {sweeps::kAllSlots, {{-4.0, 4.0}, {-4.0, 4.0}}, 4000, sweeps::Sweep::kLinear},
    {sweeps::kAllSlots, {{0x1p-60, 0x1p60}, {0x1p-60, 0x1p60}}, 4000, sweeps::Sweep::kLogarithmic},
    {sweeps::kAllSlots, {{1.0, 2.0}, {-2.0, -1.0}}, 4000, sweeps::Sweep::kLinear},
    {sweeps::kAllSlots, {{0x1p-149, 0x1p-124}, {-0x1p-124, -0x1p-149}}, 2000, sweeps::Sweep::kLogarithmic},
    {sweeps::kAllSlots, {{0x1p124, FLT_MAX}, {0x1p124, FLT_MAX}}, 1000, sweeps::Sweep::kLogarithmic},
};
inline constexpr accuracy::Sweep kDoubleSumSweeps[] = {
    {sweeps::kAllSlots, {{-4.0, 4.0}, {-4.0, 4.0}}, 4000, sweeps::Sweep::kLinear},
    {sweeps::kAllSlots, {{0x1p-60, 0x1p60}, {0x1p-60, 0x1p60}}, 4000, sweeps::Sweep::kLogarithmic},
    {sweeps::kAllSlots, {{1.0, 2.0}, {-2.0, -1.0}}, 4000, sweeps::Sweep::kLinear},
    {sweeps::kAllSlots, {{0x1p-1074, 0x1p-1020}, {-0x1p-1020, -0x1p-1074}}, 2000, sweeps::Sweep::kLogarithmic},
    {sweeps::kAllSlots, {{0x1p1020, DBL_MAX}, {0x1p1020, DBL_MAX}}, 1000, sweeps::Sweep::kLogarithmic},
};

inline constexpr accuracy::Sweep kFloatProductSweeps[] = {
    {sweeps::kAllSlots, {{-4.0, 4.0}, {-4.0, 4.0}}, 4000, sweeps::Sweep::kLinear},
    {sweeps::kAllSlots, {{0x1p-60, 0x1p60}, {-0x1p60, -0x1p-60}}, 4000, sweeps::Sweep::kLogarithmic},
    {sweeps::kAllSlots, {{0x1p48, 0x1p80}, {0x1p48, 0x1p80}}, 1000, sweeps::Sweep::kLogarithmic},
    {sweeps::kAllSlots, {{0x1p-80, 0x1p-55}, {0x1p-80, 0x1p-55}}, 1000, sweeps::Sweep::kLogarithmic},
    {sweeps::kAllSlots, {{0x1p-149, 0x1p-126}, {1.0, 0x1p30}}, 1000, sweeps::Sweep::kLogarithmic},
};
inline constexpr accuracy::Sweep kDoubleProductSweeps[] = {
    {sweeps::kAllSlots, {{-4.0, 4.0}, {-4.0, 4.0}}, 4000, sweeps::Sweep::kLinear},
    {sweeps::kAllSlots, {{0x1p-60, 0x1p60}, {-0x1p60, -0x1p-60}}, 4000, sweeps::Sweep::kLogarithmic},
    {sweeps::kAllSlots, {{0x1p480, 0x1p544}, {0x1p480, 0x1p544}}, 1000, sweeps::Sweep::kLogarithmic},
    {sweeps::kAllSlots, {{0x1p-560, 0x1p-500}, {0x1p-560, 0x1p-500}}, 1000, sweeps::Sweep::kLogarithmic},
    {sweeps::kAllSlots, {{0x1p-1074, 0x1p-1022}, {1.0, 0x1p60}}, 1000, sweeps::Sweep::kLogarithmic},
};

// Quotients: besides the above, every pair of significands in [1, 2) and
// subnormal divisors.
inline constexpr accuracy::Sweep kFloatQuotientSweeps[] = {
    {sweeps::kAllSlots, {{-4.0, 4.0}, {-4.0, 4.0}}, 4000, sweeps::Sweep::kLinear},
    {sweeps::kAllSlots, {{0x1p-60, 0x1p60}, {-0x1p60, -0x1p-60}}, 4000, sweeps::Sweep::kLogarithmic},
    {sweeps::kAllSlots, {{1.0, 2.0}, {1.0, 2.0}}, 4000, sweeps::Sweep::kLinear},
    {sweeps::kAllSlots, {{0x1p60, 0x1p80}, {0x1p-80, 0x1p-60}}, 1000, sweeps::Sweep::kLogarithmic},
    {sweeps::kAllSlots, {{0x1p-80, 0x1p-60}, {0x1p60, 0x1p80}}, 1000, sweeps::Sweep::kLogarithmic},
    {sweeps::kAllSlots, {{0x1p-149, 0x1p-126}, {0x1p-30, 0x1p30}}, 1000, sweeps::Sweep::kLogarithmic},
    {sweeps::kAllSlots, {{0x1p-30, 1.0}, {0x1p-149, 0x1p-126}}, 1000, sweeps::Sweep::kLogarithmic},
};
inline constexpr accuracy::Sweep kDoubleQuotientSweeps[] = {
    {sweeps::kAllSlots, {{-4.0, 4.0}, {-4.0, 4.0}}, 4000, sweeps::Sweep::kLinear},
    {sweeps::kAllSlots, {{0x1p-60, 0x1p60}, {-0x1p60, -0x1p-60}}, 4000, sweeps::Sweep::kLogarithmic},
    {sweeps::kAllSlots, {{1.0, 2.0}, {1.0, 2.0}}, 4000, sweeps::Sweep::kLinear},
    {sweeps::kAllSlots, {{0x1p500, 0x1p560}, {0x1p-560, 0x1p-500}}, 1000, sweeps::Sweep::kLogarithmic},
    {sweeps::kAllSlots, {{0x1p-560, 0x1p-500}, {0x1p500, 0x1p560}}, 1000, sweeps::Sweep::kLogarithmic},
    {sweeps::kAllSlots, {{0x1p-1074, 0x1p-1022}, {0x1p-30, 0x1p30}}, 1000, sweeps::Sweep::kLogarithmic},
    {sweeps::kAllSlots, {{0x1p-30, 1.0}, {0x1p-1074, 0x1p-1022}}, 1000, sweeps::Sweep::kLogarithmic},
};

// Linear fractions, here with numerator x and denominator y: the quotients'
// sweeps whose quotients stay normal and whose denominators have a normal
// reciprocal (the others are left to the method), then subnormal numerators
// over small denominators and large numerators over denominators near the
// top of that range.
inline constexpr accuracy::Sweep kFloatLinearFracSweeps[] = {
    kFloatQuotientSweeps[0], kFloatQuotientSweeps[1], kFloatQuotientSweeps[2], kFloatQuotientSweeps[3],
    {sweeps::kAllSlots, {{0x1p-149, 0x1p-126}, {0x1p-40, 0x1p-24}}, 1000, sweeps::Sweep::kLogarithmic},
    {sweeps::kAllSlots, {{0x1p100, FLT_MAX}, {0x1p100, 0x1p125}}, 1000, sweeps::Sweep::kLogarithmic},
};
inline constexpr accuracy::Sweep kDoubleLinearFracSweeps[] = {
    kDoubleQuotientSweeps[0], kDoubleQuotientSweeps[1], kDoubleQuotientSweeps[2], kDoubleQuotientSweeps[3],
    {sweeps::kAllSlots, {{0x1p-1074, 0x1p-1022}, {0x1p-100, 0x1p-60}}, 1000, sweeps::Sweep::kLogarithmic},
    {sweeps::kAllSlots, {{0x1p1000, DBL_MAX}, {0x1p1000, 0x1p1022}}, 1000, sweeps::Sweep::kLogarithmic},
};

inline constexpr accuracy::Sweep kFloatSquareSweeps[] = {
    {sweeps::kAllSlots, {{-INFINITY, INFINITY}, {}}, 0, sweeps::Sweep::kEveryFloat},
    {sweeps::kAllSlots, {{-4.0, 4.0}, {}}, 2000, sweeps::Sweep::kLinear},
    {sweeps::kAllSlots, {{0x1p60, 0x1p68}, {}}, 1000, sweeps::Sweep::kLogarithmic},
    {sweeps::kAllSlots, {{-0x1p-60, -0x1p-80}, {}}, 1000, sweeps::Sweep::kLogarithmic},
};
inline constexpr accuracy::Sweep kDoubleSquareSweeps[] = {
    {sweeps::kAllSlots, {{0x1p-1074, DBL_MAX}, {}}, 3000, sweeps::Sweep::kLogarithmic},
    {sweeps::kAllSlots, {{-DBL_MAX, -0x1p-1074}, {}}, 3000, sweeps::Sweep::kLogarithmic},
    {sweeps::kAllSlots, {{-4.0, 4.0}, {}}, 2000, sweeps::Sweep::kLinear},
    {sweeps::kAllSlots, {{0x1p500, 0x1p520}, {}}, 1000, sweeps::Sweep::kLogarithmic},
    {sweeps::kAllSlots, {{-0x1p-500, -0x1p-540}, {}}, 1000, sweeps::Sweep::kLogarithmic},
};

}  // namespace qor_vm::arith
