// The grouped lanewise walk of the exponential and logarithm kernels with
// one lane-mask read per clean block. A vector type V of L lanes walks
// blocks of 4L elements, then single vectors, then what is left (the last
// partial vector padded with `pad`), the formula on all vectors of a unit
// together (formula(x, y) on the unit's argument array). flags(vector) is a
// comparison result of the lanes that go to the scalar routine: a whole
// block ORs its vectors' results and reads one mask; when no lane is set
// its results go straight to the store, otherwise its lane mask is read
// vector by vector and it is settled as every other unit (the flagged lanes
// to the accurate scalar routine through the reporter, after the invalid,
// divide-by-zero and overflow flags its formula raised are taken back).
// Units, results, flags and reports are those of
// exp_walks::grouped_lanewise_kernel with the same formula and test; only
// the clean block's test is cheaper.
#pragma once

#include <cstdint>

#include "vm/core/frame.h"
#include "vm/core/lanes/lanes.h"
#include "vm/core/loops/body.h"
#include "vm/kernels/exp/exp_walks.h"

namespace qor_vm::exp_walks {

template <typename V, typename T, typename Formula, typename Flags, typename Callout>
inline void one_mask_grouped_lanewise_kernel(int32_t n, const T* a, T* r, Formula&& formula, Flags&& flags,
                                             Callout callout, const char* name, T pad) {
  constexpr int32_t L = kLanes<V>;
  kernel_call<Settings::kMode>(n, [&](const FpFrame& frame) {
    const auto policy = reporting_policy(callout, a, r, name, frame);
    loops::walk<loops::Blocks<4 * L>, loops::Blocks<L>, loops::Rest<L>>(n, [&](auto unit) {
      using Group = loops::Lanes<V, decltype(unit)::max, T>;
      const Group x = Group::load(unit, a, loops::Fill::kPad, pad);
      Group y;
      formula(x.v, y.v);
      if constexpr (Group::vectors > 1) {
        // Units of the block stage are always whole: every lane is live.
        auto any = flags(x.v[0]);
#pragma GCC unroll 4
        for (int32_t k = 1; k < Group::vectors; ++k) any = any | flags(x.v[k]);
        if (__builtin_expect(loops::mask_of(any) == 0, 1)) {
          y.store(unit, r);
          return;
        }
      }
      loops::detail::settle_flagged_and_store(unit, x, y, x.mask(unit, flags), r, policy);
    });
  });
}

// one_mask_grouped_lanewise_kernel with K blocks loaded and computed
// together (the formula gets all their vectors in one array), so that more
// independent chains are in flight than one block holds; each block is then
// tested, settled and stored on its own, in index order. For formulas whose
// kept lanes raise none of the flags the policy takes back: a flag a later
// block's discarded lanes raise before an earlier block settles is taken
// back there instead of at its own block, and the flags after the call are
// the same.
template <typename V, int32_t K, typename T, typename Formula, typename Flags, typename Callout>
inline void one_mask_stepped_grouped_lanewise_kernel(int32_t n, const T* a, T* r, Formula&& formula, Flags&& flags,
                                                     Callout callout, const char* name, T pad) {
  constexpr int32_t L = kLanes<V>;
  kernel_call<Settings::kMode>(n, [&](const FpFrame& frame) {
    const auto policy = reporting_policy(callout, a, r, name, frame);
    loops::walk<loops::Blocks<4 * L, K>, loops::Blocks<L>, loops::Rest<L>>(n, [&](auto unit) {
      if constexpr (requires { decltype(unit)::units; }) {
        using Group = loops::Lanes<V, decltype(unit)::max, T>;
        constexpr int32_t G = Group::vectors;
        V x[K * G], y[K * G];
#pragma GCC unroll 16
        for (int32_t k = 0; k < K; ++k) {
          const Group g = Group::load(unit.unit(k), a, loops::Fill::kPad, pad);
#pragma GCC unroll 16
          for (int32_t v = 0; v < G; ++v) x[k * G + v] = g.v[v];
        }
        formula(x, y);
#pragma GCC unroll 16
        for (int32_t k = 0; k < K; ++k) {
          Group gx, gy;
#pragma GCC unroll 16
          for (int32_t v = 0; v < G; ++v) {
            gx.v[v] = x[k * G + v];
            gy.v[v] = y[k * G + v];
          }
          auto any = flags(gx.v[0]);
#pragma GCC unroll 16
          for (int32_t v = 1; v < G; ++v) any = any | flags(gx.v[v]);
          if (__builtin_expect(loops::mask_of(any) == 0, 1)) {
            gy.store(unit.unit(k), r);
          } else {
            loops::detail::settle_flagged_and_store(unit.unit(k), gx, gy, gx.mask(unit.unit(k), flags), r, policy);
          }
        }
      } else {
        using Group = loops::Lanes<V, decltype(unit)::max, T>;
        const Group x = Group::load(unit, a, loops::Fill::kPad, pad);
        Group y;
        formula(x.v, y.v);
        loops::detail::settle_flagged_and_store(unit, x, y, x.mask(unit, flags), r, policy);
      }
    });
  });
}

}  // namespace qor_vm::exp_walks
