// The walk of the float complementary error function's long calls, for high
// and low accuracy (serfc_ha_long.cpp, serfc_la_long.cpp; serfc.cpp holds
// the kernels and their description): the walk of the shorter calls, steps
// of two blocks of four, then a block, then single elements, with the steps
// whose every element is inside the gate computed by the accuracy's asm loop
// (`steps`, from serfc_ha_steps.h or serfc_la_steps.h) as long as they come
// one after the other. A step with an element beyond the gate, and the block
// and the elements after the steps, are taken as in the shorter calls' walk.
// The same results, flags and reports.
#pragma once

#include <cstdint>

#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/core/loops/body.h"
#include "vm/kernels/special/serfc_formulas.h"

namespace qor_vm::serfc {

// `steps(src, dst, count)` computes up to `count` clean steps of eight and
// returns how many it did.
template <Accuracy Slot, typename Steps>
[[gnu::always_inline]] inline void long_walk(int32_t n, const float* a, float* r, Steps steps) {
  using qor_vm::loops::Blocks;
  using qor_vm::loops::Elements;
  using qor_vm::loops::Fill;
  constexpr Accuracy A = Slot;
  // The body of the shorter calls' walk (serfc.cpp, blocks): a block with a
  // lane beyond the gate goes whole through the careful path, is stored,
  // and then its underflows are reported; the elements after the blocks go
  // one at a time (broadcast) through the careful path; a step of two
  // blocks none of which is gated goes through the fast formula together,
  // otherwise block by block.
  const auto gated = [](F4 x) { return beyond_gate<A>(x); };
  const auto fast = [](F4 x) {
    const F4 in[1] = {x};
    F4 out[1];
    fast_vectors<A, 1>(in, out);
    return out[0];
  };
  const auto every_lane = [](F4) { return 15u; };
  const auto underflow = [](int32_t, float, float) { return ZAM_STATUS_UNDERFLOW; };
  const auto careful_path = qor_vm::loops::route::formula(
      [](F4 x) { return careful<A>(x); }, reported_lanes,
      qor_vm::settle::stored_then_reported(underflow, a, r, qor_vm::names::sErfc), r);
  const auto body = [&](auto unit) __attribute__((always_inline)) {
    using U = decltype(unit);
    if constexpr (requires { U::units; }) {
      constexpr int32_t kVectors = U::count / 4;
      F4 x[kVectors], y[kVectors];
      uint32_t flagged = 0;
#pragma GCC unroll 8
      for (int32_t i = 0; i < kVectors; ++i) {
        x[i] = _mm_loadu_ps(a + unit.begin + 4 * i);
        flagged |= lane_mask(gated(x[i]));
      }
      if (__builtin_expect(flagged == 0, 1)) {
        fast_vectors<A, kVectors>(x, y);
#pragma GCC unroll 8
        for (int32_t i = 0; i < kVectors; ++i) _mm_storeu_ps(r + unit.begin + 4 * i, y[i]);
        return;
      }
      for (int32_t u = 0; u < U::units; ++u) {
        qor_vm::loops::routed<F4>(unit.unit(u), a, r, gated, fast, careful_path, Fill::kPad, 0.0f);
      }
    } else if constexpr (U::max == 4) {
      qor_vm::loops::routed<F4>(unit, a, r, gated, fast, careful_path, Fill::kPad, 0.0f);
    } else {
      qor_vm::loops::routed<F4>(unit, a, r, every_lane, fast, careful_path, Fill::kBroadcast, 0.0f);
    }
  };
  // Steps of eight: the clean ones through `steps`, the first one with an
  // element beyond the gate through the body; then the block of four and
  // the single elements.
  int32_t i = 0;
  while (n - i >= 8) {
    i += 8 * static_cast<int32_t>(steps(a + i, r + i, (n - i) / 8));
    if (n - i >= 8) {
      body(qor_vm::loops::Step<4, 2>{i});
      i += 8;
    }
  }
  qor_vm::loops::walk_from<Blocks<4, 2>, Elements>(n, i, body);
}

}  // namespace qor_vm::serfc
