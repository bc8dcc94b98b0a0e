// The scalar power routine behind the double power kernels: x^y for one pair,
// every special case included. Returns 1 (domain) for a negative base with a
// non-integer exponent and for a zero base with a negative exponent, else 0;
// overflow and underflow show only in the floating-point flags.
#pragma once

#include <cstdint>

extern "C" int32_t qor_zam_kernel_dPow_callout(const double* x, const double* y, double* r);
// The same routine under the names of the scalar-exponent kernels.
extern "C" int32_t qor_zam_kernel_dPowx_LA_callout(const double* x, const double* y, double* r);
extern "C" int32_t qor_zam_kernel_dPowx_HA_callout(const double* x, const double* y, double* r);
extern "C" int32_t qor_zam_kernel_dPowx_EP_callout(const double* x, const double* y, double* r);
