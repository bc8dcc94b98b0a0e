// The polynomials of the float Cosh and Sinh kernels, which evaluate the same
// ones: the shared record's scalar one, then the odd and even parts on the
// reduced argument, |r| <= ln2/2 (N = round(|x|/ln2)), of low accuracy and of
// enhanced performance, with their relative errors against sinh r and cosh r
// (the high-accuracy cubics come from tools/gen/hyp_fits.py with their own
// interval and error).
#pragma once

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

}  // namespace qor_vm::hyp
