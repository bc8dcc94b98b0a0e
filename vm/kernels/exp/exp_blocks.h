// The lanewise exponential kernels with a cheaper test of whole blocks.
//
// lanewise_kernel_mask_first (exp_walks.h) reads the lane mask of every
// unit before its formula: one comparison and one mask read per vector,
// the masks then shifted and ORed in the general registers. Where the
// flagged lanes are those whose magnitude encoding exceeds a bound, a whole
// block can instead be tested at once: the largest magnitude encoding of
// its vectors (lane by lane, pmaxsd), one comparison and one mask read.
// Some lane of the block exceeds the bound exactly when that largest one
// does, so the same blocks go the fast way; a block with a flagged lane
// then reads its lane mask as before. Every other unit, the results, the
// flags and the reports are lanewise_kernel_mask_first's: only integer
// operations change, and they raise no flag.
#pragma once

#include <smmintrin.h>

#include <cstdint>

#include "vm/core/lanes/lanes.h"
#include "vm/kernels/exp/exp_walks.h"

namespace qor_vm::exp_blocks {

// The magnitude encodings of a vector of floats or doubles (sign cleared),
// as 32-bit words.
inline __m128i magnitudes(lanes::F4 x) {
  return _mm_and_si128(reinterpret_cast<__m128i>(x), _mm_set1_epi32(0x7FFFFFFF));
}
inline __m128i magnitudes(lanes::D2 x) {
  return _mm_and_si128(reinterpret_cast<__m128i>(x), _mm_set1_epi64x(0x7FFFFFFFFFFFFFFFll));
}

// Whether some lane of the vectors has a magnitude encoding above `above`,
// given as 32-bit words: for floats the bound's encoding in every word;
// for doubles a bound whose low 32 encoding bits are zero, tested on the
// high words (with the bound's high word less one there, since the double
// test is "at or above"), and 0x7FFFFFFF in the low words, which no signed
// word exceeds.
template <typename V, int N>
[[gnu::always_inline]] inline bool any_above(const V (&x)[N], __m128i above) {
  __m128i m = magnitudes(x[0]);
#pragma GCC unroll 8
  for (int k = 1; k < N; ++k) m = _mm_max_epi32(m, magnitudes(x[k]));
  return _mm_movemask_ps(reinterpret_cast<__m128>(_mm_cmpgt_epi32(m, above))) != 0;
}

// The walk of the kernels below, in their frame, with `form` on every unit.
// With K > 1, calls of K blocks and more go in steps of K blocks, tested
// together (all their vectors in one largest encoding): a clean step runs
// the formula on all its vectors and stores them; a step with a flagged
// lane takes its blocks one by one, in index order, as single blocks go.
// A clean block's results and flags do not depend on when its formula
// runs (its lanes raise none of the flags a flagged unit takes back).
template <typename V, int32_t K, exp_walks::AllFlagged WhenAllFlagged, typename T, typename Form, typename Flags,
          typename Policy>
[[gnu::always_inline]] inline void block_test_walk(int32_t n, const T* a, T* r, Form& form, Flags& flags,
                                                   __m128i above, const Policy& policy, T pad) {
  constexpr int32_t L = exp_walks::kLanes<V>;
  const auto one = [&](auto unit) {
    using Unit = loops::Lanes<V, decltype(unit)::max, T>;
    const Unit x = Unit::load(unit, a, loops::Fill::kPad, pad);
    uint32_t flagged;
    if constexpr (decltype(unit)::max == 4 * exp_walks::kLanes<V>) {
      // Units of the block stage are always whole.
      if (__builtin_expect(!any_above(x.v, above), 1)) {
        x.map(form).store(unit, r);
        return;
      }
      flagged = x.mask(unit, flags);
    } else {
      flagged = x.mask(unit, flags);
      if (__builtin_expect(flagged == 0, 1)) {
        x.map(form).store(unit, r);
        return;
      }
    }
    if (WhenAllFlagged == exp_walks::AllFlagged::kFormula || flagged != (1u << unit.count) - 1u) {
      loops::detail::settle_flagged_and_store(unit, x, x.map(form), flagged, r, policy);
    } else {
      loops::detail::settle_flagged_and_store(unit, x, x, flagged, r, policy);
    }
  };
  loops::walk<loops::Blocks<4 * L, K>, loops::Blocks<L>, loops::Rest<L>>(n, [&](auto unit) {
    if constexpr (requires { decltype(unit)::units; }) {
      using Block = loops::Lanes<V, 4 * exp_walks::kLanes<V>, T>;
      constexpr int32_t G = Block::vectors;
      V x[K * G];
#pragma GCC unroll 16
      for (int32_t k = 0; k < K; ++k) {
        const Block b = Block::load(unit.unit(k), a, loops::Fill::kPad, pad);
#pragma GCC unroll 16
        for (int32_t v = 0; v < G; ++v) x[k * G + v] = b.v[v];
      }
      if (__builtin_expect(!any_above(x, above), 1)) {
#pragma GCC unroll 16
        for (int32_t k = 0; k < K; ++k) {
          Block b;
#pragma GCC unroll 16
          for (int32_t v = 0; v < G; ++v) b.v[v] = x[k * G + v];
          b.map(form).store(unit.unit(k), r);
        }
      } else {
        for (int32_t k = 0; k < K; ++k) one(unit.unit(k));
      }
    } else {
      one(unit);
    }
  });
}

// The kernel: block_test_walk in the kernel's frame.
template <typename V, int32_t K = 1, exp_walks::AllFlagged WhenAllFlagged = exp_walks::AllFlagged::kFormula,
          typename T, typename Formula, typename Flags, typename Callout>
inline void lanewise_kernel_block_test(int32_t n, const T* a, T* r, Formula&& formula, Flags&& flags,
                                       __m128i above, Callout callout, const char* name, T pad) {
  kernel_call<Settings::kMode>(n, [&](const FpFrame& frame) {
    const auto policy = exp_walks::reporting_policy(callout, a, r, name, frame);
    block_test_walk<V, K, WhenAllFlagged>(n, a, r, formula, flags, above, policy, pad);
  });
}

// lanewise_kernel_block_test with two forms of the same formula (the same
// bits and flags): calls of long_from elements and more take long_formula
// for every unit, faster when many blocks are in flight; shorter calls take
// formula, whose results come sooner. Both walks are block_test_walk.
template <typename V, int32_t K = 1, exp_walks::AllFlagged WhenAllFlagged = exp_walks::AllFlagged::kFormula,
          typename T, typename Formula, typename Flags, typename Callout, typename LongFormula>
inline void lanewise_kernel_block_test_by_length(int32_t n, const T* a, T* r, Formula&& formula, Flags&& flags,
                                                 __m128i above, Callout callout, const char* name, T pad,
                                                 LongFormula&& long_formula, int32_t long_from) {
  kernel_call<Settings::kMode>(n, [&](const FpFrame& frame) {
    const auto policy = exp_walks::reporting_policy(callout, a, r, name, frame);
    if (n >= long_from) {
      block_test_walk<V, K, WhenAllFlagged>(n, a, r, long_formula, flags, above, policy, pad);
    } else {
      block_test_walk<V, K, WhenAllFlagged>(n, a, r, formula, flags, above, policy, pad);
    }
  });
}

}  // namespace qor_vm::exp_blocks
