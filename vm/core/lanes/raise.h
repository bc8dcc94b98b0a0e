// Raising an IEEE flag that the step which made a result did not raise.
//
// A kernel sometimes reaches a result by a step that is exact where the
// arithmetic IEEE describes would have rounded or trapped: a product by a
// power of two that lands exactly on a subnormal (the result is tiny and
// inexact: underflow), a value a fix-up chooses (+0 below the least
// subnormal, the largest finite or +inf past the top), or a NaN taken by its
// bits (a signalling operand: invalid). Each function here does one
// operation with the outcome wanted, at run time and at its place in the
// program: the compiler can neither fold it into a constant nor drop it.
// Its result is not used.
//
// The underflow, overflow and inexact forms are cold and out of line: they
// run only for the rare lanes that need them, and keep the hot loop as it was.
#pragma once

#include "vm/core/lanes/register.h"

namespace qor_vm::kernels {

// Underflow and inexact (2^-600 squared; with flush-to-zero the same two).
[[gnu::noinline, gnu::cold]] inline void raise_underflow() {
  double tiny = 0x1p-600;
  settled(tiny);
  double product = mul(tiny, tiny);
  settled(product);
}

// Overflow and inexact (2^600 squared).
[[gnu::noinline, gnu::cold]] inline void raise_overflow() {
  double big = 0x1p600;
  settled(big);
  double product = mul(big, big);
  settled(product);
}

// Inexact alone (1 + 2^-60 rounds to 1): for a result reached by exact steps
// where the true value is not representable, e.g. a saturated 2 that a
// table's zero row gives without rounding.
[[gnu::noinline, gnu::cold]] inline void raise_inexact() {
  double one = 1.0;
  settled(one);
  double sum = add(one, 0x1p-60);
  settled(sum);
}

// What an operation on x raises of its operand alone: invalid for a
// signalling NaN, denormal for a subnormal, nothing for any other value
// (x times 1 is exact).
inline void raise_operand_flags(double x) {
  double product = mul(x, 1.0);
  settled(product);
}

inline void raise_operand_flags(float x) {
  float product = mul(x, 1.0f);
  settled(product);
}

}  // namespace qor_vm::kernels
