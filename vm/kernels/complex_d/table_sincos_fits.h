// The sine and cosine polynomials of the complex double kernels' 512-angle
// table paths (the low-accuracy exponential's and CIS's, each holding the
// same coefficients), as Fit rows for their declarations: on the remainder
// r of the reduction modulo 2pi/512 (or by pi/256), |r| <= pi/512, with their
// relative errors against sin r and cos r.
#pragma once

#include "vm/core/accuracy.h"

namespace qor_vm::complex_d {

inline constexpr qor_vm::accuracy::Fit kTableSineFit{"la, table: sin r on r",
                                                     {-0.0061359231515425647, 0.0061359231515425647}, 4.1e-19,
                                                     qor_vm::accuracy::Fit::kRelative, nullptr};
inline constexpr qor_vm::accuracy::Fit kTableCosineFit{"la, table: cos r on r",
                                                       {-0.0061359231515425647, 0.0061359231515425647}, 2.0e-24,
                                                       qor_vm::accuracy::Fit::kRelative, nullptr};

}  // namespace qor_vm::complex_d
