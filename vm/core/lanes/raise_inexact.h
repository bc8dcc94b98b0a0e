// Raising inexact alone, for a result that a kernel reached by exact steps
// where the true value is not representable: a saturated result (2 for the
// complementary error function of a large negative argument) that a table's
// zero row gives without rounding. Like the forms of raise.h, one operation
// at run time at its place in the program, cold and out of line; its result
// is not used.
#pragma once

#include "vm/core/lanes/register.h"

namespace qor_vm::kernels {

// Inexact only (1 + 2^-60 rounds to 1).
[[gnu::noinline, gnu::cold]] inline void raise_inexact() {
  double one = 1.0;
  settled(one);
  double sum = add(one, 0x1p-60);
  settled(sum);
}

}  // namespace qor_vm::kernels
