// The loop of the float power kernels with an exponent array: the lanes of
// float_pow.h over independent_lanes, lanes off the vector path through the
// scalar routine (which reports under "vsPow"). The high-accuracy kernel is
// compiled in a file of its own, without the scheduling options of the
// others.
#pragma once

#include <cstdint>

#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/core/loops/take_back.h"
#include "vm/kernels/pow/float_lanes.h"
#include "vm/kernels/pow/float_pow.h"

extern "C" int32_t qor_zam_kernel_sPow_HA_callout(const float* x, const float* y, float* r);

namespace qor_vm::powk {

// Lanes off the vector path through the scalar routine. With flags (the
// single-precision lanes, whose results on the vector path never overflow):
// a product y*log2|x| far beyond the lane's bound (a large exponent, or its
// split) overflows in the lane formula or makes inf - inf there; such lanes
// leave the vector path, and the flags their formula raised are cleared
// before the routine (settle::FlagLedger), which raises the element's own.
// Without flags every flag stays (no kernel calls it so today: the double
// lane of sPow HA has its own loop in spow_ha.cpp).
template <int32_t Block, typename Formula>
void spow_kernel(int32_t n, const float* a, const float* b, float* r, Formula&& formula,
                 int32_t (*callout)(const float*, const float*, float*), RoutineFlags* flags = nullptr) {
  independent_lanes<Block>(
      n, a, b, r,
      [&](F4 x, F4 y, F4& out) {
        I4 flagged;
        out = formula(x, y, flagged);
        return lane_mask(flagged | base_off_path(x) | exponent_off_path(y));
      },
      [&](int32_t i, float x, float y, float) {
        float value;
        if (flags != nullptr) flags->take_back();
        const int32_t status = callout(&x, &y, &value);
        // Noted after the report: what the reporter or the caller's
        // callback raised stands like the routine's own flags.
        const float settled = qor_vm::settle_element(status, i, a, b, r, value, qor_vm::names::sPow);
        if (flags != nullptr) flags->mark();
        return settled;
      });
}

}  // namespace qor_vm::powk
