// Scalar special-element routines shared between families of this
// directory (the exp(x)-1 routines run the exponential ones, the log(1+x)
// and float logarithm routines run the double logarithm one).
#pragma once

#include <cstdint>

extern "C" {
// e^x for one element with status 0, 3 (overflow) or 4 (underflow).
int32_t qor_zam_kernel_dExp_callout(const double* x, double* result);
// ln x for one element with status 0, 1 (domain) or 2 (singularity).
int32_t qor_zam_kernel_dLn_LA_callout(const double* x, double* result);
}

