// Routed steps with one step in flight, for formulas that end in a long
// operation (a division) whose latency one step's own work cannot hide.
//
// The fast formula is given in two halves, front(x) -> pending and
// back(pending) -> result, with fast(x) == back(front(x)) lane by lane. The
// steps of Unroll units of Size are taken as Blocks<Size, Unroll, Reserve>
// takes them, and every unit is routed as routed() routes it: all units of a
// step are loaded and tested first; a clean step runs its front halves and
// is held, and its back halves run while the next step is loaded, tested
// and started, so that the processor works on the long operations of one
// step and the independent front of the next at once. A step with a flagged
// unit first finishes and stores the held step, then takes its units one by
// one in order (clean ones through both halves, flagged ones to the route),
// so that what a route sees stored, and the order of its reports, are those
// of routed() on each unit. Only clean units run either half (a flagged unit
// raises no flag through them). A held step's elements are stored after the
// next step's arguments are loaded: r may be a, but r may not overlap a at
// any other offset.
//
// routed_pipelined returns the index after the last step; the caller goes on
// with walk_from for the stages after the steps.
#pragma once

#include <cstdint>

#include "vm/core/loops/body.h"
#include "vm/core/loops/walk.h"

namespace qor_vm::loops {

// The stages of a walk from element i on.
template <typename... Stages, typename Body>
inline void walk_from(int32_t n, int32_t i, Body&& body) {
  (Stages::run(n, i, body), ...);
}

template <typename V, int32_t Size, int32_t Unroll, int32_t Reserve = 0, typename T, typename Test, typename Front,
          typename Back, typename Route>
inline int32_t routed_pipelined(int32_t n, const T* a, T* r, Test&& test, Front&& front, Back&& back,
                                const Route& route) {
  static_assert(Unroll > 1 && Reserve >= 0);
  using L = Lanes<V, Size, T>;
  using M = typename L::Memory;
  static_assert(L::capacity == Size, "a step's units are whole vectors");
  using Pending = decltype(front(V{}));
  constexpr int32_t vectors = L::vectors;
  constexpr int32_t step = Size * Unroll;

  Pending held[Unroll * vectors]{};
  bool holding = false;
  int32_t held_at = 0;
  const auto finish = [&] {
#pragma GCC unroll 32
    for (int32_t v = 0; v < Unroll * vectors; ++v) M::store(r + held_at + v * L::lanes, back(held[v]));
  };

  int32_t i = 0;
  for (; n - i >= step + Reserve; i += step) {
    L x[Unroll];
    uint32_t flagged[Unroll];
    uint32_t any = 0;
    for (int32_t k = 0; k < Unroll; ++k) {
      const Unit<Size> unit{i + k * Size, Size};
      x[k] = L::load(unit, a, Fill::kPad, T(0));
      flagged[k] = x[k].mask(unit, test);
      any |= flagged[k];
    }
    if (holding) finish();
    if (__builtin_expect(any == 0, 1)) {
#pragma GCC unroll 32
      for (int32_t v = 0; v < Unroll * vectors; ++v) held[v] = front(x[v / vectors].v[v % vectors]);
      held_at = i;
      holding = true;
      continue;
    }
    holding = false;
    for (int32_t k = 0; k < Unroll; ++k) {
      const Unit<Size> unit{i + k * Size, Size};
      if (flagged[k] == 0) {
        x[k].map([&](V y) { return back(front(y)); }).store(unit, r);
      } else {
        route.run(unit, x[k]);
      }
    }
  }
  if (holding) finish();
  return i;
}

}  // namespace qor_vm::loops
