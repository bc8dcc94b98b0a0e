// The long-call walk of the float cube root's high-accuracy kernel
// (scbrt_ha_long.cpp): the whole call with its floating-point frame, n of
// at least 32.
#pragma once

#include <cstdint>

namespace qor_vm::powk {

void cbrt_ha_long(int32_t n, const float* a, float* r);

}  // namespace qor_vm::powk
