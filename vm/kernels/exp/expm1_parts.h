// The end of the high-accuracy exp(x) - 1 formulas, float and double alike:
// with T = Th + Tl (Th the table value with the exponent ORed in, Tl its
// small correction already scaled), r = r1h + q (r1h the leading part of the
// reduced argument, cut so that Th r1h is exact, q the polynomial part with
// every low-order term), e^x - 1 = T (1 + r) - 1 is summed as
//   (-1 + Th) + Th r1h, both additions with their exact errors,
//   + Th q + Tl (1 + r) + the errors,
// largest terms first, so that a small result keeps its accuracy.
#pragma once

#include "vm/core/lanes/lanes.h"
#include "vm/core/lanes/tables.h"

namespace qor_vm::expm1_parts {

// T is the lanes' scalar type. The error of -1 + Th comes from the two-sum
// form, which needs no ordering of the two addends: the sum less each addend
// gives the part of the other that reached it, and what is left of each
// addend is the error. A sum's exact error is one number, so the bits are
// those of the ordered form (larger addend first), without its comparison
// and lane selections (they tie up the one register a selection takes its
// mask in), at three additions more. No intermediate is subnormal where Th
// is normal: where the sum is -1, Th is the whole error.
template <typename T, typename V>
inline V compensated_sum(V th, V tl, V r1h, V q) {
  const V p = q + r1h;
  const V sum = T{-1} + th;
  const V th_part = sum - T{-1};     // the part of Th in the sum
  const V one_part = sum - th_part;  // the part of -1 in the sum
  const V e1 = (T{-1} - one_part) + (th - th_part);
  const V product = th * r1h;  // exact
  const V sum2 = sum + product;
  const V e2 = (sum - sum2) + product;
  return sum2 + ((th * q + e2) + (tl * p + (e1 + tl)));
}

}  // namespace qor_vm::expm1_parts
