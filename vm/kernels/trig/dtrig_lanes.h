// Lane pieces the double sine, cosine, sine-cosine and tangent kernels share,
// each written once over its lane type (double or D2): the magnitude, the
// test for an all-ones exponent (infinities and NaNs) and the test against
// the bound of the pi/256 reduction; the two block shapes of the one-result
// sine and cosine kernels; and, for the accuracy declarations, the route
// text of the table method and the intervals the tests sweep.
#pragma once

#include <cfloat>
#include <cstdint>

#include "vm/core/accuracy.h"
#include "vm/core/lanes/lanes.h"
#include "vm/shared/sincos/trig_lanes.h"
#include "vm/shared/sincos/dtrig_constants.h"
#include "vm/kernels/trig/trig_blocks.h"

namespace qor_vm::dtrig {

template <typename V>
inline V magnitude(V x) {
  using namespace qor_vm::trig_lanes;
  return as_value<V>(bits(x) & kAbsMask);
}

// Lanes whose exponent is all ones: infinities and NaNs.
template <typename V>
inline auto all_ones_exponent(V x) {
  using namespace qor_vm::trig_lanes;
  return as_signed(bits(x) & kAbsMask) >= as_signed(uint64_t{0x7FF0000000000000ull});
}

// Lanes above the bound of the high-accuracy reduction by pi/256.
template <typename V>
inline auto above_pi256_bound(V x) {
  return trig_lanes::magnitude_above(x, kPi256.bound);
}

// The argument a flagged block's fast path is given: a finite lane that
// `test` flags becomes 0. The fast value of such a lane is discarded (the
// scalar routine gives its result), but on a huge argument the fast path's
// remainder is huge too and its square overflows: an overflow flag for a
// finite result. Infinities and NaNs keep their own arithmetic and flags.
// Of a vector test only the sign bits are read (magnitude_above sets no
// more than those).
inline bool flagged_lanes(bool m) { return m; }
inline lanes::I2 flagged_lanes(lanes::I2 m) { return m < 0; }
template <typename V, typename Test>
inline V finite_flagged_to_zero(V x, Test&& test) {
  return lanes::choose(flagged_lanes(test(x)), lanes::choose(all_ones_exponent(x), x, V{}), x);
}

// ---- Block shapes of the one-result kernels ------------------------------------------------
// Enhanced performance: blocks of 16; a flagged block keeps the fast-path
// values of its elements, and its flagged elements take the batch routine,
// which also reports.
template <typename Test, typename Fast, typename Batch>
[[gnu::always_inline]] inline void ep_blocks(int32_t n, const double* a, double* r, Test test,
                                             Fast fast, Batch batch, const char* name) {
  trig_blocks::routed_blocks<lanes::D2, 16>(
      n, a, r, test, fast, [&](auto x) { return fast(finite_flagged_to_zero(x, test)); }, test,
      batch, name);
}

// Lanes that are infinities.
template <typename V>
inline auto infinite(V x) {
  using namespace qor_vm::trig_lanes;
  return as_signed(bits(x) & kAbsMask) == as_signed(uint64_t{0x7FF0000000000000ull});
}

// Blocks of Block taken Unroll at a time; a flagged block is computed whole
// by the table method, and its infinities (and its NaNs, unless NaNsFast)
// take the special-value routine, which also reports. Where the fast path
// also takes NaNs (its test lets them through), NaNsFast gives a NaN of a
// flagged block what the fast path gives it, so that a NaN's result does not
// depend on its neighbours: the fast formula runs on the block's vectors
// with every other lane set to a quiet NaN (arithmetic on which raises no
// flag; a signalling NaN lane raises invalid, as the table method on it
// does).
template <int32_t Block, int32_t Unroll, bool NaNsFast = false, typename Test, typename Fast,
          typename Table>
[[gnu::always_inline]] inline void table_blocks(int32_t n, const double* a, double* r, Test test,
                                                Fast fast, Table table,
                                                int32_t (*special)(const double*, double*),
                                                const char* name) {
  if constexpr (NaNsFast) {
    trig_blocks::routed_blocks<lanes::D2, Block, Unroll>(
        n, a, r, test, fast,
        [&](auto x) {
          const auto nan = x != x;
          const auto quiet = decltype(x){} + __builtin_nan("");
          return lanes::choose(nan, fast(lanes::choose(nan, x, quiet)), table(x));
        },
        [](auto x) { return infinite(x); }, trig_blocks::each(special), name);
  } else {
    trig_blocks::routed_blocks<lanes::D2, Block, Unroll>(
        n, a, r, test, fast, table, [](auto x) { return all_ones_exponent(x); },
        trig_blocks::each(special), name);
  }
}

// The route of the kernels whose flagged blocks take the table method.
inline constexpr const char* kTableRoute = "a block with a large argument takes the table method as a whole";

// The double intervals of every slot's accuracy sweep: two linear ones
// through zero and the magnitudes up to the largest double, each sign
// logarithmically.
inline constexpr accuracy::Sweep kSweeps[] = {
    {accuracy::kAllSlots, {{-10.0, 10.0}, {}}, 6000, accuracy::Sweep::kLinear},
    {accuracy::kAllSlots, {{-1048576.0, 1048576.0}, {}}, 6000, accuracy::Sweep::kLinear},
    {accuracy::kAllSlots, {{1.0, DBL_MAX}, {}}, 1500, accuracy::Sweep::kLogarithmic},
    {accuracy::kAllSlots, {{-DBL_MAX, -1.0}, {}}, 1500, accuracy::Sweep::kLogarithmic},
};

}  // namespace qor_vm::dtrig
