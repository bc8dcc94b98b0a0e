// Steps with one step held, for formulas in two halves whose chains are long:
// the front half of a step (loads, the test of its lanes and the work up to
// some point) runs, and while the processor works on it the back half of the
// step before finishes and stores. The steps of Size elements are taken from
// element 0 while Size elements remain:
//
//   start(i, state) -> bool   loads step i, fills state, tells whether it is clean
//   finish(state, i)          the back half of a clean step started at i: computes and stores it
//   route(i, state)           a step that is not clean, after the held step has finished
//
// A clean step is held; a step that is not first lets the held step finish,
// then goes its own way. A held step's elements are stored after the next
// step's arguments are loaded: r may be an argument array, but may not
// overlap one at any other offset. The order of the results' stores is not
// that of the elements, so this fits kernels that report nothing from their
// steps' back halves. held_steps returns the index after the last step; the
// caller goes on with walk_from (walk.h) for the stages after it.
//
// The loop over clean steps is peeled, so that the next step's start and the
// held step's finish share one block with no branch between them, which the
// compiler may interleave. That overlaps the two chains where both fit the
// registers; where they do not, the spills can cost more than it gains.
#pragma once

#include <cstdint>

namespace qor_vm::loops {

template <int32_t Size, typename State, typename Start, typename Finish, typename Route>
inline int32_t held_steps(int32_t n, Start&& start, Finish&& finish, Route&& route) {
  static_assert(Size > 0);
  int32_t i = 0;
  while (n - i >= Size) {
    State held;
    const bool first_clean = start(i, held);
    int32_t held_at = i;
    i += Size;
    if (!__builtin_expect(first_clean, 1)) {
      route(held_at, held);
      continue;
    }
    // While steps stay clean, one straight run per step: the next step's
    // front half and the held step's back half with no branch between them.
    for (;;) {
      if (n - i < Size) {
        finish(held, held_at);
        return i;
      }
      State next;
      const bool clean = start(i, next);
      finish(held, held_at);
      if (!__builtin_expect(clean, 1)) {
        route(i, next);
        i += Size;
        break;
      }
      held = next;
      held_at = i;
      i += Size;
    }
  }
  return i;
}

}  // namespace qor_vm::loops

namespace qor_vm::loops {

// held_steps with two states taken in turn: the step started while the one
// in the first state is held goes into the second, and the next one back into
// the first. The held step never moves to the place of the next, so a kernel
// whose state lives in registers keeps each in its own registers, with no
// copies from one step's registers to the other's at every step. The steps,
// their order and the contract of start, finish and route are those of
// held_steps.
template <int32_t Size, typename State, typename Start, typename Finish, typename Route>
inline int32_t held_steps_alternating(int32_t n, Start&& start, Finish&& finish, Route&& route) {
  static_assert(Size > 0);
  int32_t i = 0;
  while (n - i >= Size) {
    State first;
    int32_t held_at = i;
    i += Size;
    if (!__builtin_expect(start(held_at, first), 1)) {
      route(held_at, first);
      continue;
    }
    // first is held here
    for (;;) {
      State second;
      if (n - i < Size) {
        finish(first, held_at);
        return i;
      }
      bool clean = start(i, second);
      finish(first, held_at);
      if (!__builtin_expect(clean, 1)) {
        route(i, second);
        i += Size;
        break;
      }
      held_at = i;
      i += Size;
      // second is held here
      if (n - i < Size) {
        finish(second, held_at);
        return i;
      }
      clean = start(i, first);
      finish(second, held_at);
      if (!__builtin_expect(clean, 1)) {
        route(i, first);
        i += Size;
        break;
      }
      held_at = i;
      i += Size;
    }
  }
  return i;
}

}  // namespace qor_vm::loops

namespace qor_vm::loops {

// Blocks in held half steps, for kernels whose blocks are units (a block
// with a flagged lane is settled whole, and what a caller's error callback
// sees stored depends on where the blocks fall) but whose formula runs
// best in smaller steps with one step held (held_steps above).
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
// the last block; the caller goes on with walk_from (walk.h).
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

}  // namespace qor_vm::loops
