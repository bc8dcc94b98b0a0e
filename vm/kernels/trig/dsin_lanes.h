// The high-accuracy formula of the double sine in two halves and the table
// method, which the low-accuracy kernel (dsin.cpp) also takes for its
// flagged blocks: each computes on |x| and gives the result the sign of x.
#pragma once

#include "vm/kernels/trig/dtrig_kernel.h"

namespace qor_vm::dsin {

using namespace qor_vm::dtrig::kernel_names;

template <typename V>
inline V with_sign_of(V value, V x) {
  return as_value<V>(bits(value) ^ (bits(x) & kSignBit));
}

// High accuracy in two halves: the reduction of |x| (b + l, and the row in
// the low bits of t), then the reconstruction with the sign of x.
template <typename V>
inline void ha_sin_front(V x, V& b, V& l, UWord<V>& row) {
  const V ax = magnitude(x);
  const V t = ax * pi256.n256_over_pi + turn.shifter;
  const V N = t - turn.shifter;
  const V u = ax - N * pi256.p1;
  b = u - N * pi256.p2;
  l = ((u - b) - N * pi256.p2) - N * pi256.p3;
  row = bits(t);
}
template <typename V>
inline V ha_sin_back(UWord<V> row, V b, V l, V x) {
  return with_sign_of(reconstruct512_at<V>(row, b, l), x);
}

// The table method: |x| reduced modulo 2pi against the 512-row table.
template <typename V>
inline V table_sin(V x) {
  UWord<V> row;
  V b, l;
  table_reduce<true>(magnitude(x), row, b, l);
  return with_sign_of(reconstruct512_at<V>(row, b, l), x);
}

}  // namespace qor_vm::dsin
