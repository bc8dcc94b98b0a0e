// What the hyperbolic tangent kernels share: the special-value select and
// the loop (groups of four, then single elements, the select applied to a
// group only when it holds an infinity or a NaN, always to a single element).
#pragma once

#include <cstdint>

#include "vm/core/frame.h"
#include "vm/kernels/invtrig/lane_loops.h"

namespace qor_vm::tanh_common {

using namespace qor_vm::lanes;

// (computed & m1) | (1.0 & m2) | (x & m3) with the masks of x's class:
// finite (all, 0, 0), infinite (0, all, sign bit), NaN (0, 0, all).
inline D2 special_select(D2 computed, D2 x) {
  const U2 ax = bits(x) & ~kSignBit64;
  const U2 finite = as_unsigned(as_signed(ax) < 0x7FF0000000000000);
  const U2 infinite = as_unsigned(ax == 0x7FF0000000000000ull);
  const U2 nan = ~(finite | infinite);
  const U2 on_x = nan | (infinite & kSignBit64);
  return from_bits((bits(computed) & finite) | (bits(1.0) & infinite) | (bits(x) & on_x));
}

// Whether a vector holds an infinity or a NaN (exponent field all ones).
inline bool any_special(D2 x) {
  return lane_mask(as_signed(bits(x) & ~kSignBit64) >= 0x7FF0000000000000) != 0;
}
inline bool any_special(F4 x) { return lane_mask(as_signed(bits(x) & ~kSignBit32) >= 0x7F800000) != 0; }

// Groups of four, then single elements. formula(V) gives the results of a
// vector of arguments before the select; select(results, arguments) applies
// it.
template <typename V, typename T, typename Formula, typename Select>
inline void run(int32_t n, const T* a, T* r, Formula formula, Select select) {
  ScopedFrame frame(enter_mode());
  using G4 = loops::Group<V, 4, T>;
  using G1 = loops::Group<V, 1, T>;
  run_blocks<4>(
      n,
      [&](int32_t i) {
        const G4 x = G4::load(a + i);
        G4 y = x.map(formula);
        bool special = false;
        for (int32_t k = 0; k < G4::vectors; ++k) special |= any_special(x.v[k]);
        if (__builtin_expect(special, 0))
          for (int32_t k = 0; k < G4::vectors; ++k) y.v[k] = select(y.v[k], x.v[k]);
        y.store(r + i);
      },
      [&](int32_t i) {
        const G1 x = G1::load(a + i);
        G1 y = x.map(formula);
        y.v[0] = select(y.v[0], x.v[0]);
        y.store(r + i);
      });
}

}  // namespace qor_vm::tanh_common
