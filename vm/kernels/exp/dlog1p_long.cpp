// Double log(1 + x), low accuracy and enhanced performance, calls of eight
// and more elements: the walk of the shorter calls (dlog1p.cpp) with each
// block of eight tested once on the high words of its arguments before the
// formula. A clean block runs the formula with no lane mask formed; any
// other block, the single vectors and the last partial vector are taken as
// in the shorter calls' walk, the lane mask read vector by vector before the
// formula. The same results, flags and reports.
// The vectors of a block are independent and their dependency chains long:
// scheduling before register allocation interleaves them.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include <cstdint>

#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/core/lanes/lanes.h"
#include "vm/kernels/exp/block_tested_walks.h"
#include "vm/kernels/exp/dlog1p_formula.h"
#include "vm/kernels/exp/exp_walks.h"
#include "vm/kernels/exp/log1p_block_test.h"

namespace {

template <Accuracy A>
void long_kernel(int32_t n, const double* a, double* r) {
  qor_vm::exp_walks::block_tested_lanewise_kernel<D2, qor_vm::exp_walks::AllFlagged::kFormula>(
      n, a, r, [](D2 x) { return formula<A>(x); }, [](D2 x) { return special(x); },
      [](const D2 (&v)[4]) { return qor_vm::log1p_block::ordinary_block(v); },
      [](D2 x) { return formula<A, D2, Known::kCovered>(x); },
      qor_zam_kernel_dLog1p_callout, qor_vm::names::dLog1p, 0.0);
}

// Low accuracy: block_tested_lanewise_kernel's walk, a covered block's
// formula without the per-lane choice of y' when every |x| of the block is
// at least the cut.
void low_kernel(int32_t n, const double* a, double* r) {
  using namespace qor_vm;
  using namespace qor_vm::exp_walks;
  kernel_call<Settings::kMode>(n, [&](const FpFrame& frame) {
    const auto policy = reporting_policy(qor_zam_kernel_dLog1p_callout, a, r, names::dLog1p, frame);
    const auto flags = [](D2 x) { return special(x); };
    const auto any = [](D2 x) { return formula<Accuracy::Low>(x); };
    loops::walk<loops::Blocks<8>, loops::Blocks<2>, loops::Rest<2>>(n, [&](auto unit) {
      using Unit = loops::Lanes<D2, decltype(unit)::max, double>;
      const Unit x = Unit::load(unit, a, loops::Fill::kPad, 0.0);
      if constexpr (Unit::vectors == 4) {
        // Units of the block stage are always whole: every lane is live.
        const log1p_block::Block b = log1p_block::classified_block(x.v);
        if (__builtin_expect(b == log1p_block::Block::kCoveredCut, 1)) {
          x.map([](D2 v) { return formula<Accuracy::Low, D2, Known::kCoveredCut>(v); }).store(unit, r);
          return;
        }
        if (b == log1p_block::Block::kCovered) {
          x.map([](D2 v) { return formula<Accuracy::Low, D2, Known::kCovered>(v); }).store(unit, r);
          return;
        }
      }
      const uint32_t flagged = x.mask(unit, flags);
      if (__builtin_expect(flagged == 0, 1)) {
        x.map(any).store(unit, r);
      } else {
        loops::detail::settle_flagged_and_store(unit, x, x.map(any), flagged, r, policy);
      }
    });
  });
}

}  // namespace

namespace qor_vm::dlog1p_long {
void low(int32_t n, const double* a, double* r) { low_kernel(n, a, r); }
void enhanced(int32_t n, const double* a, double* r) { long_kernel<Accuracy::Enhanced>(n, a, r); }
}  // namespace qor_vm::dlog1p_long
