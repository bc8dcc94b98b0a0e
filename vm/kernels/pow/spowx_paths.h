// The paths of the float power kernels with a scalar exponent: the special
// exponents, which hand the whole call to another kernel, and the general
// path over independent_lanes. Shared by spowx.cpp (low accuracy and enhanced
// performance, scheduled before register allocation) and spowx_ha.cpp (high
// accuracy, faster in the allocator's order); each file has its own copy
// (internal linkage), compiled under its own options.
#pragma once

#include <cstdint>
#include <cstring>

#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/kernels/pow/float_lanes.h"
#include "vm/kernels/pow/float_pow.h"
#include "vm/kernels/pow/inverse_power.h"

extern "C" int32_t qor_zam_kernel_sPowx_HA_callout(const float* a, const float* b, float* r);

namespace qor_vm::powk {
namespace {

// ---- Special exponents ------------------------------------------------------------------------
// The whole call for a special exponent of the kernel in `slot`; false for
// the general path. `flush`: the call runs under flush-to-zero.
bool special_exponent(int32_t n, const float* a, float b, float* r, int slot, bool flush = false) {
  const bool high_accuracy = slot == 1;
  switch (bits(b)) {
    case 0x3F800000u:  // 1: a bit-for-bit copy
      if (n > 0 && a != r) std::memmove(r, a, static_cast<size_t>(n) * sizeof(float));
      return true;
    case 0x40000000u: integer_power<2>(n, a, r); return true;
    case 0xBF800000u: qor_zam_kernel_sInv_ttab[slot](n, a, r); return true;
    case 0x3F000000u: qor_zam_kernel_sSqrt_ttab[slot](n, a, r); return true;
    case 0xBF000000u: qor_zam_kernel_sInvSqrt_ttab[slot](n, a, r); return true;
    case 0x3EAAAAABu: qor_zam_kernel_sCbrt_ttab[slot](n, a, r); return true;     // the float nearest 1/3
    case 0xBEAAAAABu: qor_zam_kernel_sInvCbrt_ttab[slot](n, a, r); return true;  // the float nearest -1/3
    case 0x3F2AAAABu: qor_zam_kernel_sPow2o3_ttab[slot](n, a, r); return true;   // the float nearest 2/3
    case 0x3FC00000u: qor_zam_kernel_sPow3o2_ttab[slot](n, a, r); return true;
    default: break;
  }
  if (high_accuracy) return false;
  switch (bits(b)) {
    case 0x40400000u: integer_power<3>(n, a, r); return true;
    case 0x40800000u: integer_power<4>(n, a, r); return true;
    // -2, -3, -4: the reciprocal of the power in place, by the
    // high-accuracy reciprocal kernel.
    case 0xC0000000u: inverse_power<2>(n, a, r, qor_zam_kernel_sInv_ttab[1], flush); return true;
    case 0xC0400000u: inverse_power<3>(n, a, r, qor_zam_kernel_sInv_ttab[1], flush); return true;
    case 0xC0800000u: inverse_power<4>(n, a, r, qor_zam_kernel_sInv_ttab[1], flush); return true;
    default: return false;
  }
}

// ---- The general path ---------------------------------------------------------------------------
// The single-precision lanes, whose results on the vector path never
// overflow, with the flag ledger of the call: a lane off the path (a huge
// or infinite exponent, a product beyond the bound) can overflow or make
// inf - inf in the formula. The invalid and overflow flags raised since the
// ledger's last note are cleared before each routine, which then raises its
// element's own (its report included). The filler lanes of a partial group,
// whose results are never stored, leave the path too once |b| is above about
// 303 (87.3/|ln 0.75|); with no element of the group off the path their flags
// would stay, so for |b| from 256 up they are taken back once more at the
// end of the call (what stands then is only what routines and reports
// raised: the lanes kept raise neither flag).
template <int32_t Block, typename Formula>
void general_path(int32_t n, const float* a, float b, float* r, Formula&& formula,
                  int32_t (*callout)(const float*, const float*, float*), const FpFrame& frame) {
  RoutineFlags flags(frame);
  // An infinite or NaN exponent sends every lane to the routine.
  const I4 all = exponent_off_path(splat4(b));
  independent_lanes<Block>(
      n, a, nullptr, r,
      [&](F4 x, F4, F4& out) {
        I4 flagged;
        out = formula(x, flagged);
        return lane_mask(flagged | base_off_path(x) | all);
      },
      [&](int32_t i, float x, float, float) {
        float value;
        flags.take_back();
        const int32_t status = callout(&x, &b, &value);
        value = qor_vm::settle_element(status, i, a, a, r, value, qor_vm::names::sPowx);
        flags.mark();
        return value;
      });
  if ((bits(b) & 0x7FFFFFFFu) >= 0x43800000u) flags.take_back();
}

}  // namespace
}  // namespace qor_vm::powk
