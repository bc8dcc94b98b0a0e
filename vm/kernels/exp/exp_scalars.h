// Scalar special-element routines shared between families of this
// directory (the exp(x)-1 routines run the exponential ones, the log(1+x)
// and float logarithm routines run the double logarithm one).
#pragma once

#include <cstdint>

#include "vm/core/lanes/register.h"

extern "C" {
// e^x for one element with status 0, 3 (overflow) or 4 (underflow).
int32_t qor_zam_kernel_dExp_callout(const double* x, double* result);
// ln x for one element with status 0, 1 (domain) or 2 (singularity).
int32_t qor_zam_kernel_dLn_LA_callout(const double* x, double* result);
}

namespace qor_vm::exp_scalars {

// What an operation on the NaN x raises: invalid when x is signalling,
// nothing when it is quiet. For the one-element routines that pick a NaN's
// result by its bits and so would otherwise do no arithmetic on it; the
// product is computed for its flag alone and thrown away.
inline void raise_nan_operand_flags(double x) {
  double product = qor_vm::kernels::mul(x, 1.0);
  qor_vm::kernels::settled(product);
}

}  // namespace qor_vm::exp_scalars
