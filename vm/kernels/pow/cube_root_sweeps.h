// The intervals the accuracy harness sweeps for the double cube-root powers
// (Cbrt, InvCbrt, Pow2o3): the subnormals, which the kernels rescale, every
// normal magnitude to the largest double, both signs, and [1/2, 8] densely,
// three binades of each exponent residue modulo 3 and every one of the 32
// subintervals of the significand in each.
#pragma once

#include <cfloat>

#include "vm/core/accuracy.h"

namespace qor_vm::powk {

inline constexpr accuracy::Sweep kDoubleCubeRootSweeps[] = {
    {accuracy::kAllSlots, {{0x1p-1074, 0x1p-1022}, {}}, 1000, accuracy::Sweep::kLogarithmic},
    {accuracy::kAllSlots, {{0x1p-1022, DBL_MAX}, {}}, 3000, accuracy::Sweep::kLogarithmic},
    {accuracy::kAllSlots, {{-DBL_MAX, -0x1p-1074}, {}}, 2000, accuracy::Sweep::kLogarithmic},
    {accuracy::kAllSlots, {{0.5, 8.0}, {}}, 4000, accuracy::Sweep::kLinear},
    {accuracy::kAllSlots, {{-8.0, -0.5}, {}}, 1000, accuracy::Sweep::kLinear},
};

}  // namespace qor_vm::powk
