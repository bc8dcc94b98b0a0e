// The loop shapes several hyperbolic kernels share, written once here.
#pragma once

#include <cstdint>
#include <type_traits>

#include "vm/core/lanes/helpers.h"
#include "vm/core/lanes/register.h"
#include "vm/core/loops/body.h"
#include "vm/core/loops/take_back.h"

namespace qor_vm::hyp {

// Blocks of Block elements, then single elements: block(unit) for each whole
// block, element(i) for each element left over.
template <int32_t Block, typename BlockFn, typename ElementFn>
QOR_ALWAYS_INLINE void blocks_then_elements(int32_t n, BlockFn&& block, ElementFn&& element) {
  loops::walk<loops::Blocks<Block>, loops::Elements>(n, [&](auto unit) {
    if constexpr (decltype(unit)::max == 1) {
      element(unit.begin);
    } else {
      block(unit);
    }
  });
}

// The walk of the kernels whose flagged lanes go to a scalar routine through
// the reporter: a head to the 16-byte boundary of a, double steps where they
// fit (one unit: a report from the second half sees the first half
// unstored), then one step, vectors, and the last vector padded with 0 (an
// argument the formulas take exactly and without a flag, so that absent
// lanes add none to the flags of exact results); a unit with flagged lanes takes the formula through
// loops::lanewise_discarding.
template <typename V, int32_t Step, typename T, typename Formula, typename Flags, typename Callout>
QOR_ALWAYS_INLINE void reported_walk(int32_t n, const T* a, T* r, Formula formula, Flags flags, Callout callout,
                                     const char* name) {
  constexpr int32_t kLanes = 16 / sizeof(T);
  loops::walk<loops::HeadToBoundary<kLanes>, loops::Blocks<2 * Step>, loops::Blocks<Step>, loops::Blocks<kLanes>,
              loops::Rest<kLanes>>(n, a, [&](auto unit) {
    loops::lanewise_discarding<V, (sizeof(T) == 8)>(unit, a, r, formula, flags,
                                                    settle::through_reporter(callout, a, r, name),
                                                    loops::Fill::kPad, T{});
  });
}

// The high-accuracy walk of the float inverse hyperbolic cosine and sine:
// blocks of eight whose arguments (their magnitudes, with OnMagnitude) all lie
// in [4, the largest float] take the vector formula; any other block goes
// element by element through the scalar routine callout(i, a, r), or to
// by_elements(begin, a, r), which gives the block the results and reports of
// those calls. Each element left over takes the formula, in every lane, when
// it lies in that range, and the routine otherwise.
template <bool OnMagnitude, typename Formula, typename Callout, typename ByElements>
QOR_ALWAYS_INLINE void float_ha_walk(int32_t n, const float* a, float* r, Formula formula, Callout callout,
                                     ByElements by_elements) {
  using namespace qor_vm::lanes;
  const auto in_range = [](F4 v) {
    const I4 w = as_signed(bits(OnMagnitude ? magnitude(v) : v));
    return (w >= 0x40800000) & (w < 0x7F800000);
  };
  const auto block = [&](loops::Unit<8> unit) {
    loops::routed<F4>(
        unit, a, r, [&](F4 v) { return loops::mask_of(in_range(v)) ^ 15u; }, formula,
        loops::route::indexed([&](int32_t begin, int32_t) { by_elements(begin, a, r); }), loops::Fill::kPad, 0.0f);
  };
  const auto element = [&](int32_t i) {
    const uint32_t w = OnMagnitude ? bits(a[i]) & ~kSignBit32 : bits(a[i]);
    if (w - 0x40800000u < 0x3F000000u) {
      r[i] = first_lane(formula(broadcast(a[i])));
    } else {
      callout(i, a, r);
    }
  };
  blocks_then_elements<8>(n, block, element);
}

// Every block not wholly in range through the routine, element by element.
template <bool OnMagnitude, typename Formula, typename Callout>
QOR_ALWAYS_INLINE void float_ha_walk(int32_t n, const float* a, float* r, Formula formula, Callout callout) {
  float_ha_walk<OnMagnitude>(n, a, r, formula, callout, [&](int32_t begin, const float* x, float* y) {
    for (int32_t e = 0; e < 8; ++e) callout(begin + e, x, y);
  });
}

}  // namespace qor_vm::hyp
