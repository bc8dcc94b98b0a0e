// Blocks in held half steps, for kernels whose blocks are units (a block
// with a flagged lane is settled whole, and what a caller's error callback
// sees stored depends on where the blocks fall) but whose formula runs
// best in smaller steps with one step held (vm/core/loops/held_steps.h).
// From element 0, while Block elements remain:
//
//   start(i, state) -> bool   the front half of the step of Block/2 at i, and
//                             whether the step is clean (no lane for the
//                             scalar routine)
//   finish(state, i)          the back half of a clean step: computes and
//                             stores it
//   route(i)                  a block with a step that is not clean, as the
//                             kernel's blocks go, after every step before the
//                             block has been stored
//
// A clean block is two steps: its first step's front half runs beside the
// back half of the step held before it, its second step's front half beside
// its first step's back half, and its second step is held. A block with a
// step that is not clean lets the held step of the block before finish,
// drops its own first step if that was clean (it is not stored yet) and
// goes its own way, so that at every report the blocks before it are
// stored and none after it, as in a walk of blocks. The front half of a
// step that is dropped or not clean has run: it may raise only flags the
// block's own way raises again. A step's elements are stored after the next
// step's arguments are loaded: r may be an argument array, but may not
// overlap one at any other offset. held_half_blocks returns the index after
// the last block; the caller goes on with walk_from (vm/core/loops/walk.h).
#pragma once

#include <cstdint>

namespace qor_vm::exp_walks {

template <int32_t Block, typename State, typename Start, typename Finish, typename Route>
inline int32_t held_half_blocks(int32_t n, Start&& start, Finish&& finish, Route&& route) {
  static_assert(Block > 0 && Block % 2 == 0);
  constexpr int32_t Half = Block / 2;
  int32_t i = 0;
  while (n - i >= Block) {
    State first, second;
    if (!__builtin_expect(start(i, first), 1) || !__builtin_expect(start(i + Half, second), 1)) {
      route(i);
      i += Block;
      continue;
    }
    finish(first, i);
    i += Block;
    // The second step of the block before i is held.
    for (;;) {
      if (n - i < Block) {
        finish(second, i - Half);
        return i;
      }
      const bool clean = start(i, first);
      finish(second, i - Half);
      if (!__builtin_expect(clean, 1) || !__builtin_expect(start(i + Half, second), 1)) {
        route(i);
        i += Block;
        break;
      }
      finish(first, i);
      i += Block;
    }
  }
  return i;
}

}  // namespace qor_vm::exp_walks
