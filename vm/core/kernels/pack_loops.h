// Pack and unpack: copies of float and double elements between a dense
// array and a strided, masked or indexed one, as bit patterns (no
// floating-point instruction touches them, so nothing is quieted and no flag
// is raised).
//
// The integer-width flag w: 1 means the count and the increment are 32-bit
// values (the upper halves of the 64-bit arguments are ignored) and masks
// and indices are arrays of i32; any other value means 64-bit throughout.
// Increments, masks and indices are used as they come: the caller passes
// arrays large enough for every position they name.
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

namespace qor_vm::kernels {

// The count or increment of the call in the width that w gives.
inline int64_t width_value(int64_t value, int32_t w) {
  return w == 1 ? static_cast<int64_t>(static_cast<int32_t>(value)) : value;
}

// Element k of a mask or index array in the width that w gives.
inline int64_t list_value(const void* list, int64_t k, int32_t w) {
  if (w == 1) {
    int32_t value;
    std::memcpy(&value, static_cast<const char*>(list) + k * 4, 4);
    return value;
  }
  int64_t value;
  std::memcpy(&value, static_cast<const char*>(list) + k * 8, 8);
  return value;
}

// One element as its bits.
template <typename T>
inline void copy_element(T* to, const T* from) {
  std::memcpy(to, from, sizeof(T));
}

// Whether the strided range (n elements, positive increment) and the dense
// range of n elements can be told apart without overlap; false also when the
// strided extent does not fit in the address arithmetic.
template <typename T>
inline bool strided_apart(const T* strided, int64_t increment, const T* dense, int64_t n) {
  int64_t span;
  if (__builtin_mul_overflow(n - 1, increment, &span) || span > INT64_MAX / 8 - 1) return false;
  const auto s0 = reinterpret_cast<uintptr_t>(strided);
  const auto d0 = reinterpret_cast<uintptr_t>(dense);
  const uintptr_t s1 = s0 + static_cast<uintptr_t>(span + 1) * sizeof(T);
  const uintptr_t d1 = d0 + static_cast<uintptr_t>(n) * sizeof(T);
  if (s1 < s0 || d1 < d0) return false;
  return s1 <= d0 || d1 <= s0;
}

// Double strided copies eight elements a step as 16-byte vectors of two
// strided elements each, when the increment is positive, n is at least 8,
// the dense array is 8-byte aligned and the two ranges are apart; one element
// is copied alone first when that brings the dense array to 16 bytes.
// Returns the number of elements done.
inline int64_t gather_doubles(int64_t n, const double* a, int64_t inca, double* y) {
  if (inca <= 0 || n < 8 || reinterpret_cast<uintptr_t>(y) % 8 != 0 ||
      !strided_apart(a, inca, y, n))
    return 0;
  int64_t i = 0;
  if (reinterpret_cast<uintptr_t>(y) % 16 != 0) {
    copy_element(y, a);
    i = 1;
  }
  const auto element = [&](int64_t k) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + k * inca));
  };
  for (; i + 8 <= n; i += 8) {
    for (int64_t k = 0; k < 8; k += 2) {
      const __m128i pair = _mm_unpacklo_epi64(element(i + k), element(i + k + 1));
      _mm_store_si128(reinterpret_cast<__m128i*>(y + i + k), pair);
    }
  }
  return i;
}

inline int64_t scatter_doubles(int64_t n, const double* a, double* y, int64_t incy) {
  if (incy <= 0 || n < 8 || reinterpret_cast<uintptr_t>(a) % 8 != 0 ||
      !strided_apart(y, incy, a, n))
    return 0;
  int64_t i = 0;
  if (reinterpret_cast<uintptr_t>(a) % 16 != 0) {
    copy_element(y, a);
    i = 1;
  }
  for (; i + 8 <= n; i += 8) {
    for (int64_t k = 0; k < 8; k += 2) {
      const __m128i pair = _mm_load_si128(reinterpret_cast<const __m128i*>(a + i + k));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(y + (i + k) * incy), pair);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(y + (i + k + 1) * incy),
                       _mm_unpackhi_epi64(pair, pair));
    }
  }
  return i;
}

// y[i] = a[i * inca]
template <typename T>
inline void pack_increment(int64_t n, const T* a, int64_t inca, T* y, int32_t w) {
  n = width_value(n, w);
  inca = width_value(inca, w);
  int64_t i = 0;
  if constexpr (sizeof(T) == 8) i = gather_doubles(n, a, inca, y);
  for (; i < n; ++i) copy_element(y + i, a + i * inca);
}

// y[j++] = a[i] where ma[i] != 0
template <typename T>
inline void pack_mask(int64_t n, const T* a, const void* ma, T* y, int32_t w) {
  n = width_value(n, w);
  int64_t j = 0;
  for (int64_t i = 0; i < n; ++i) {
    if (list_value(ma, i, w) != 0) copy_element(y + j++, a + i);
  }
}

// y[i] = a[ia[i]]
template <typename T>
inline void pack_vector(int64_t n, const T* a, const void* ia, T* y, int32_t w) {
  n = width_value(n, w);
  for (int64_t i = 0; i < n; ++i) copy_element(y + i, a + list_value(ia, i, w));
}

// y[i * incy] = a[i]
template <typename T>
inline void unpack_increment(int64_t n, const T* a, T* y, int64_t incy, int32_t w) {
  n = width_value(n, w);
  incy = width_value(incy, w);
  int64_t i = 0;
  if constexpr (sizeof(T) == 8) i = scatter_doubles(n, a, y, incy);
  for (; i < n; ++i) copy_element(y + i * incy, a + i);
}

// y[i] = a[j++] where my[i] != 0
template <typename T>
inline void unpack_mask(int64_t n, const T* a, T* y, const void* my, int32_t w) {
  n = width_value(n, w);
  int64_t j = 0;
  for (int64_t i = 0; i < n; ++i) {
    if (list_value(my, i, w) != 0) copy_element(y + i, a + j++);
  }
}

// y[iy[i]] = a[i]
template <typename T>
inline void unpack_vector(int64_t n, const T* a, T* y, const void* iy, int32_t w) {
  n = width_value(n, w);
  for (int64_t i = 0; i < n; ++i) copy_element(y + list_value(iy, i, w), a + i);
}

}  // namespace qor_vm::kernels
