// The intervals the accuracy harness sweeps for the rounding families (Ceil,
// Floor, Trunc, Rint, NearbyInt, Round, Modf): values with every fraction of
// a quarter about zero (the halfway cases of Round and Rint among them), the
// last binades with a fraction and the first without one (2^23 for floats,
// 2^52 for doubles), every magnitude from the smallest subnormal to the
// largest finite value, and for floats the whole range of floats.
#pragma once

#include <cfloat>
#include <cmath>

#include "vm/core/accuracy.h"

namespace qor_vm::kernels {

inline constexpr accuracy::Sweep kFloatRoundingSweeps[] = {
    {accuracy::kAllSlots, {{-INFINITY, INFINITY}, {}}, 0, accuracy::Sweep::kEveryFloat},
    {accuracy::kAllSlots, {{-8.0, 8.0}, {}}, 4097, accuracy::Sweep::kLinear},
    {accuracy::kAllSlots, {{0x1p23 - 8, 0x1p23 + 8}, {}}, 2049, accuracy::Sweep::kLinear},
    {accuracy::kAllSlots, {{-0x1p23 - 8, -0x1p23 + 8}, {}}, 2049, accuracy::Sweep::kLinear},
    {accuracy::kAllSlots, {{0x1p-149, FLT_MAX}, {}}, 2000, accuracy::Sweep::kLogarithmic},
    {accuracy::kAllSlots, {{-FLT_MAX, -0x1p-149}, {}}, 2000, accuracy::Sweep::kLogarithmic},
};

inline constexpr accuracy::Sweep kDoubleRoundingSweeps[] = {
    {accuracy::kAllSlots, {{-8.0, 8.0}, {}}, 4097, accuracy::Sweep::kLinear},
    {accuracy::kAllSlots, {{0x1p52 - 8, 0x1p52 + 8}, {}}, 2049, accuracy::Sweep::kLinear},
    {accuracy::kAllSlots, {{-0x1p52 - 8, -0x1p52 + 8}, {}}, 2049, accuracy::Sweep::kLinear},
    {accuracy::kAllSlots, {{0x1p-1074, DBL_MAX}, {}}, 3000, accuracy::Sweep::kLogarithmic},
    {accuracy::kAllSlots, {{-DBL_MAX, -0x1p-1074}, {}}, 3000, accuracy::Sweep::kLogarithmic},
};

}  // namespace qor_vm::kernels
