// The long-call walks of the double power's high-accuracy kernels
// (dpow_ha_long.cpp): the general path of a call of at least 8 elements,
// run inside the caller's floating-point frame with its flag ledger.
#pragma once

#include <cstdint>

#include "vm/kernels/pow/pow_common.h"

namespace qor_vm::powk {

void pow_ha_long(int32_t n, const double* a, const double* b, double* r, RoutineFlags* flags);
void powx_ha_long(int32_t n, const double* a, double b, double* r, RoutineFlags* flags);

}  // namespace qor_vm::powk
