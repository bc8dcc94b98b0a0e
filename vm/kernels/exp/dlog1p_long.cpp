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
#include "vm/kernels/exp/dlog1p_classified_walk.h"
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
  const auto covered = [](auto known, D2 v) { return formula<Accuracy::Low, D2, decltype(known)::value>(v); };
  classified_walk<Accuracy::Low, LaneTest::kBeforeFormula, decltype(covered)>(n, a, r);
}

}  // namespace

namespace qor_vm::dlog1p_long {
void low(int32_t n, const double* a, double* r) { low_kernel(n, a, r); }
void enhanced(int32_t n, const double* a, double* r) { long_kernel<Accuracy::Enhanced>(n, a, r); }
}  // namespace qor_vm::dlog1p_long
