// What the hyperbolic tangent kernels share: the special-value select and
// the loop (groups of four, then single elements, the select applied to a
// group only when it holds an infinity, a NaN or a magnitude whose result
// saturates at +-1, always to a single element).
#pragma once

#include <bit>
#include <cstdint>
#include <type_traits>

#include "vm/core/lanes/helpers.h"
#include "vm/core/lanes/raise.h"
#include "vm/core/loops/body.h"
#include "vm/kernels/hyp/walks.h"

namespace qor_vm::tanh_common {

using namespace qor_vm::lanes;

// (computed & m1) | (1.0 & m2) | (x & m3) with the masks of x's class:
// finite (all, 0, 0), infinite (0, all, sign bit), NaN (0, 0, all).
QOR_ALWAYS_INLINE D2 special_select(D2 computed, D2 x) {
  const U2 ax = bits(x) & ~kSignBit64;
  const U2 finite = as_unsigned(as_signed(ax) < 0x7FF0000000000000);
  const U2 infinite = as_unsigned(ax == 0x7FF0000000000000ull);
  const U2 nan = ~(finite | infinite);
  const U2 on_x = nan | (infinite & kSignBit64);
  return from_bits((bits(computed) & finite) | (bits(1.0) & infinite) | (bits(x) & on_x));
}

// The same for floats: +-1 for an infinity, and a NaN quiet, as the widening
// and narrowing conversions of the float kernels leave it.
QOR_ALWAYS_INLINE F4 special_select(F4 computed, F4 x) {
  const I4 ax = as_signed(bits(x) & ~kSignBit32);
  const I4 infinite = ax == 0x7F800000;
  const I4 nan = ax > 0x7F800000;
  const F4 one = from_bits(bits(1.0f) | sign_of(x));
  return pick(nan, from_bits(bits(x) | 0x00400000u), pick(infinite, one, computed));
}

// Whether a vector holds a magnitude of at least the one of encoding
// `from` (infinities and NaNs included).
inline bool any_from(D2 x, uint64_t from) { return lane_mask(as_signed(bits(x) & ~kSignBit64) >= as_signed(from)) != 0; }
inline bool any_from(F4 x, uint32_t from) { return lane_mask(as_signed(bits(x) & ~kSignBit32) >= as_signed(from)) != 0; }

// Whether a vector holds a finite magnitude of at least the one of encoding
// `from`: a lane whose formula gives +-1 by exact steps (a last interval
// with a constant 1), where tanh itself is not +-1, so that the rounded
// result is inexact.
inline bool any_saturated(D2 x, uint64_t from) {
  const I2 ax = as_signed(bits(x) & ~kSignBit64);
  return lane_mask((ax >= as_signed(from)) & (ax < 0x7FF0000000000000)) != 0;
}
inline bool any_saturated(F4 x, uint32_t from) {
  const I4 ax = as_signed(bits(x) & ~kSignBit32);
  return lane_mask((ax >= as_signed(from)) & (ax < 0x7F800000)) != 0;
}

// Groups of four (Block at a time where they fit), then single elements,
// each in every lane of a vector. formula(V) gives the results of a vector of
// arguments before the select, which a group takes only when it holds an
// infinity, a NaN or a magnitude of at least the one encoded by Saturated
// (from where the formula gives +-1 by exact steps), and a single element
// always; such a finite magnitude then raises inexact, which those exact
// steps leave unraised. Every lane gets the formula once and the select only changes
// infinities and NaNs, so a result never depends on the grouping: Block
// only sets how many vectors are computed side by side (Middle, when given,
// the size of the blocks taken after those of Block). With two formulas, a
// group without such a lane takes finite(V), which must give what
// formula(V) gives on finite arguments.
template <typename V, uint64_t Saturated, int32_t Block = 16, int32_t Middle = 0, typename T, typename Finite,
          typename Formula>
inline void run(int32_t n, const T* a, T* r, Finite finite, Formula formula) {
  using Bits = std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>;
  constexpr Bits from = static_cast<Bits>(Saturated);
  // On an infinity the double formulas raise invalid for a lane the select
  // gives +-1: a vector holding one has that flag cleared again (kept for a
  // signalling NaN, where it is the argument's own). The double kernels test
  // each vector for a magnitude from Saturated on (infinities and NaNs
  // included) and raise inexact there for a finite one; the float kernels
  // test a unit's vectors after the select, and an element on its encoding.
  // The flag is raised once after the walk (the kernels report nothing, so
  // nothing sees the flags before the call returns), which keeps calls out
  // of the loop.
  bool saturated = false;
  const auto selected = [&](V x) {
    if constexpr (sizeof(T) == 4) {
      return special_select(formula(x), x);
    } else {
      if (__builtin_expect(!any_from(x, from), 1)) return special_select(formula(x), x);
      loops::Lanes<V, 16 / sizeof(T), T> g;
      g.v[0] = x;
      const V y = special_select(loops::discarding(g, formula).v[0], x);
      saturated |= any_saturated(x, from);
      return y;
    }
  };
  const auto raising = [&](V x) {
    const V y = selected(x);
    if constexpr (sizeof(T) == 4) saturated |= any_saturated(x, from);
    return y;
  };
  const auto none = [](V) { return 0u; };
  const auto keep = settle::silent([](T, T&) {});
  const auto body = [&](auto unit) {
    if constexpr (decltype(unit)::max == 1) {
      loops::pure<V>(unit, a, r, selected, loops::Fill::kBroadcast, T{});
      if constexpr (sizeof(T) == 4) {
        // A finite magnitude from Saturated on: unsigned, below the
        // infinity's encoding.
        saturated |= (std::bit_cast<Bits>(a[unit.begin]) & ~0x80000000u) - from < 0x7F800000u - from;
      }
    } else {
      loops::routed<V>(
          unit, a, r, [](V x) { return any_from(x, static_cast<Bits>(Saturated)); }, finite,
          loops::route::formula(raising, none, keep, r), loops::Fill::kPad, T{});
    }
  };
  if constexpr (Middle > 0) {
    loops::walk<loops::Blocks<Block>, loops::Blocks<Middle>, loops::Blocks<4>, loops::Elements>(n, body);
  } else {
    loops::walk<loops::Blocks<Block>, loops::Blocks<4>, loops::Elements>(n, body);
  }
  if (__builtin_expect(saturated, 0)) kernels::raise_inexact();
}

template <typename V, uint64_t Saturated, int32_t Block = 16, typename T, typename Formula>
inline void run(int32_t n, const T* a, T* r, Formula formula) {
  run<V, Saturated, Block>(n, a, r, formula, formula);
}

}  // namespace qor_vm::tanh_common
