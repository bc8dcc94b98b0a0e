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

// Elements from .. to - 1 where r is a, b or apart from both: whole vectors
// while they fit, then single elements. Each element is the same one
// operation as in binary_element, so only an overlap that is not the same
// array could tell the two apart, and callers rule it out.
template <typename Op, typename T>
inline void binary_vectors_then_elements(int32_t from, int32_t to, const T* a, const T* b, T* r) {
  using V = Register<T>;
  int32_t i = from;
  for (; to - i >= V::lanes; i += V::lanes) V::store(r + i, Op::apply(V::load(a + i), V::load(b + i)));
  for (; i < to; ++i) binary_element<Op>(i, a, b, r);
}

// Single elements up to 16-byte alignment of `aligned` (every element when it
// is not aligned to its element size), blocks of 8, the rest. `apart` says
// that r is a, b or apart from both, so that the rest may go in vectors.
template <typename Op, typename T>
inline void binary_aligned_blocks(int32_t n, const T* a, const T* b, T* r, const T* aligned, bool apart = false) {
  constexpr int32_t kBlock = 8;
  int32_t next = 0;
  loops::walk<loops::HeadAllIfMisaligned, loops::Blocks<kBlock>>(n, aligned, [&](auto unit) {
    if constexpr (decltype(unit)::max == kBlock) {
      binary_block<Op, T, kBlock>(a + unit.begin, b + unit.begin, r + unit.begin);
    } else {
      binary_element<Op>(unit.begin, a, b, r);
    }
    next = unit.begin + unit.count;
  });
  if (apart) {
    binary_vectors_then_elements<Op>(next, n, a, b, r);
  } else {
    binary_elements<Op>(next, n, a, b, r);
  }
}

// r = a op b with the path choice of the double kernels (and of Sqr, with
// b == a): in place, short or overlapping arrays, or aligned blocks.
template <typename Op, typename T>
inline void binary_with_alignment(int32_t n, const T* a, const T* b, T* r, bool align_loads) {
  if (r == a || r == b) {
    // In place: the other argument may still overlap r.
    const bool apart = !overlap_not_same(r, a, n) && !overlap_not_same(r, b, n);
    binary_aligned_blocks<Op>(n, a, b, r, r, apart);
  } else if (n <= 6 || overlap_not_same(r, a, n) || overlap_not_same(r, b, n)) {
    if (n <= 6 && n >= Register<T>::lanes && !overlap_not_same(r, a, n) && !overlap_not_same(r, b, n)) {
      binary_vectors_then_elements<Op>(0, n, a, b, r);
    } else {
      binary_elements<Op>(0, n, a, b, r);
    }
  } else {
    binary_aligned_blocks<Op>(n, a, b, r, align_loads ? a : r, true);
  }
}

// r = a op b in blocks of 32 from the start, then the rest: in vectors when
// r is a, b or apart from both, else element by element.
template <typename Op, typename T>
inline void binary_blocks_of_32(int32_t n, const T* a, const T* b, T* r) {
  int32_t next = 0;
  loops::walk<loops::Blocks<32>>(n, [&](loops::Unit<32> unit) {
    binary_block<Op, T, 32>(a + unit.begin, b + unit.begin, r + unit.begin);
    next = unit.begin + 32;
  });
  if (n - next >= Register<T>::lanes && !overlap_not_same(r, a, n) && !overlap_not_same(r, b, n)) {
    binary_vectors_then_elements<Op>(next, n, a, b, r);
  } else {
    binary_elements<Op>(next, n, a, b, r);
  }
}

}  // namespace qor_vm::arith

namespace qor_vm::arith {

// ---- Absolute value -------------------------------------------------------------------
// |x| as x times (1.0 with the sign bit of x): exact, and a NaN comes back
// quieted with its sign. Blocks of 2 * lanes elements; in the last, shorter
// block the absent lanes repeat the block's first element, and only its real
// elements are written back. That block is built and stored in registers:
// scalar stores read back as a vector would stall the short calls.
template <typename T>
inline typename Register<T>::Type sign_one(typename Register<T>::Type x) {
  using V = Register<T>;
  return V::bit_or(V::sign_bits(x), V::fill(T(1)));
}

// The two vectors of a block of 2 * lanes elements from p of which `rest`
// (0 < rest < 2 * lanes) exist: lane k holds p[k] for k < rest and p[0]
// after; only the existing elements are read.
inline void partial_block(const double* p, int32_t rest, __m128d& v0, __m128d& v1) {
  const double x0 = p[0];
  if (rest == 1) {
    v0 = _mm_set1_pd(x0);
    v1 = v0;
  } else if (rest == 2) {
    v0 = _mm_loadu_pd(p);
    v1 = _mm_set1_pd(x0);
  } else {
    v0 = _mm_loadu_pd(p);
    v1 = _mm_setr_pd(p[2], x0);
  }
}
inline __m128 partial_vector(const float* p, int32_t count, float filler) {
  switch (count) {
    case 1: return _mm_setr_ps(p[0], filler, filler, filler);
    case 2: return _mm_setr_ps(p[0], p[1], filler, filler);
    default: return _mm_setr_ps(p[0], p[1], p[2], filler);
  }
}
inline void partial_block(const float* p, int32_t rest, __m128& v0, __m128& v1) {
  const float x0 = p[0];
  if (rest < 4) {
    v0 = partial_vector(p, rest, x0);
    v1 = _mm_set1_ps(x0);
  } else if (rest == 4) {
    v0 = _mm_loadu_ps(p);
    v1 = _mm_set1_ps(x0);
  } else {
    v0 = _mm_loadu_ps(p);
    v1 = partial_vector(p + 4, rest - 4, x0);
  }
}

// The first `count` lanes of v at p (0 < count < lanes): those bytes only.
inline void store_lanes(double* p, __m128d v, int32_t) { _mm_store_sd(p, v); }
inline void store_lanes(float* p, __m128 v, int32_t count) {
  if (count == 1) {
    _mm_store_ss(p, v);
    return;
  }
  _mm_storel_pi(reinterpret_cast<__m64*>(p), v);
  if (count == 3) _mm_store_ss(p + 2, _mm_movehl_ps(v, v));
}

template <typename T>
inline void absolute_values(int32_t n, const T* a, T* r) {
  using V = Register<T>;
  constexpr int32_t kBlock = 2 * V::lanes;
  const auto block = [](typename V::Type v0, typename V::Type v1, typename V::Type& y0, typename V::Type& y1) {
    y0 = Times::apply(v0, sign_one<T>(v0));
    y1 = Times::apply(v1, sign_one<T>(v1));
  };
  loops::walk<loops::Blocks<kBlock>, loops::Rest<kBlock>>(n, [&](loops::Unit<kBlock> unit) {
    const int32_t i = unit.begin;
    typename V::Type v0, v1, y0, y1;
    if (unit.whole()) {
      v0 = V::load(a + i);
      v1 = V::load(a + i + V::lanes);
      block(v0, v1, y0, y1);
      V::store(r + i, y0);
      V::store(r + i + V::lanes, y1);
      return;
    }
    const int32_t rest = unit.count;
    partial_block(a + i, rest, v0, v1);
    block(v0, v1, y0, y1);
    if (rest < V::lanes) {
      store_lanes(r + i, y0, rest);
      return;
    }
    V::store(r + i, y0);
    if (rest > V::lanes) store_lanes(r + i + V::lanes, y1, rest - V::lanes);
  });
}

}  // namespace qor_vm::arith
