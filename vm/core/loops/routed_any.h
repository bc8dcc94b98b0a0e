// routed_any: routed() (body.h) with Routing::kAnyLane, for bodies that only
// ask whether a unit has a flagged lane, not which. Routes, results, flags
// and reports are routed()'s: every lane is tested before anything is
// computed, a clean unit gets `fast`, a flagged one goes whole to its route
// and `fast` never runs on it.
#pragma once

#include <cstdint>
#include <utility>

#include "vm/core/lanes/helpers.h"
#include "vm/core/loops/body.h"
#include "vm/core/loops/walk.h"

namespace qor_vm::loops {

// A unit or a Step of K units, as routed() takes them.
template <typename V, typename UnitOrStep, typename T, typename... Rest>
QOR_ALWAYS_INLINE void routed_any(UnitOrStep units, const T* a, T* r, Rest&&... rest) {
  routed<V, Routing::kAnyLane>(units, a, r, std::forward<Rest>(rest)...);
}

}  // namespace qor_vm::loops
