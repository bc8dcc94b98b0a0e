// routed_any: routed() (body.h) for bodies that only ask whether a unit has
// a flagged lane, not which. The lane tests of a whole unit's vectors are
// combined first and read as one lane mask (one mask read per unit instead of
// one per vector, and no shifts), and a clean whole unit stores each vector's
// fast result as soon as it is computed. A partial unit is tested and stored
// as routed() does it. Routes, results, flags and reports are routed()'s:
// every lane is tested before anything is computed, a clean unit gets `fast`,
// a flagged one goes whole to its route and `fast` never runs on it.
#pragma once

#include <cstdint>

#include "vm/core/loops/body.h"
#include "vm/core/loops/walk.h"

namespace qor_vm::loops {

namespace detail {
// Whether any live lane of the unit is flagged.
template <typename L, int32_t Max, typename Test>
inline bool any_flagged(Unit<Max> unit, const L& x, Test& test) {
  if (unit.count == L::capacity) {
    auto f = test(x.v[0]);
    for (int32_t k = 1; k < L::vectors; ++k) f |= test(x.v[k]);
    return mask_of(f) != 0;
  }
  return x.mask(unit, test) != 0;
}
// The fast results of a clean unit, stored.
template <typename L, int32_t Max, typename T, typename Fast>
inline void store_fast(Unit<Max> unit, const L& x, T* r, Fast& fast) {
  if (unit.count == L::capacity) {
#pragma GCC unroll 16
    for (int32_t k = 0; k < L::vectors; ++k) L::Memory::store(r + unit.begin + k * L::lanes, fast(x.v[k]));
    return;
  }
  x.map(fast).store(unit, r);
}
}  // namespace detail

template <typename V, int32_t Max, typename T, typename Test, typename Fast, typename Route>
inline void routed_any(Unit<Max> unit, const T* a, T* r, Test&& test, Fast&& fast, const Route& route, Fill fill,
                       T pad) {
  using L = Lanes<V, Max, T>;
  const L x = L::load(unit, a, fill, pad);
  if (__builtin_expect(!detail::any_flagged(unit, x, test), 1)) {
    detail::store_fast(unit, x, r, fast);
  } else {
    route.run(unit, x);
  }
}

// K units: all loaded and tested first; when none is flagged, the fast
// formula on all of them, otherwise each unit on its own, in order.
template <typename V, int32_t Max, int32_t K, typename T, typename Test, typename Fast, typename Route>
inline void routed_any(Step<Max, K> step, const T* a, T* r, Test&& test, Fast&& fast, const Route& route, Fill fill,
                       T pad) {
  using L = Lanes<V, Max, T>;
  L x[K];
  bool flagged[K];
  bool any = false;
  for (int32_t k = 0; k < K; ++k) {
    x[k] = L::load(step.unit(k), a, fill, pad);
    flagged[k] = detail::any_flagged(step.unit(k), x[k], test);
    any |= flagged[k];
  }
  if (__builtin_expect(!any, 1)) {
#pragma GCC unroll 16
    for (int32_t k = 0; k < K; ++k) detail::store_fast(step.unit(k), x[k], r, fast);
    return;
  }
  for (int32_t k = 0; k < K; ++k) {
    if (!flagged[k]) {
      detail::store_fast(step.unit(k), x[k], r, fast);
    } else {
      route.run(step.unit(k), x[k]);
    }
  }
}

}  // namespace qor_vm::loops
