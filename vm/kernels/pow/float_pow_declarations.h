// The polynomials the float power families share: the logarithms of their
// enhanced and low-accuracy lanes (float_pow.h) and the double enhanced lane
// their high-accuracy kernels run; each family adds its own exponentials.
//
// Enhanced performance: x = 2^k m with m in [2/3, 4/3), so f = m - 1 lies in
// [-1/3, 1/3). Low accuracy: r = m*rc - 1 for m in [1, 2) and rc the 9-bit
// reciprocal of the row its six leading fraction bits round to, so m lies
// within 1/128 of 1 + j/64: the extremes over the 65 rows, -0x1.2bp-7 and
// 0x1.33p-7. Relative errors.
#pragma once

#include "vm/core/accuracy.h"
#include "vm/kernels/pow/double_pow_declarations.h"

namespace qor_vm::powk {

inline constexpr qor_vm::accuracy::Fit kFloatPowLnFits[] = {
    {"ep: ln(1 + f) on f", {-0x1.555554p-2, 0x1.555558p-2}, 1.78e-06, qor_vm::accuracy::Fit::kRelative, nullptr},
    {"la: ln(1 + r) on r", {-0x1.2bp-7, 0x1.33p-7}, 1.54e-09, qor_vm::accuracy::Fit::kRelative, nullptr},
    kDoublePowFits[2],
    kDoublePowFits[3],
};

}  // namespace qor_vm::powk
