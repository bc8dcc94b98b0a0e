// Loops shared by the basic arithmetic kernels. Every element is one IEEE
// operation of the element type; the operations are pinned to their operand
// order (the first operand's NaN is the one that comes through), so the
// compiler may not commute them.
#pragma once

#include <cstdint>
#include <cstring>

#include "vm/core/frame.h"
#include "vm/core/kernels/kernel_support.h"
#include "vm/core/loops/walk.h"

namespace qor_vm::arith {

// ---- Operations -------------------------------------------------------------------
// The operations of kernel_support.h as types for the loops below.
#define QOR_ARITH_OPERATION(Name, function)           \
  struct Name {                                       \
    template <typename V>                             \
    static V apply(V x, V y) {                        \
      return kernels::function(x, y);                 \
    }                                                 \
  };
QOR_ARITH_OPERATION(Plus, add)
QOR_ARITH_OPERATION(Minus, sub)
QOR_ARITH_OPERATION(Times, mul)
#undef QOR_ARITH_OPERATION

using kernels::Register;

// One block of Block elements of r = a op b: every argument of the block is
// loaded before any result is stored, so r may be a or b.
template <typename Op, typename T, int32_t Block>
inline void binary_block(const T* a, const T* b, T* r) {
  using V = Register<T>;
  constexpr int32_t count = Block / V::lanes;
  typename V::Type x[count];
  for (int32_t k = 0; k < count; ++k)
    x[k] = Op::apply(V::load(a + k * V::lanes), V::load(b + k * V::lanes));
  for (int32_t k = 0; k < count; ++k) V::store(r + k * V::lanes, x[k]);
}

// Element i of r = a op b through byte copies: arrays need not be aligned
// to their element size.
template <typename Op, typename T>
inline void binary_element(int32_t i, const T* a, const T* b, T* r) {
  T x, y;
  std::memcpy(&x, a + i, sizeof x);
  std::memcpy(&y, b + i, sizeof y);
  const T z = Op::apply(x, y);
  std::memcpy(r + i, &z, sizeof z);
}

template <typename Op, typename T>
inline void binary_elements(int32_t from, int32_t to, const T* a, const T* b, T* r) {
  for (int32_t i = from; i < to; ++i) binary_element<Op>(i, a, b, r);
}

// Single elements up to 16-byte alignment of `aligned` (every element when it
// is not aligned to its element size), blocks of 8, single elements.
template <typename Op, typename T>
inline void binary_aligned_blocks(int32_t n, const T* a, const T* b, T* r, const T* aligned) {
  constexpr int32_t kBlock = 8;
  loops::walk<loops::HeadAllIfMisaligned, loops::Blocks<kBlock>, loops::Elements>(n, aligned, [&](auto unit) {
    if constexpr (decltype(unit)::max == kBlock) {
      binary_block<Op, T, kBlock>(a + unit.begin, b + unit.begin, r + unit.begin);
    } else {
      binary_element<Op>(unit.begin, a, b, r);
    }
  });
}

// r = a op b with the path choice of the double kernels (and of Sqr, with
// b == a): in place, short or overlapping arrays, or aligned blocks.
template <typename Op, typename T>
inline void binary_with_alignment(int32_t n, const T* a, const T* b, T* r, bool align_loads) {
  if (r == a || r == b) {
    binary_aligned_blocks<Op>(n, a, b, r, r);
  } else if (n <= 6 || overlap_not_same(r, a, n) || overlap_not_same(r, b, n)) {
    binary_elements<Op>(0, n, a, b, r);
  } else {
    binary_aligned_blocks<Op>(n, a, b, r, align_loads ? a : r);
  }
}

// r = a op b in blocks of 32 from the start, then single elements.
template <typename Op, typename T>
inline void binary_blocks_of_32(int32_t n, const T* a, const T* b, T* r) {
  loops::walk<loops::Blocks<32>, loops::Elements>(n, [&](auto unit) {
    if constexpr (decltype(unit)::max == 32) {
      binary_block<Op, T, 32>(a + unit.begin, b + unit.begin, r + unit.begin);
    } else {
      binary_element<Op>(unit.begin, a, b, r);
    }
  });
}

}  // namespace qor_vm::arith

namespace qor_vm::arith {

// ---- Absolute value -------------------------------------------------------------------
// |x| as x times (1.0 with the sign bit of x): exact, and a NaN comes back
// quieted with its sign. Blocks of 2 * lanes elements; the last, shorter
// block is computed in an aligned scratch block whose absent lanes repeat
// the block's first element, and only its real elements are written back.
template <typename T>
inline typename Register<T>::Type sign_one(typename Register<T>::Type x) {
  using V = Register<T>;
  return V::bit_or(V::sign_bits(x), V::fill(T(1)));
}

template <typename T>
inline void absolute_values(int32_t n, const T* a, T* r) {
  using V = Register<T>;
  constexpr int32_t kBlock = 2 * V::lanes;
  const auto block = [](const T* x, T* y) {
    const typename V::Type v0 = V::load(x), v1 = V::load(x + V::lanes);
    V::store(y, Times::apply(v0, sign_one<T>(v0)));
    V::store(y + V::lanes, Times::apply(v1, sign_one<T>(v1)));
  };
  loops::walk<loops::Blocks<kBlock>, loops::Rest<kBlock>>(n, [&](loops::Unit<kBlock> unit) {
    const int32_t i = unit.begin;
    if (unit.whole()) {
      block(a + i, r + i);
      return;
    }
    alignas(16) T in[kBlock];
    alignas(16) T out[kBlock];
    const int32_t rest = unit.count;
    for (int32_t k = 0; k < kBlock; ++k) in[k] = a[i + (k < rest ? k : 0)];
    block(in, out);
    for (int32_t k = 0; k < rest; ++k) r[i + k] = out[k];
  });
}

}  // namespace qor_vm::arith
