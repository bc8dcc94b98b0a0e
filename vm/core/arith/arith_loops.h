// Loops shared by the basic arithmetic kernels. Every element is one IEEE
// operation of the element type; the operations are pinned to their operand
// order (the first operand's NaN is the one that comes through), so the
// compiler may not commute them.
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "vm/core/frame.h"

namespace qor_vm::arith {

// ---- Operations -------------------------------------------------------------------
#define QOR_ARITH_OPERATION(Name, packed_d, scalar_d, packed_s, scalar_s)                 \
  struct Name {                                                                            \
    static __m128d apply(__m128d x, __m128d y) {                                           \
      __asm__(packed_d " %1, %0" : "+x"(x) : "x"(y));                                      \
      return x;                                                                            \
    }                                                                                      \
    static double apply(double x, double y) {                                              \
      __asm__(scalar_d " %1, %0" : "+x"(x) : "x"(y));                                      \
      return x;                                                                            \
    }                                                                                      \
    static __m128 apply(__m128 x, __m128 y) {                                              \
      __asm__(packed_s " %1, %0" : "+x"(x) : "x"(y));                                      \
      return x;                                                                            \
    }                                                                                      \
    static float apply(float x, float y) {                                                 \
      __asm__(scalar_s " %1, %0" : "+x"(x) : "x"(y));                                      \
      return x;                                                                            \
    }                                                                                      \
  };
QOR_ARITH_OPERATION(Plus, "addpd", "addsd", "addps", "addss")
QOR_ARITH_OPERATION(Minus, "subpd", "subsd", "subps", "subss")
QOR_ARITH_OPERATION(Times, "mulpd", "mulsd", "mulps", "mulss")
#undef QOR_ARITH_OPERATION

// ---- Vectors of the element type ----------------------------------------------------
template <typename T>
struct Vector;
template <>
struct Vector<double> {
  using Type = __m128d;
  static constexpr int32_t lanes = 2;
  static Type load(const double* p) { return _mm_loadu_pd(p); }
  static void store(double* p, Type v) { _mm_storeu_pd(p, v); }
};
template <>
struct Vector<float> {
  using Type = __m128;
  static constexpr int32_t lanes = 4;
  static Type load(const float* p) { return _mm_loadu_ps(p); }
  static void store(float* p, Type v) { _mm_storeu_ps(p, v); }
};

// One block of Block elements of r = a op b: every argument of the block is
// loaded before any result is stored, so r may be a or b.
template <typename Op, typename T, int32_t Block>
inline void binary_block(const T* a, const T* b, T* r) {
  using V = Vector<T>;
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

// Elements from `from` until p + i is 16-byte aligned (none when p is not
// aligned to its element size: such arrays run element by element).
template <typename T>
inline int32_t elements_to_alignment(const T* p, int32_t from, int32_t n) {
  const auto address = reinterpret_cast<uintptr_t>(p + from);
  if (address % sizeof(T) != 0) return n - from;
  const int32_t head = static_cast<int32_t>(((16 - address % 16) % 16) / sizeof(T));
  return head < n - from ? head : n - from;
}

// Head up to 16-byte alignment of `aligned`, blocks of 8, single elements.
template <typename Op, typename T>
inline void binary_aligned_blocks(int32_t n, const T* a, const T* b, T* r, const T* aligned) {
  constexpr int32_t kBlock = 8;
  const int32_t head = elements_to_alignment(aligned, 0, n);
  binary_elements<Op>(0, head, a, b, r);
  int32_t i = head;
  if (head < n && reinterpret_cast<uintptr_t>(aligned) % sizeof(T) == 0) {
    for (; i <= n - kBlock; i += kBlock) binary_block<Op, T, kBlock>(a + i, b + i, r + i);
  }
  binary_elements<Op>(i, n, a, b, r);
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
  run_blocks<32>(
      n, [&](int32_t i) { binary_block<Op, T, 32>(a + i, b + i, r + i); },
      [&](int32_t i) { binary_element<Op>(i, a, b, r); });
}

}  // namespace qor_vm::arith

namespace qor_vm::arith {

// ---- Absolute value -------------------------------------------------------------------
// |x| as x times (1.0 with the sign bit of x): exact, and a NaN comes back
// quieted with its sign. Blocks of 2 * lanes elements; the last, shorter
// block is computed in an aligned scratch block whose absent lanes repeat
// the block's first element, and only its real elements are written back.
template <typename T>
struct SignOne;
template <>
struct SignOne<double> {
  static __m128d factor(__m128d x) {
    const __m128d sign = _mm_and_pd(x, _mm_set1_pd(-0.0));
    return _mm_or_pd(sign, _mm_set1_pd(1.0));
  }
};
template <>
struct SignOne<float> {
  static __m128 factor(__m128 x) {
    const __m128 sign = _mm_and_ps(x, _mm_set1_ps(-0.0f));
    return _mm_or_ps(sign, _mm_set1_ps(1.0f));
  }
};

template <typename T>
inline void absolute_values(int32_t n, const T* a, T* r) {
  using V = Vector<T>;
  constexpr int32_t kBlock = 2 * V::lanes;
  const auto block = [](const T* x, T* y) {
    const typename V::Type v0 = V::load(x), v1 = V::load(x + V::lanes);
    V::store(y, Times::apply(v0, SignOne<T>::factor(v0)));
    V::store(y + V::lanes, Times::apply(v1, SignOne<T>::factor(v1)));
  };
  int32_t i = 0;
  for (; i <= n - kBlock; i += kBlock) block(a + i, r + i);
  if (i < n) {
    alignas(16) T in[kBlock];
    alignas(16) T out[kBlock];
    const int32_t rest = n - i;
    for (int32_t k = 0; k < kBlock; ++k) in[k] = a[i + (k < rest ? k : 0)];
    block(in, out);
    for (int32_t k = 0; k < rest; ++k) r[i + k] = out[k];
  }
}

}  // namespace qor_vm::arith
