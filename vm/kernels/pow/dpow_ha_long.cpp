// Double power, high accuracy, the general path of calls of 8 elements and
// more: the walk of dpow.cpp and dpowx.cpp (the same blocks of eight, lane,
// bound and scalar routine) compiled as one function, so that the block
// formula is inlined into the loop: its four pairs' chains are scheduled
// together with the argument tests and the stores instead of passing through
// memory around a call. Every element's operations are those of the short
// kernels, in the same order.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include "vm/kernels/pow/dpow_ha_long.h"

#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/kernels/pow/pow_callout.h"
#include "vm/kernels/pow/pow_lanes.h"

namespace qor_vm::powk {

__attribute__((flatten)) void pow_ha_long(int32_t n, const double* a, const double* b, double* r,
                                          RoutineFlags* flags) {
  pow_kernel<pow_lane_ha<kPowLog2Bound>, pow_pairs_ha<kPairsPerBlock, kPowLog2Bound>>(
      n, a, ExponentArray{b}, b, r, qor_zam_kernel_dPow_callout, qor_vm::names::dPow, flags);
}

__attribute__((flatten)) void powx_ha_long(int32_t n, const double* a, double b, double* r, RoutineFlags* flags) {
  pow_kernel<pow_lane_ha<kPowxLog2Bound>, pow_pairs_ha<kPairsPerBlock, kPowxLog2Bound>>(
      n, a, ExponentScalar{b}, a, r, qor_zam_kernel_dPowx_HA_callout, qor_vm::names::dPowx, flags);
}

}  // namespace qor_vm::powk
