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

// The loop of independent_lanes (float_lanes.h) with each block of Block
// elements tested once: formula(x, y, off) gives four results and all ones
// in the lanes that leave the vector path; a block's lane masks are joined
// in the vector unit and read once, and only a block with such a lane reads
// them lane by lane. The grid (head group, blocks, groups of four), the
// filler and the order of the routine's calls are those of
// independent_lanes.
template <int32_t Block, typename Formula, typename Special>
inline void block_tested_lanes(int32_t n, const float* a, const float* b, float* r, Formula&& formula,
                               Special&& special) {
  static_assert(Block > 4 && Block % 4 == 0);
  constexpr int32_t kVectors = Block / 4;
  constexpr float kFill = 0.75f;
  auto group = [&](int32_t i, int32_t count) {
    const F4 x = load_partial(a + i, count, kFill);
    const F4 y = b != nullptr ? load_partial(b + i, count, kFill) : x;
    I4 off;
    F4 out = formula(x, y, off);
    const uint32_t flagged = static_cast<uint32_t>(lane_mask(off)) & ((1u << count) - 1u);
    if (flagged != 0) {
      float xs[4], ys[4], values[4];
      store4(xs, x);
      store4(ys, y);
      store4(values, out);
      for_each_lane(flagged, [&](int32_t lane) { values[lane] = special(i + lane, xs[lane], ys[lane], values[lane]); });
      out = load4(values);
    }
    store_partial(r + i, out, count);
  };
  auto block = [&](int32_t i) {
    F4 x[kVectors], y[kVectors], out[kVectors];
    I4 off[kVectors];
    for (int32_t v = 0; v < kVectors; ++v) {
      x[v] = load4(a + i + 4 * v);
      y[v] = b != nullptr ? load4(b + i + 4 * v) : x[v];
    }
#pragma GCC unroll 4
    for (int32_t v = 0; v < kVectors; ++v) out[v] = formula(x[v], y[v], off[v]);
    I4 any = off[0];
    for (int32_t v = 1; v < kVectors; ++v) any |= off[v];
    if (__builtin_expect(lane_mask(any) != 0, 0)) {
      uint32_t flagged = 0;
      for (int32_t v = 0; v < kVectors; ++v) flagged |= static_cast<uint32_t>(lane_mask(off[v])) << (4 * v);
      float xs[Block], ys[Block], values[Block];
      for (int32_t v = 0; v < kVectors; ++v) {
        store4(xs + 4 * v, x[v]);
        store4(ys + 4 * v, y[v]);
        store4(values + 4 * v, out[v]);
      }
      for_each_lane(flagged, [&](int32_t lane) { values[lane] = special(i + lane, xs[lane], ys[lane], values[lane]); });
      for (int32_t v = 0; v < kVectors; ++v) out[v] = load4(values + 4 * v);
    }
    for (int32_t v = 0; v < kVectors; ++v) store4(r + i + 4 * v, out[v]);
  };
  loops::walk<loops::HeadToBoundary<4>, loops::Blocks<Block>, loops::Pieces<4>>(n, a, by_unit<Block>(block, group));
}

// spow_kernel on block_tested_lanes, with flags, for the low-accuracy lane:
// there an infinite or NaN exponent makes the split exponent's head NaN
// (inf - inf, or NaN itself), so the product's head is NaN and the lane's
// own bound test already takes it off the path; the exponent test is not
// repeated.
template <int32_t Block, typename Formula>
void spow_kernel_tested(int32_t n, const float* a, const float* b, float* r, Formula&& formula,
                        int32_t (*callout)(const float*, const float*, float*), RoutineFlags& flags) {
  block_tested_lanes<Block>(
      n, a, b, r,
      [&](F4 x, F4 y, I4& off) {
        I4 flagged;
        const F4 out = formula(x, y, flagged);
        off = flagged | base_off_path(x);
        return out;
      },
      [&](int32_t i, float x, float y, float) {
        float value;
        flags.take_back();
        const int32_t status = callout(&x, &y, &value);
        const float settled = qor_vm::settle_element(status, i, a, b, r, value, qor_vm::names::sPow);
        flags.mark();
        return settled;
      });
}

}  // namespace qor_vm::powk
