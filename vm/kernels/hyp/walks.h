// The two loop shapes several hyperbolic kernels share, written once here.
#pragma once

#include <cstdint>
#include <type_traits>

#include "vm/core/lanes/helpers.h"
#include "vm/core/lanes/register.h"
#include "vm/core/loops/body.h"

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

// MXCSR, read and written in place (volatile, with a memory clobber: no
// load, store or other volatile statement moves across them).
inline uint32_t read_csr_flags() {
  uint32_t csr;
  __asm__ __volatile__("stmxcsr %0" : "=m"(csr) : : "memory");
  return csr;
}
inline void write_csr_flags(uint32_t csr) { __asm__ __volatile__("ldmxcsr %0" : : "m"(csr) : "memory"); }

// Whether a lane of the unit's vectors holds a signalling NaN (Infinity
// false) or an infinity (Infinity true).
template <bool Infinity, typename L>
inline bool holds(const L& x) {
  using T = std::remove_cvref_t<decltype(x.at(0))>;
  loops::Scratch<T, L::capacity, 16> s;
  x.spill(s.value);
  bool found = false;
  for (int32_t e = 0; e < L::capacity; ++e) {
    if constexpr (sizeof(T) == 8) {
      const uint64_t w = lanes::bits(s.value[e]) & ~lanes::kSignBit64;
      found |= Infinity ? w == 0x7FF0000000000000ull : w > 0x7FF0000000000000ull && w < 0x7FF8000000000000ull;
    } else {
      const uint32_t w = lanes::bits(s.value[e]) & ~lanes::kSignBit32;
      found |= Infinity ? w == 0x7F800000u : w > 0x7F800000u && w < 0x7FC00000u;
    }
  }
  return found;
}

// x.map(formula) for a unit that holds arguments beyond the formula's range,
// whose results are replaced afterwards: the invalid, divide-by-zero and
// overflow flags the formula raises on such an argument (an infinity, a
// magnitude whose exponential overflows) belong to no result, and are
// cleared again unless they were already raised before. Invalid stays when
// a lane holds a signalling NaN (the formula raises it for that lane's own
// argument). The lanes below the range raise none of the three, and every
// other flag (inexact, underflow, denormal) stays as the formula raised it.
// The settled points keep the formula's operations between the two reads.
// With keep_invalid, invalid stays whatever the lanes hold (a unit with a
// domain error, whose invalid is its own); with KeepOverflowOnInfinity,
// overflow stays in a unit that holds an infinity (whose infinite result
// cannot be told from an overflowed one by the flags).
template <bool KeepOverflowOnInfinity = false, typename L, typename Formula>
inline L map_without_range_flags(const L& x, Formula& formula, bool keep_invalid = false) {
  constexpr uint32_t kDropped = 0x01u | 0x04u | 0x08u;  // invalid, divide-by-zero, overflow
  const uint32_t before = read_csr_flags();
  L in = x;
  for (int32_t k = 0; k < L::vectors; ++k) kernels::settled(in.v[k]);
  L y = in.map(formula);
  for (int32_t k = 0; k < L::vectors; ++k) kernels::settled(y.v[k]);
  const uint32_t after = read_csr_flags();
  uint32_t drop = after & ~before & kDropped;
  if (drop & 0x01u) {
    if (keep_invalid || holds<false>(x)) drop &= ~0x01u;
  }
  if constexpr (KeepOverflowOnInfinity) {
    if ((drop & 0x08u) && holds<true>(x)) drop &= ~0x08u;
  }
  if (__builtin_expect(drop != 0, 1)) write_csr_flags(after & ~drop);
  return y;
}

// The flagged unit of lanewise_in_range, out of the line of the unit body
// and given everything by value (its arguments loaded again: nothing of the
// unit is stored yet), so that the body keeps its own values in registers.
template <typename V, bool KeepOverflowOnInfinity, int32_t Max, typename T, typename Formula, typename Flags,
          typename Policy>
