// The two loop shapes of the exponential and logarithm kernels, on the core
// walks and bodies. A vector type V of L lanes walks blocks of 4L elements,
// then single vectors, then what is left:
//   lanewise_kernel: under the thread's mode, the formula on every lane; the
//     flagged lanes go to the accurate scalar routine through the reporter;
//     the last partial vector is padded with `pad`. A unit with a flagged
//     lane takes back the invalid, divide-by-zero and overflow flags its
//     formula raised before each lane's routine (settle::taking_back).
//   routed_walk: every lane of a block or vector is tested before anything
//     is computed, so that a unit that is not all ordinary raises no flag
//     from the vector formula and goes element by element to piece(i); the
//     last elements go to piece(i) directly. It runs inside the kernel's own
//     prologue, whose settings differ between kernels. A block that goes
//     element by element first compares each argument with itself (quiet
//     for quiet NaNs), so that it raises the flags of its arguments alone.
//     With Tail::kPadded the last two or more elements (fewer than a
//     vector) are one vector instead, its absent lanes zero: tested like a
//     vector, the formula when every live lane is ordinary (its live lanes
//     stored), otherwise piece(i) for each element as before. Only for a
//     formula that takes zero exactly, without a flag.
#pragma once

#include <cstdint>
#include <type_traits>

#include "vm/core/frame.h"
#include "vm/core/lanes/lanes.h"
#include "vm/core/lanes/operands.h"
#include "vm/core/lanes/register.h"
#include "vm/core/loops/body.h"
#include "vm/core/loops/take_back.h"

