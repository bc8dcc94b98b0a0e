// Blocks in held half steps, for kernels whose blocks are units (a block
// with a flagged lane is settled whole, and what a caller's error callback
// sees stored depends on where the blocks fall) but whose formula runs
// best in smaller steps with one step held (vm/core/loops/held_steps.h).
// From element 0, while Block elements remain:
//
//   test(i) -> bool        whether the block at i is clean (no lane for the
//                          scalar routine); computes nothing of the formula
//   start(i, state)        the front half of the step of Block/2 at i
//   finish(state, i)       the back half of that step: computes and stores it
//   route(i)               a block that is not clean, as the kernel's blocks
//                          go, after every step before it has been stored
//
// A clean block is two steps: its first step's front half runs beside the
// back half of the step held before it, its second step's front half beside
// its first step's back half, and its second step is held. A block that is
// not clean lets the held step finish and goes its own way, so that at
// every report the blocks before it are stored and none after it, as in a
// walk of blocks. A step's elements are stored after the next step's
// arguments are loaded: r may be an argument array, but may not overlap one
// at any other offset. held_half_blocks returns the index after the last
// block; the caller goes on with walk_from (vm/core/loops/walk.h).
#pragma once

#include <cstdint>

namespace qor_vm::exp_walks {

template <int32_t Block, typename State, typename Test, typename Start, typename Finish, typename Route>
inline int32_t held_half_blocks(int32_t n, Test&& test, Start&& start, Finish&& finish, Route&& route) {
  static_assert(Block > 0 && Block % 2 == 0);
  constexpr int32_t Half = Block / 2;
  int32_t i = 0;
  while (n - i >= Block) {
    if (!__builtin_expect(test(i), 1)) {
      route(i);
      i += Block;
      continue;
    }
    State first, second;
    start(i, first);
    start(i + Half, second);
    finish(first, i);
    i += Block;
    // The second step of the block before i is held.
    for (;;) {
      if (n - i < Block || !__builtin_expect(test(i), 1)) {
        finish(second, i - Half);
        break;
      }
      start(i, first);
      finish(second, i - Half);
      start(i + Half, second);
      finish(first, i);
      i += Block;
    }
  }
  return i;
}

}  // namespace qor_vm::exp_walks
