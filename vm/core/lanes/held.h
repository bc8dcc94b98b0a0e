// A value the compiler takes as unknown from here on.
//
// held(v) returns v unchanged, through an empty asm that claims to change
// the register holding it. The compiler then cannot use what it knows about
// v: a constant stays one vector in a register, loaded once, instead of a
// memory operand folded into every use, and a comparison against it stays
// the one comparison written (with a known constant the compiler may turn
// `v > c` into `v >= c + 1` or `min(v, c') == v`, one instruction more
// each). The asm is not volatile: where nothing uses the result it goes
// away, and the compiler may still schedule it with the code around it
// (`settled` in register.h is the form that pins a value at its place).
#pragma once

namespace qor_vm::lanes {

template <typename V>
[[gnu::always_inline]] inline V held(V v) {
  __asm__("" : "+x"(v));
  return v;
}

}  // namespace qor_vm::lanes
