// The long-call walk of the double cube root's high-accuracy kernel
// (dcbrt_ha_long.cpp), run inside the call's floating-point frame.
#pragma once

#include <cstdint>

namespace qor_vm::powk {

// r[i] = cube root of a[i] for n of at least 32: c holds the eight series
// coefficients (c[0] first) and element computes one element of any kind;
// the clean steps give every normal element the value element gives it.
void dcbrt_ha_long(int32_t n, const double* a, double* r, const double* c, double (*element)(double));

}  // namespace qor_vm::powk
