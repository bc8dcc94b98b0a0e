// Horner evaluation of a float polynomial on four lanes, the form the float
// inverse hyperbolic kernels share: c[0] + c[1] v + ... + c[N-1] v^(N-1),
// from the top coefficient down.
#pragma once

#include "vm/core/lanes/helpers.h"

namespace qor_vm::hyp {

template <int N>
QOR_ALWAYS_INLINE lanes::F4 horner(const float (&c)[N], lanes::F4 v) {
  lanes::F4 p = lanes::broadcast(c[N - 1]);
  for (int i = N - 2; i >= 0; --i) p = p * v + c[i];
  return p;
}

}  // namespace qor_vm::hyp
