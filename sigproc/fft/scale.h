// The element-wise kernels of both precisions: scaling, complex pair
// products and the product of packed real spectra.
//
// The checked scaling: -8 for null data, -6 for n < 1; a
// factor of 1 leaves the data alone (NaNs and signed zeros included), a zero
// factor of either sign stores +0 everywhere through the zero fill, any other
// factor (NaN included) multiplies every element once.
#pragma once

#include <xmmintrin.h>

#include <cstdint>
#include <cstring>

#include "sigproc/fft/butterflies.h"
#include "sigproc/sigproc.h"

namespace sigp_scale {

template <typename T, typename Zero, typename Kernel>
inline int32_t checked(T scale, T* data, int32_t n, Zero zero, Kernel kernel) {
  if (data == nullptr) return SIGP_STATUS_NULLPTR;
  if (n < 1) return SIGP_STATUS_BADSIZE;
  if (scale == T(1)) return SIGP_STATUS_OK;
  if (scale == T(0)) return zero(data, n);
  kernel(scale, data, n);
  return SIGP_STATUS_OK;
}

// data[i] times scale, read and written as bytes so that an array off its
// element alignment (which the blocks of vector operations accept) is moved
// without undefined behaviour.
template <typename T>
inline void scale_element(T* data, int64_t i, T scale) {
  T v;
  std::memcpy(&v, data + i, sizeof v);
  v = v * scale;
  std::memcpy(data + i, &v, sizeof v);
}

// data[i] times scale for every i < n, over the lane type L (F4 or D2): fewer
// than kFewest elements one by one; else, when data is on its element
// alignment, elements one by one up to its first 16-byte boundary, then two
// lane vectors a step with aligned loads and stores (unaligned ones for data
// off its element alignment), then the rest one by one. A run of steps over
// more than 1 MiB prefetches kPrefetchAhead bytes past each step's start.
template <typename L, int32_t kFewest, int kPrefetchAhead>
inline void multiply_all(typename L::Scalar scale, typename L::Scalar* data, int32_t n) {
  using T = typename L::Scalar;
  constexpr int64_t kLanes = 16 / sizeof(T);
  if (n < kFewest) {
    for (int32_t i = 0; i < n; ++i) scale_element(data, i, scale);
    return;
  }
  const L s = L::splat(scale);
  int64_t i = 0;
  const bool aligned = (reinterpret_cast<uintptr_t>(data) & (sizeof(T) - 1)) == 0;
  if (aligned) {
    for (; (reinterpret_cast<uintptr_t>(data + i) & 15) != 0; ++i) scale_element(data, i, scale);
  }
  const int64_t steps_end = i + ((n - i) & ~(2 * kLanes - 1));
  const bool prefetch = steps_end - i > int64_t{1 << 20} / static_cast<int64_t>(sizeof(T));
  // A moving pointer rather than an index: stores with a base register alone
  // keep every address port of the step busy.
  T* const end = data + steps_end;
  for (T* p = data + i; p < end; p += 2 * kLanes) {
    if (prefetch) _mm_prefetch(reinterpret_cast<const char*>(p) + kPrefetchAhead, _MM_HINT_NTA);
    if (aligned) {
      L::store_aligned(p, L::load_aligned(p) * s);
      L::store_aligned(p + kLanes, L::load_aligned(p + kLanes) * s);
    } else {
      L::store(p, L::load(p) * s);
      L::store(p + kLanes, L::load(p + kLanes) * s);
    }
  }
  for (i = steps_end; i < n; ++i) scale_element(data, i, scale);
}

// c = a b for n complex pairs, interleaved (re, im), over the precision's
// pair record P: P::Lane holds 16 / sizeof(Real) values, so a step of two lane
// vectors forms that many pairs by P::product; the pairs left over go one by
// one through P::one. Each step reads all its inputs before it writes, so c
// may be b.
template <typename P>
void pair_products(const typename P::Lane::Scalar* a, const typename P::Lane::Scalar* b,
                   typename P::Lane::Scalar* c, uint32_t n) {
  using L = typename P::Lane;
  constexpr uint32_t kLanes = 16 / sizeof(typename L::Scalar);
  uint32_t k = 0;
  for (; k + kLanes <= n; k += kLanes) {
    const L lo = P::product(L::load(a + 2 * k), L::load(b + 2 * k));
    const L hi = P::product(L::load(a + 2 * k + kLanes), L::load(b + 2 * k + kLanes));
    L::store(c + 2 * k, lo);
    L::store(c + 2 * k + kLanes, hi);
  }
  for (; k < n; ++k) P::one(a + 2 * k, b + 2 * k, c + 2 * k);
}

// out = the bin-wise product of the packed real spectra a and b of n >= 1
// values, each value b[k] times a[k]: R0 (and R(n/2) for even n) alone, then
// the complex pairs through pairs(a, b, out, count). out may be b.
template <typename T, typename Pairs>
inline void packed_product(const T* a, const T* b, T* out, int32_t n, Pairs pairs) {
  out[0] = b[0] * a[0];
  int32_t start = 1;
  if (n % 2 == 0) {
    out[1] = b[1] * a[1];
    start = 2;
  }
  const uint32_t count = static_cast<uint32_t>((n - start) / 2);
  if (count >= 1) pairs(a + start, b + start, out + start, count);
}

}  // namespace sigp_scale