namespace qor_vm::exp_walks {

template <typename V>
inline constexpr int32_t kLanes = lanes::Memory<V>::lanes;

// Each step of a group's vectors held in place (the steps stay in the
// interleaved order they are written in).
using qor_vm::kernels::settled;

// The settle policy of the lanewise kernels below: a flagged lane goes to
// the accurate scalar routine through the reporter, after the invalid,
// divide-by-zero and overflow flags its unit's formula raised are taken back.
template <typename T, typename Callout>
inline auto reporting_policy(Callout callout, const T* a, T* r, const char* name, const FpFrame& frame) {
  return settle::taking_back(settle::through_reporter(callout, a, r, name), settle::FlagLedger<>(frame));
}

template <typename V, typename T, typename Formula, typename Flags, typename Callout>
inline void lanewise_kernel(int32_t n, const T* a, T* r, Formula&& formula, Flags&& flags, Callout callout,
                            const char* name, T pad) {
  constexpr int32_t L = kLanes<V>;
  kernel_call<Settings::kMode>(n, [&](const FpFrame& frame) {
    const auto policy = reporting_policy(callout, a, r, name, frame);
    loops::walk<loops::Blocks<4 * L>, loops::Blocks<L>, loops::Rest<L>>(n, [&](auto unit) {
      loops::lanewise<V>(unit, a, r, formula, flags, policy, loops::Fill::kPad, pad);
    });
  });
}

// value, unchanged, once `marked` has been computed: the operation that made
// `marked` runs (and raises its flags) because the value depends on it. The
// asm is not volatile, so the compiler schedules both freely.
template <typename V, typename M>
[[gnu::always_inline]] inline V after(V value, M marked) {
  __asm__("" : "+x"(value) : "x"(marked));
  return value;
}

// What a unit whose live lanes are all flagged does with the formula.
enum class AllFlagged {
  kFormula,      // runs it, like any unit with a flagged lane
  kSkipFormula,  // skips it: for families whose scalar routine gives exact
                 // special results (infinities, zeros, NaNs) without the
                 // inexact flag, every result there would be replaced and
                 // its arithmetic would raise inexact for nothing
};

// lanewise_kernel with the lane mask read before the formula, so that a
// clean unit's results go straight from the formula to the store (for
// some formulas the compiler then keeps the clean path free of the flagged
// path's copies). Units, results, flags and reports are lanewise_kernel's,
// but for the units WhenAllFlagged names.
template <typename V, AllFlagged WhenAllFlagged = AllFlagged::kFormula, typename T, typename Formula,
          typename Flags, typename Callout>
inline void lanewise_kernel_mask_first(int32_t n, const T* a, T* r, Formula&& formula, Flags&& flags,
                                       Callout callout, const char* name, T pad) {
  constexpr int32_t L = kLanes<V>;
  kernel_call<Settings::kMode>(n, [&](const FpFrame& frame) {
    const auto policy = reporting_policy(callout, a, r, name, frame);
    loops::walk<loops::Blocks<4 * L>, loops::Blocks<L>, loops::Rest<L>>(n, [&](auto unit) {
      using Unit = loops::Lanes<V, decltype(unit)::max, T>;
      const Unit x = Unit::load(unit, a, loops::Fill::kPad, pad);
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

// lanewise_kernel with the formula run on all vectors of a unit together:
// formula(x, y) takes the unit's argument vectors (an array) and writes
// their results, each step of the chain applied to every vector before the
// next, so that the independent chains overlap in the pipeline instead of
// waiting on one another. Each lane's arithmetic is that of the
// one-vector formula; the reports and stores are lanewise's, and a unit
// with a flagged lane drops the flags lanewise_kernel drops.
template <typename V, typename T, typename Formula, typename Flags, typename Callout>
inline void grouped_lanewise_kernel(int32_t n, const T* a, T* r, Formula&& formula, Flags&& flags, Callout callout,
                                    const char* name, T pad) {
  constexpr int32_t L = kLanes<V>;
  kernel_call<Settings::kMode>(n, [&](const FpFrame& frame) {
    const auto policy = reporting_policy(callout, a, r, name, frame);
    loops::walk<loops::Blocks<4 * L>, loops::Blocks<L>, loops::Rest<L>>(n, [&](auto unit) {
      using Group = loops::Lanes<V, decltype(unit)::max, T>;
      const Group x = Group::load(unit, a, loops::Fill::kPad, pad);
      Group y;
      formula(x.v, y.v);
      loops::detail::settle_flagged_and_store(unit, x, y, x.mask(unit, flags), r, policy);
    });
  });
}

// grouped_lanewise_kernel with K blocks of 4L elements loaded and computed
// together (the formula gets all their vectors in one array), so that more
// independent chains are in flight than one block holds; each block is then
// settled and stored on its own, in index order, so that the units, results
// and reports are those of grouped_lanewise_kernel.
template <typename V, int32_t K, typename T, typename Formula, typename Flags, typename Callout>
inline void stepped_grouped_lanewise_kernel(int32_t n, const T* a, T* r, Formula&& formula, Flags&& flags,
                                            Callout callout, const char* name, T pad) {
  constexpr int32_t L = kLanes<V>;
  kernel_call<Settings::kMode>(n, [&] {
    namespace loops = qor_vm::loops;
    const auto policy = settle::through_reporter(callout, a, r, name);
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
          loops::detail::settle_flagged_and_store(unit.unit(k), gx, gy, gx.mask(unit.unit(k), flags), r, policy);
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

// One step of a chain on the N vectors of a group: p[v] = step(v) for every
// vector, each settled, so that the next step starts only after this one
// and the N chains overlap.
template <int N, typename V, typename Step>
[[gnu::always_inline]] inline void grouped_step(V (&p)[N], Step&& step) {
#pragma GCC unroll 16
  for (int v = 0; v < N; ++v) {
    p[v] = step(v);
    settled(p[v]);
  }
}

// A coefficient as a formula uses it: a scalar as it is, a splat read as a
// memory operand (lanes/operands.h).
template <typename C>
[[gnu::always_inline]] inline auto coefficient(const C& c) {
  if constexpr (requires { lanes::operand(c); }) {
    return lanes::operand(c);
  } else {
    return c;
  }
}

// Horner steps on the N vectors of a group: p[v] = p[v] r[v] + c[i] for i
// from count - 2 down to 0 (p holding the top coefficient), each a grouped
// step; c holds scalars or splats.
template <int N, typename V, typename C>
[[gnu::always_inline]] inline void grouped_horner(V (&p)[N], const V (&r)[N], const C* c, int count) {
#pragma GCC unroll 16
  for (int i = count - 2; i >= 0; --i) {
    grouped_step(p, [&](int v) { return p[v] * r[v] + coefficient(c[i]); });
  }
}

// A lane test of routed_walk given the other way round: test(x) is a
// comparison result of the lanes the formula does not cover. The tests of a
// block's vectors are ORed, and the block is clean when no lane is set (an
// integer comparison then takes its argument as the destination and the
// bound from memory, with no copy of either).
template <typename F>
struct Outside {
  F test;
};
template <typename F>
inline Outside<F> outside_lanes(F test) {
  return {test};
}

// An Outside test with a test of a whole block of four vectors at once,
// block_outside(v) true when some lane of v[0..3] is outside (e.g. on the
// largest of the magnitudes' encodings, exp_blocks.h): routed_walk tests
// its four-vector blocks with it and the other units lane by lane.
template <typename F, typename B>
struct OutsideByBlocks {
  F test;
  B block_outside;
};
template <typename F, typename B>
inline OutsideByBlocks<F, B> outside_lanes_by_blocks(F test, B block_outside) {
  return {test, block_outside};
}
template <typename T>
inline constexpr bool kTestsWholeBlocks = false;
template <typename F, typename B>
inline constexpr bool kTestsWholeBlocks<OutsideByBlocks<F, B>> = true;
// Called with the block's vectors, so that the member is looked up only
// where a walk uses it.
template <typename O, typename V, int N>
inline bool whole_block_outside(const O& o, const V (&v)[N]) {
  return o.block_outside(v);
}

// How routed_walk takes the elements after its last whole vector.
enum class Tail {
  kElements,  // piece(i) for each
  kPadded,    // one padded vector (see above)
};

// The last 2 to L - 1 elements of routed_walk as one vector padded with
// zeros: the lanes tested first (integer tests raise no flag), then the
// formula on the whole vector when no live lane is outside, and its live
// lanes stored; otherwise each element goes to piece(i), as it does without
// the padding, and nothing else runs on them.
template <typename V, typename T, typename Ordinary, typename Formula, typename Piece>
inline void routed_padded_tail(loops::Unit<kLanes<V>> unit, const T* a, T* r, Ordinary& ordinary,
                               Formula& formula, Piece& piece) {
  // A single element goes to piece(i) directly: its scalar routine is
  // shorter than the vector's partial load, lanes and store.
  if (unit.count == 1) {
    piece(unit.begin);
    return;
  }
  using Vector = loops::Lanes<V, kLanes<V>, T>;
  const Vector x = Vector::load(unit, a, loops::Fill::kPad, T{});
  const uint32_t live = (1u << unit.count) - 1u;
  bool is_clean;
  if constexpr (requires { ordinary.test; }) {
    is_clean = (loops::mask_of(ordinary.test(x.v[0])) & live) == 0;
  } else {
    is_clean = (loops::mask_of(ordinary(x.v[0])) & live) == live;
  }
  if (__builtin_expect(is_clean, 1)) {
    x.map(formula).store(unit, r);
  } else {
    for (int32_t k = 0; k < unit.count; ++k) piece(unit.begin + k);
  }
}

// ordinary(x) is a comparison result of the lanes the formula covers, or an
// Outside test.
template <typename V, Tail Last = Tail::kElements, typename T, typename Ordinary, typename Formula,
          typename Piece>
inline void routed_walk(int32_t n, const T* a, T* r, Ordinary&& ordinary, Formula&& formula, Piece&& piece) {
  namespace loops = qor_vm::loops;
  constexpr int32_t L = kLanes<V>;
  constexpr uint32_t all = (1u << L) - 1u;
  using LastStage = std::conditional_t<Last == Tail::kPadded, loops::Rest<L - 1>, loops::Elements>;
  loops::walk<loops::Blocks<4 * L>, loops::Blocks<L>, LastStage>(n, [&](auto unit) {
    if constexpr (Last == Tail::kElements && decltype(unit)::max == 1) {
      piece(unit.begin);
    } else if constexpr (Last == Tail::kPadded && decltype(unit)::max == L - 1) {
      routed_padded_tail<V>(loops::Unit<L>{unit.begin, unit.count}, a, r, ordinary, formula, piece);
    } else {
      // Units of the two block stages are always whole: every lane is live,
      // and the lane tests of all vectors are combined before one mask read.
      using Block = loops::Lanes<V, decltype(unit)::max, T>;
      const Block x = Block::load(unit, a, loops::Fill::kPad, T{});
      bool is_clean;
      if constexpr (Block::vectors == 4 && kTestsWholeBlocks<std::remove_cvref_t<Ordinary>>) {
        is_clean = !whole_block_outside(ordinary, x.v);
      } else if constexpr (requires { ordinary.test; }) {
        auto outside = ordinary.test(x.v[0]);
#pragma GCC unroll 4
        for (int32_t k = 1; k < Block::vectors; ++k) outside = outside | ordinary.test(x.v[k]);
        is_clean = loops::mask_of(outside) == 0;
      } else {
        auto clean = ordinary(x.v[0]);
#pragma GCC unroll 4
        for (int32_t k = 1; k < Block::vectors; ++k) clean = clean & ordinary(x.v[k]);
        is_clean = loops::mask_of(clean) == all;
      }
      if (__builtin_expect(is_clean, 1)) {
        x.map(formula).store(unit, r);
      } else {
        // The lane tests may be integer ones, which raise no flag; a block
        // that is not all ordinary raises here what a comparison of its
        // arguments raises without signalling on quiet NaNs: the invalid
        // flag for a signalling NaN, the denormal flag for a subnormal.
#pragma GCC unroll 4
        for (int32_t k = 0; k < Block::vectors; ++k) {
          auto same = x.v[k] == x.v[k];
          settled(same);
        }
        for (int32_t k = 0; k < unit.count; ++k) piece(unit.begin + k);
      }
    }
  });
}

}  // namespace qor_vm::exp_walks
