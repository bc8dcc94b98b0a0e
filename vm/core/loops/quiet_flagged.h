// lanewise and lanewise2 (body.h) for formulas whose discarded arithmetic on
// a flagged lane raises invalid, overflow or divide-by-zero (a reciprocal
// square root of 0 met by 0, a ratio of huge or tiny magnitudes): those
// lanes' vector results are thrown away and the policy settles them from
// their arguments, so the flags of that arithmetic tell the caller of an
// operation that no result holds.
//
// The unit's lanes are tested first; a unit without flagged lanes is
// computed and stored as lanewise does it. In a unit with one, the formula
// runs on the arguments as before (results, and the inexact, underflow and
// denormal flags, are unchanged), then the invalid, overflow and
// divide-by-zero flags that this arithmetic raised and that were clear
// before it are cleared, and the formula runs once more on a copy whose
// flagged lanes hold the pad value, which raises again whatever the other
// lanes raise (the pad lanes raise none of the three). Then the policy
// settles the flagged lanes as lanewise does: its routines raise their own
// flags (a signalling NaN's invalid, a domain error's), and results, reports
// and their order are those of lanewise. The formula must work lane by lane.
#pragma once

#include <cstdint>

#include "vm/core/frame.h"
#include "vm/core/loops/body.h"

namespace qor_vm::loops {

namespace detail {
// MXCSR exception flags: invalid 0x01, divide-by-zero 0x04, overflow 0x08.
inline constexpr uint32_t kCsrFalseAlarmFlags = 0x0Du;

// v computed at this point of the program: neither moved across the
// register reads and writes around it nor left out.
template <typename L>
QOR_ALWAYS_INLINE void hold(L& x) {
  for (int32_t k = 0; k < L::vectors; ++k) __asm__ volatile("" : "+x"(x.v[k]) : : "memory");
}

// x with the lanes of `flagged` set to the pad value.
template <typename L, typename T>
inline L with_lanes_padded(const L& x, uint32_t flagged, T pad) {
  Scratch<T, L::capacity, 16> quiet;
  x.spill(quiet.value);
  for_each_lane(flagged, [&](int32_t lane) { quiet.value[lane] = pad; });
  return L::fill_from(quiet.value);
}

// compute() on the unit's arguments with the three flags it raises cleared
// again, then recompute() (the same formula on the padded copy) where any
// was; the results of compute().
template <typename L, typename Compute, typename Recompute>
inline L without_false_alarms(Compute&& compute, Recompute&& recompute) {
  const uint32_t before = read_csr();
  L z = compute();
  hold(z);
  const uint32_t after = read_csr();
  const uint32_t raised = after & ~before & kCsrFalseAlarmFlags;
  if (raised != 0) {
    write_csr(after & ~raised);
    L again = recompute();
    hold(again);
  }
  return z;
}
}  // namespace detail

template <typename V, int32_t Max, typename T, typename Formula, typename Flags, typename Policy>
inline void lanewise_quiet(Unit<Max> unit, const T* a, T* r, Formula&& formula, Flags&& flags, const Policy& policy,
                           Fill fill, T pad) {
  using L = Lanes<V, Max, T>;
  const L x = L::load(unit, a, fill, pad);
  const uint32_t flagged = x.mask(unit, flags);
  if (__builtin_expect(flagged == 0, 1)) {
    x.map(formula).store(unit, r);
    return;
  }
  const L z = detail::without_false_alarms<L>(
      [&] {
        L held = x;
        detail::hold(held);
        return held.map(formula);
      },
      [&] {
        L padded = detail::with_lanes_padded(x, flagged, pad);
        detail::hold(padded);
        return padded.map(formula);
      });
  detail::settle_flagged_and_store(unit, x, z, flagged, r, policy);
}

// Two arguments: a flagged lane gets the pad value in both. With a Group
// below Max, a clean whole unit runs the formula on Group elements at a
// time, each group stored before the next, as lanewise2_in_groups does.
template <typename V, int32_t Group, int32_t Max, typename T, typename Formula, typename Flags, typename Policy>
inline void lanewise2_quiet(Unit<Max> unit, const T* a, const T* b, T* r, Formula&& formula, Flags&& flags,
                            const Policy& policy, Fill fill, T pad) {
  using L = Lanes<V, Max, T>;
  static_assert(Max % Group == 0 && Group % L::lanes == 0);
  const L x = L::load(unit, a, fill, pad);
  const L y = L::load(unit, b, fill, pad);
  uint32_t flagged = 0;
  for (int32_t k = 0; k < L::vectors; ++k) flagged |= mask_of(flags(x.v[k], y.v[k])) << (k * L::lanes);
  if (unit.count < 32) flagged &= (1u << unit.count) - 1u;
  if (__builtin_expect(flagged == 0, 1)) {
    if constexpr (Group < Max) {
      if (unit.whole()) {
        constexpr int32_t kGroupVectors = Group / L::lanes;
#pragma GCC unroll 1
        for (int32_t g = 0; g < L::vectors; g += kGroupVectors) {
          V z[kGroupVectors];
          for (int32_t k = 0; k < kGroupVectors; ++k) z[k] = formula(x.v[g + k], y.v[g + k]);
          for (int32_t k = 0; k < kGroupVectors; ++k) L::Memory::store(r + unit.begin + (g + k) * L::lanes, z[k]);
        }
        return;
      }
    }
    detail::map2(x, y, formula).store(unit, r);
    return;
  }
  const L z = detail::without_false_alarms<L>(
      [&] {
        L hx = x, hy = y;
        detail::hold(hx);
        detail::hold(hy);
        return detail::map2(hx, hy, formula);
      },
      [&] {
        L qx = detail::with_lanes_padded(x, flagged, pad);
        L qy = detail::with_lanes_padded(y, flagged, pad);
        detail::hold(qx);
        detail::hold(qy);
        return detail::map2(qx, qy, formula);
      });
  detail::settle_and_store2(unit, x, y, z, r, flags, policy);
}

}  // namespace qor_vm::loops
