// Double log(1 + x), high accuracy, calls of eight and more elements: the
// walk of the shorter calls (dlog1p.cpp) with each block of eight tested
// once on the high words of its arguments before the formula. A covered
// block runs the formula with no lane mask formed, 1 and x sorted by the
// SSE maximum and minimum, and, when every |x| of the block is at least the
// cut, y' cut without a per-lane choice; any other block, the single
// vectors and the last partial vector are taken as in the shorter calls'
// walk, the lane mask read vector by vector after the formula. The same
// results, flags and reports.
// In a file of its own so that the shorter calls' code is left as it is.
// The vectors of a block are independent and their dependency chains long:
// scheduling before register allocation interleaves them.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include <cstdint>

#include "vm/core/family.h"
#include "vm/core/lanes/lanes.h"
#include "vm/kernels/exp/dlog1p_classified_walk.h"
#include "vm/kernels/exp/dlog1p_formula.h"

namespace qor_vm::dlog1p_ha_long {
void high(int32_t n, const double* a, double* r);
}  // namespace qor_vm::dlog1p_ha_long

namespace {

// The high-accuracy formula (formula<Accuracy::High>) on a vector whose
// lanes are all covered: the same operations on each lane, with 1 and x
// sorted by maxpd and minpd and, for kCoveredCut, y' cut on every lane.
// y' is positive and finite, so its biased exponent is yb >> 52 as it
// stands.
template <Known K>
inline D2 covered_high(D2 x) {
  const Front<D2> f = reduce_front<true, D2, K>(x);
  const D2 c = f.c;
  const U2 yb = f.yb;
  const D2 mp = f.mp;
  const D2 shifted = reciprocal_estimate_via_float(mp) + k.integer_shifter;
  const D2 big_r = shifted - k.integer_shifter;
  const D2 scale = as_value<D2>(0x7F40000000000000ull - (yb & kExponentMask));
  const D2 w = scale * big_r;
  const D2 u = mp * big_r - 1.0;
  const D2 v = c * w;
  const D2 biased = as_value<D2>((yb >> 52) | 0x4330000000000000ull) - k.two_52;
  const qor_vm::lanes::LaneOffsets offset =
      qor_vm::lanes::lane_offsets(bits(shifted), [](uint64_t w) { return ((w & 0x7FF) - 512) * 8; });
  D2 thi, tlo;
  qor_vm::lanes::row_pair(tables::dlog1p_ha_pairs, qor_vm::lanes::LaneOffsets{{2 * offset[0], 2 * offset[1]}}, 0,
                          thi, tlo);
  const D2 r = u + v;
  const D2 err = v - (r - u);
  const D2 hi = biased * k.ln2_hi + thi;
  const D2 lo = biased * k.ln2_lo + tlo;
  const D2 r2 = r * r;
  const D2 p = ((k.c5 * r + k.c4) * r2 + (k.c3 * r + k.c2)) * r2;
  const D2 s = hi + r;
  return with_sign_of(((r - (s - hi)) + (p + (lo + err))) + s, x);
}

void high_kernel(int32_t n, const double* a, double* r) {
  const auto covered = [](auto known, D2 v) { return covered_high<decltype(known)::value>(v); };
  classified_walk<Accuracy::High, LaneTest::kAfterFormula, decltype(covered)>(n, a, r);
}

}  // namespace

namespace qor_vm::dlog1p_ha_long {
void high(int32_t n, const double* a, double* r) { high_kernel(n, a, r); }
}  // namespace qor_vm::dlog1p_ha_long
