// The walk of the double log(1 + x) kernels of calls of eight and more
// elements: the walk of the shorter calls (dlog1p.cpp) with each block of
// eight classified once on the high words of its arguments before the
// formula (log1p_block_test.h). A covered block runs the caller's formula
// for covered lanes on each vector; any other block, the single vectors and
// the last partial vector are taken as in the shorter calls' walk, with the
// lane mask read vector by vector after or before the formula. Written once
// for the high-accuracy (dlog1p_ha_long.cpp) and the low-accuracy
// (dlog1p_long.cpp) kernels.
#pragma once

#include <cstdint>
#include <type_traits>

#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/core/lanes/lanes.h"
#include "vm/kernels/exp/dlog1p_formula.h"
#include "vm/kernels/exp/exp_walks.h"
#include "vm/kernels/exp/log1p_block_test.h"

namespace {

// The lane test of a unit not known covered, after the formula (as the
// shorter calls' high-accuracy walk) or before it (as their low-accuracy
// one).
enum class LaneTest { kAfterFormula, kBeforeFormula };

// A, the formula of the lanes not known covered; Covered{}(known, v), the
// formula on a vector v whose lanes are all covered, known a
// std::integral_constant of Known::kCoveredCut (every |x| of the block at
// least the cut) or Known::kCovered.
template <Accuracy A, LaneTest T, typename Covered>
inline void classified_walk(int32_t n, const double* a, double* r) {
  using namespace qor_vm;
  using namespace qor_vm::exp_walks;
  kernel_call<Settings::kMode>(n, [&](const FpFrame& frame) {
    const auto policy = reporting_policy(qor_zam_kernel_dLog1p_callout, a, r, names::dLog1p, frame);
    const auto flags = [](D2 x) { return special(x); };
    const auto any = [](D2 x) { return formula<A>(x); };
    loops::walk<loops::Blocks<8>, loops::Blocks<2>, loops::Rest<2>>(n, [&](auto unit) {
      using Unit = loops::Lanes<D2, decltype(unit)::max, double>;
      const Unit x = Unit::load(unit, a, loops::Fill::kPad, 0.0);
      if constexpr (Unit::vectors == 4) {
        // Units of the block stage are always whole: every lane is live.
        const log1p_block::Block b = log1p_block::classified_block(x.v);
        if (__builtin_expect(b == log1p_block::Block::kCoveredCut, 1)) {
          x.map([](D2 v) { return Covered{}(std::integral_constant<Known, Known::kCoveredCut>{}, v); }).store(unit, r);
          return;
        }
        if (b == log1p_block::Block::kCovered) {
          x.map([](D2 v) { return Covered{}(std::integral_constant<Known, Known::kCovered>{}, v); }).store(unit, r);
          return;
        }
      }
      if constexpr (T == LaneTest::kAfterFormula) {
        loops::lanewise<D2>(unit, a, r, any, flags, policy, loops::Fill::kPad, 0.0);
      } else {
        const uint32_t flagged = x.mask(unit, flags);
        if (__builtin_expect(flagged == 0, 1)) {
          x.map(any).store(unit, r);
        } else {
          loops::detail::settle_flagged_and_store(unit, x, x.map(any), flagged, r, policy);
        }
      }
    });
  });
}

}  // namespace
