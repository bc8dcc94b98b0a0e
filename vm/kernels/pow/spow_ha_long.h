// The long-call walks of the float power's high-accuracy kernels
// (spow_ha_long.cpp, spowx_ha_long.cpp): the whole call with its
// floating-point frame, n of at least 8.
#pragma once

#include <cstdint>

namespace qor_vm::powk {

void pow_ha_long(int32_t n, const float* a, const float* b, float* r);
void powx_ha_long(int32_t n, const float* a, float b, float* r);

}  // namespace qor_vm::powk
