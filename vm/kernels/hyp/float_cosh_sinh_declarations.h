// The declarations the float Cosh and Sinh kernels share.
//
// Their polynomials, the same ones: the shared record's scalar one, then the odd and even parts on the
// reduced argument, |r| <= ln2/2 (N = round(|x|/ln2)), of low accuracy and of
// enhanced performance, with their relative errors against sinh r and cosh r
// (each family adds the row of its high-accuracy cubics, which
// tools/gen/hyp_fits.py writes beside them).
#pragma once

#include <cstdint>

#include "vm/core/accuracy.h"
#include "vm/shared/exp/exp64_constants.h"

namespace qor_vm::hyp {

inline constexpr qor_vm::accuracy::Fit kFloatCoshSinhFits[] = {
    qor_vm::shared_exp::kExp64Fits[1],
    {"la: sinh r on r", {-0x1.62e43p-2, 0x1.62e43p-2}, 1.4e-8, qor_vm::accuracy::Fit::kRelative, nullptr},
    {"la: cosh r on r", {-0x1.62e43p-2, 0x1.62e43p-2}, 1.1e-10, qor_vm::accuracy::Fit::kRelative, nullptr},
    {"ep: sinh r on r", {-0x1.62e43p-2, 0x1.62e43p-2}, 6.8e-5, qor_vm::accuracy::Fit::kRelative, nullptr},
    {"ep: cosh r on r", {-0x1.62e43p-2, 0x1.62e43p-2}, 8.3e-7, qor_vm::accuracy::Fit::kRelative, nullptr},
};

// Their sweeps: the whole range to the float overflow bound, both signs from
// 2^-60 (sinh's high-accuracy pieces below 2 ln2 add |x| on its own), [0, 2]
// where the first table nodes sit, and the flagging bounds 87.34 (low
// accuracy, enhanced performance) and 88.70 (high).
inline constexpr qor_vm::accuracy::Sweep kFloatCoshSinhSweeps[] = {
    {qor_vm::accuracy::kAllSlots, {{-89.41, 89.41}, {}}, 3000, qor_vm::accuracy::Sweep::kLinear},
    {qor_vm::accuracy::kAllSlots, {{0x1p-60, 1.0}, {}}, 500, qor_vm::accuracy::Sweep::kLogarithmic},
    {qor_vm::accuracy::kAllSlots, {{-1.0, -0x1p-60}, {}}, 500, qor_vm::accuracy::Sweep::kLogarithmic},
    {qor_vm::accuracy::kAllSlots, {{0.0, 2.0}, {}}, 1000, qor_vm::accuracy::Sweep::kLinear},
    {qor_vm::accuracy::kAllSlots, {{87.0, 89.41}, {}}, 500, qor_vm::accuracy::Sweep::kLinear},
};

// The low-accuracy and enhanced-performance walks of the calls of 32
// elements and more (scosh_long.cpp, ssinh_long.cpp), inside the kernels'
// frames.
namespace scosh_long {
void low(int32_t n, const float* a, float* r);
void enhanced(int32_t n, const float* a, float* r);
}  // namespace scosh_long
namespace ssinh_long {
void low(int32_t n, const float* a, float* r);
void enhanced(int32_t n, const float* a, float* r);
}  // namespace ssinh_long

}  // namespace qor_vm::hyp