QOR_ALWAYS_INLINE void settle_beyond_inline(loops::Unit<Max> unit, const T* a, T* r, Formula formula, Flags flags,
                                            const Policy policy, loops::Fill fill, T pad) {
  using L = loops::Lanes<V, Max, T>;
  const L x = L::load(unit, a, fill, pad);
  loops::detail::settle_flagged_and_store(unit, x, map_without_range_flags<KeepOverflowOnInfinity>(x, formula),
                                          x.mask(unit, flags), r, policy);
}
template <typename V, bool KeepOverflowOnInfinity, int32_t Max, typename T, typename Formula, typename Flags,
          typename Policy>
[[gnu::noinline, gnu::cold]] void settle_beyond(loops::Unit<Max> unit, const T* a, T* r, Formula formula,
                                                Flags flags, const Policy policy, loops::Fill fill, T pad) {
  settle_beyond_inline<V, KeepOverflowOnInfinity>(unit, a, r, formula, flags, policy, fill, pad);
}

// loops::lanewise on one unit, the flagged lanes tested first: a unit with
// flagged lanes takes the formula through map_without_range_flags, their
// results then given by the policy from the arguments themselves.
// OutOfLine: the flagged unit through settle_beyond, else in the body.
template <typename V, bool OutOfLine, int32_t Max, typename T, typename Formula, typename Flags, typename Policy>
QOR_ALWAYS_INLINE void lanewise_in_range(loops::Unit<Max> unit, const T* a, T* r, Formula&& formula, Flags&& flags,
                                         const Policy& policy, loops::Fill fill, T pad) {
  using L = loops::Lanes<V, Max, T>;
  const L x = L::load(unit, a, fill, pad);
  const uint32_t flagged = x.mask(unit, flags);
  if (__builtin_expect(flagged == 0, 1)) {
    x.map(formula).store(unit, r);
    return;
  }
  if constexpr (OutOfLine) {
    settle_beyond<V, false>(unit, a, r, formula, flags, policy, fill, pad);
  } else {
    settle_beyond_inline<V, false>(unit, a, r, formula, flags, policy, fill, pad);
  }
}

// The same where the formula's range ends below the flagged lanes: a unit
// with a lane that beyond(vector) marks (every flagged lane among them)
// takes the formula through map_without_range_flags, and its flagged lanes
// go to the policy; any other unit is computed and stored.
template <typename V, bool KeepOverflowOnInfinity, int32_t Max, typename T, typename Formula, typename Beyond,
          typename Flags, typename Policy>
QOR_ALWAYS_INLINE void lanewise_in_range(loops::Unit<Max> unit, const T* a, T* r, Formula&& formula, Beyond&& beyond,
                                         Flags&& flags, const Policy& policy, loops::Fill fill, T pad) {
  using L = loops::Lanes<V, Max, T>;
  const L x = L::load(unit, a, fill, pad);
  if (__builtin_expect(x.mask(unit, beyond) == 0, 1)) {
    x.map(formula).store(unit, r);
    return;
  }
  settle_beyond<V, KeepOverflowOnInfinity>(unit, a, r, formula, flags, policy, fill, pad);
}

// The walk of the kernels whose flagged lanes go to a scalar routine through
// the reporter: a head to the 16-byte boundary of a, double steps where they
// fit (one unit: a report from the second half sees the first half
// unstored), then one step, vectors, and the last vector padded with 0.75.
// InRange: plain loops::lanewise, the formula's flags on the flagged lanes
// kept as they are; otherwise lanewise_in_range.
template <typename V, int32_t Step, bool InRange = false, typename T, typename Formula, typename Flags,
          typename Callout>
QOR_ALWAYS_INLINE void reported_walk(int32_t n, const T* a, T* r, Formula formula, Flags flags, Callout callout,
                                     const char* name) {
  constexpr int32_t kLanes = 16 / sizeof(T);
  loops::walk<loops::HeadToBoundary<kLanes>, loops::Blocks<2 * Step>, loops::Blocks<Step>, loops::Blocks<kLanes>,
              loops::Rest<kLanes>>(n, a, [&](auto unit) {
    if constexpr (InRange) {
      loops::lanewise<V>(unit, a, r, formula, flags, settle::through_reporter(callout, a, r, name),
                         loops::Fill::kPad, static_cast<T>(0.75));
    } else {
      lanewise_in_range<V, (sizeof(T) == 8)>(unit, a, r, formula, flags,
                                             settle::through_reporter(callout, a, r, name), loops::Fill::kPad,
                                             static_cast<T>(0.75));
    }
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
