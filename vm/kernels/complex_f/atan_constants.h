// The arc tangent constants of the complex float argument, read by the Arg
// kernels and by the argument part of the Ln kernels, and the rows their
// polynomials give the Arg and Ln declarations.
#pragma once

#include "vm/core/accuracy.h"
#include "vm/shared/atan2/float_arctan.h"

namespace qor_vm::complex_f::argument {

// The float arc tangent record of vm/shared/atan2/float_arctan.h, which the
// float Atan2 kernels read too, under the names the formulas use.
using Constants = qor_vm::atan2::FloatArctan;
inline constexpr const Constants& k = qor_vm::atan2::kFloatArctan;
using Row = qor_vm::atan2::FloatArctanRow;
inline constexpr const auto& kRows = qor_vm::atan2::kFloatArctanRows;

// The polynomials as rows of the Arg and Ln declarations (digits as given).
inline constexpr qor_vm::accuracy::Fit kFits[] = {
    {"ep: atan t on t", {-1.0, 1.0}, 2.3e-4, qor_vm::accuracy::Fit::kRelative, nullptr},
    {"la: atan t on t", {-1.0, 1.0}, 4.7e-8, qor_vm::accuracy::Fit::kRelative, nullptr},
    {"ha: atan t on the reduced quotient t", {-0.375, 0.375}, 1.1e-8, qor_vm::accuracy::Fit::kRelative, nullptr},
};

}  // namespace qor_vm::complex_f::argument
