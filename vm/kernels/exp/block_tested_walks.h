// The lanewise walk of the double logarithm kernels with each block of
// eight tested once before its formula. A block's four lane tests are
// combined (block_clean(v) on its four argument vectors, true when every
// lane is one the vector formula covers) and read as one mask; a clean
// block runs clean_formula, which gives the formula's values on such lanes,
// and stores, with no lane mask formed. Any other
// block, the single vectors and the padded last vector are taken exactly as
// exp_walks::lanewise_kernel_mask_first takes them: the lane mask read
// vector by vector before the formula, the flagged lanes to the accurate
// scalar routine through the reporter, after the invalid, divide-by-zero and
// overflow flags the unit's formula raised are taken back. Units, results,
// flags and reports are those of lanewise_kernel_mask_first with the same
// formula, test and WhenAllFlagged; only the clean block's test is cheaper.
#pragma once

#include <cstdint>

#include "vm/core/frame.h"
#include "vm/core/lanes/lanes.h"
#include "vm/core/loops/body.h"
#include "vm/kernels/exp/exp_walks.h"

namespace qor_vm::exp_walks {

template <typename V, AllFlagged WhenAllFlagged, typename T, typename Formula, typename Flags, typename BlockClean,
          typename CleanFormula, typename Callout>
inline void block_tested_lanewise_kernel(int32_t n, const T* a, T* r, Formula&& formula, Flags&& flags,
                                         BlockClean&& block_clean, CleanFormula&& clean_formula, Callout callout,
                                         const char* name, T pad) {
  constexpr int32_t L = kLanes<V>;
  kernel_call<Settings::kMode>(n, [&](const FpFrame& frame) {
    const auto policy = reporting_policy(callout, a, r, name, frame);
    loops::walk<loops::Blocks<4 * L>, loops::Blocks<L>, loops::Rest<L>>(n, [&](auto unit) {
      using Unit = loops::Lanes<V, decltype(unit)::max, T>;
      const Unit x = Unit::load(unit, a, loops::Fill::kPad, pad);
      if constexpr (Unit::vectors == 4) {
        // Units of the block stage are always whole: every lane is live.
        if (__builtin_expect(block_clean(x.v), 1)) {
          x.map(clean_formula).store(unit, r);
          return;
        }
      }
      const uint32_t flagged = x.mask(unit, flags);
      if (__builtin_expect(flagged == 0, 1)) {
        x.map(formula).store(unit, r);
      } else if (WhenAllFlagged == AllFlagged::kFormula || flagged != (1u << unit.count) - 1u) {
        loops::detail::settle_flagged_and_store(unit, x, x.map(formula), flagged, r, policy);
      } else {
        loops::detail::settle_flagged_and_store(unit, x, x, flagged, r, policy);
      }
    });
  });
}

// ---- Routed blocks tested by the block body ---------------------------------------------------
// The block stage of routed_walk (blocks of eight doubles) for a block body
// that tests the block itself before any floating-point operation:
// block(in, out) returns false, having computed and stored nothing, when
// some lane is not one the vector formula covers, and otherwise stores the
// formula's eight results. A block it refuses raises what a comparison of
// its arguments raises without signalling on quiet NaNs (the invalid flag
// for a signalling NaN, the denormal flag for a subnormal) and goes to
// piece(i) element by element, as in routed_walk. Returns the elements
// taken (a multiple of eight); the caller walks the rest.
template <typename Block, typename Piece>
inline int32_t routed_tested_blocks(int32_t n, const double* a, double* r, Block&& block, Piece&& piece) {
  int32_t i = 0;
  for (; n - i >= 8; i += 8) {
    if (__builtin_expect(block(a + i, r + i), 1)) continue;
#pragma GCC unroll 4
    for (int32_t k = 0; k < 4; ++k) {
      const lanes::D2 x = _mm_loadu_pd(a + i + 2 * k);
      auto same = x == x;
      settled(same);
    }
    for (int32_t k = 0; k < 8; ++k) piece(i + k);
  }
  return i;
}

}  // namespace qor_vm::exp_walks
