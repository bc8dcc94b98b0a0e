// The basic-moment kernels of both precisions: one template over the element
// type and the seven bits of the kernel-table index.
//
// A kernel absorbs the observations [first, end) one after another into the
// running weight sums, the running (weighted) means of x, x^2, x^3, x^4 per
// variable and the running triangle of centred cross products. Per
// observation, with u its weight (1 without weights), W the total weight
// before it, W' = W + u and r = 1/W' (the only division):
//   cross(a, b) = (x_b - m_b) * (((u*r)*W) * (x_a - m_a)) + cross(a, b),
//     a <= b, both deviations about the means from before the observation;
//   mean = (mean*W + u*v)*r, raw_q = (raw_q*W + (((u*v)*v)...)*v)*r;
//   sums: W', + u*u, + (u*u)*u, + ((u*u)*u)*u.
// Without weights u is the constant 1, so every product with it vanishes
// exactly and the unweighted formulas are the weighted ones with u = 1.
// Weighted kernels first pass over the observations at the head of the range
// whose weight is not greater than 0; from the first positive weight on,
// every observation is absorbed.
//
// Every element gets exactly these operations on every path: the vector
// loops (two doubles or four floats, unaligned loads, so any alignment of the
// caller's arrays serves) only change how elements are loaded. The cross
// products of up to four consecutive observations are added to each triangle
// element in one visit, in observation order; the means each observation
// reads are those left by the one before it, so the bits are those of one
// observation at a time.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "stats/ss/ss_task.h"

namespace qor_ss {

template <typename Real>
using BasicKernel = int32_t (*)(int64_t first, int64_t end, int64_t n, int64_t jfirst, int64_t p,
                                int64_t ldx, const Real* x, const Real* w, int64_t reserved,
                                Real* wsums, Real* mean, Real* raw2, Real* raw3, Real* raw4,
                                Real* cross);

// Bits of the kernel-table index.
inline constexpr unsigned kRaw4Bit = 1;
inline constexpr unsigned kRaw3Bit = 2;
inline constexpr unsigned kRaw2Bit = 4;
inline constexpr unsigned kMeanBit = 8;
inline constexpr unsigned kCrossBit = 16;
inline constexpr unsigned kWeightsBit = 32;
inline constexpr unsigned kObservationMajorBit = 64;

namespace kernels {

// ---- Lanes ------------------------------------------------------------------------------
template <typename Real>
struct Lanes;

template <>
struct Lanes<double> {
  using V = __m128d;
  static constexpr int64_t kWidth = 2;
  static constexpr bool kHalves = false;
  static V loadu(const double* p) { return _mm_loadu_pd(p); }
  static void storeu(double* p, V v) { _mm_storeu_pd(p, v); }
  static V broadcast(double a) { return _mm_set1_pd(a); }
  static V gather(const double* p, int64_t stride) {
    return _mm_set_pd(load(p + stride), load(p));
  }
};

template <>
struct Lanes<float> {
  using V = __m128;
  static constexpr int64_t kWidth = 4;
  // Two floats in the low half of a register.
  static constexpr bool kHalves = true;
  static V load_half(const float* p) {
    int64_t bits;
    std::memcpy(&bits, p, sizeof bits);
    return _mm_castsi128_ps(_mm_cvtsi64_si128(bits));
  }
  static void store_half(float* p, V v) {
    const int64_t bits = _mm_cvtsi128_si64(_mm_castps_si128(v));
    std::memcpy(p, &bits, sizeof bits);
  }
  static V loadu(const float* p) { return _mm_loadu_ps(p); }
  static void storeu(float* p, V v) { _mm_storeu_ps(p, v); }
  static V broadcast(float a) { return _mm_set1_ps(a); }
  static V gather(const float* p, int64_t stride) {
    return _mm_set_ps(load(p + 3 * stride), load(p + 2 * stride), load(p + stride), load(p));
  }
};

// Observations added to a triangle element in one visit, and the longest row
// of deviations kept per observation. The rows of a block of observations
// share two buffers of kDeviationValues (32 KiB of stack in either
// precision), so that a block holds four rows of the longest length and more
// of shorter ones, at most kLargestBlock. Longer rows take one observation at
// a time, in pieces of kDeviationRow.
inline constexpr int kObservationBlock = 4;
template <typename Real>
inline constexpr int64_t kDeviationRow = 4096 / sizeof(Real);
template <typename Real>
inline constexpr int64_t kDeviationValues = kObservationBlock * kDeviationRow<Real>;
inline constexpr int kLargestBlock = 64;
// The triangle of a block is visited in tiles of this many rows and columns:
// a tile, with the block's deviations for its rows and columns, stays in
// cache while every observation of the block is added to it.
inline constexpr int64_t kTriangleTile = 64;

// The values of one observation: contiguous in observation-major data,
// `stride` apart in variable-major data.
template <typename Real, bool kContiguous>
struct Row {
  using L = Lanes<Real>;
  const Real* base;
  int64_t stride;
  Real at(int64_t j) const { return load(base + (kContiguous ? j : j * stride)); }
  typename L::V lanes(int64_t j) const {
    if constexpr (kContiguous) return L::loadu(base + j);
    else return L::gather(base + j * stride, stride);
  }
};

// Values of one observation copied into a local row from variable `first` on.
template <typename Real>
struct StagedRow {
  using L = Lanes<Real>;
  const Real* base;
  int64_t first;
  Real at(int64_t j) const { return base[j - first]; }
  typename L::V lanes(int64_t j) const { return L::loadu(base + (j - first)); }
};

// Copies variables [j0, j1) of the k observations from `obs` on of
// variable-major data into rows[o][j - j0], four observations at a time by
// transposing lanes.
template <typename Real>
inline void stage_rows(const Real* x, int64_t n, int64_t obs, int k, int64_t j0, int64_t j1,
                       Real* const* rows) {
  int64_t j = j0;
  if (k == 4) {
    if constexpr (sizeof(Real) == 8) {
      for (; j + 2 <= j1; j += 2) {
        const double* a = x + j * n + obs;
        const __m128d a01 = _mm_loadu_pd(a), a23 = _mm_loadu_pd(a + 2);
        const __m128d b01 = _mm_loadu_pd(a + n), b23 = _mm_loadu_pd(a + n + 2);
        _mm_storeu_pd(rows[0] + (j - j0), _mm_unpacklo_pd(a01, b01));
        _mm_storeu_pd(rows[1] + (j - j0), _mm_unpackhi_pd(a01, b01));
        _mm_storeu_pd(rows[2] + (j - j0), _mm_unpacklo_pd(a23, b23));
        _mm_storeu_pd(rows[3] + (j - j0), _mm_unpackhi_pd(a23, b23));
      }
    } else {
      for (; j + 4 <= j1; j += 4) {
        const float* a = x + j * n + obs;
        __m128 r0 = _mm_loadu_ps(a), r1 = _mm_loadu_ps(a + n);
        __m128 r2 = _mm_loadu_ps(a + 2 * n), r3 = _mm_loadu_ps(a + 3 * n);
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        _mm_storeu_ps(rows[0] + (j - j0), r0);
        _mm_storeu_ps(rows[1] + (j - j0), r1);
        _mm_storeu_ps(rows[2] + (j - j0), r2);
        _mm_storeu_ps(rows[3] + (j - j0), r3);
      }
    }
  }
  for (; j < j1; ++j)
    for (int o = 0; o < k; ++o) rows[o][j - j0] = load(x + j * n + obs + o);
}

// ---- Moments --------------------------------------------------------------------------------
// New running means of one element (scalar or lanes): the weighted power
// starts from u*v and takes one more factor v per order.
template <unsigned E, typename N>
inline void moment_values(N v, N u, N W, N r, N& mean, N& raw2, N& raw3, N& raw4) {
  N t;
  if constexpr ((E & kWeightsBit) != 0) t = u * v;
  else t = v;
  if constexpr ((E & kMeanBit) != 0) mean = (mean * W + t) * r;
  if constexpr ((E & (kRaw2Bit | kRaw3Bit | kRaw4Bit)) != 0) {
    const N t2 = t * v;
    if constexpr ((E & kRaw2Bit) != 0) raw2 = (raw2 * W + t2) * r;
    if constexpr ((E & (kRaw3Bit | kRaw4Bit)) != 0) {
      const N t3 = t2 * v;
      if constexpr ((E & kRaw3Bit) != 0) raw3 = (raw3 * W + t3) * r;
      if constexpr ((E & kRaw4Bit) != 0) raw4 = (raw4 * W + t3 * v) * r;
    }
  }
}

// One observation's pass over the variables [j0, j1): with kDeviations,
// first dev[j - j0] = x_j - m_j and scaled[j - j0] = coef*(x_j - m_j) from
// the means before the observation, then the moments the entry names.
template <typename Real, unsigned E, bool kDeviations, typename R>
inline void update_row(const R& row, int64_t j0, int64_t j1, Real W, Real u, Real r, Real coef,
                       Real* mean, Real* raw2, Real* raw3, Real* raw4, Real* dev = nullptr,
                       Real* scaled = nullptr) {
  constexpr unsigned kMoments = kMeanBit | kRaw2Bit | kRaw3Bit | kRaw4Bit;
  constexpr bool kMean = (E & kMeanBit) != 0;
  if constexpr ((E & kMoments) == 0 && !kDeviations) return;
  using L = Lanes<Real>;
  using V = typename L::V;
  const V Wv = L::broadcast(W), uv = L::broadcast(u), rv = L::broadcast(r), cv = L::broadcast(coef);
  int64_t j = j0;
  for (; j + L::kWidth <= j1; j += L::kWidth) {
    const V v = row.lanes(j);
    V m{}, q2{}, q3{}, q4{};
    if constexpr (kMean || kDeviations) m = L::loadu(mean + j);
    if constexpr (kDeviations) {
      const V d = v - m;
      L::storeu(dev + (j - j0), d);
      L::storeu(scaled + (j - j0), cv * d);
    }
    if constexpr ((E & kRaw2Bit) != 0) q2 = L::loadu(raw2 + j);
    if constexpr ((E & kRaw3Bit) != 0) q3 = L::loadu(raw3 + j);
    if constexpr ((E & kRaw4Bit) != 0) q4 = L::loadu(raw4 + j);
    moment_values<E>(v, uv, Wv, rv, m, q2, q3, q4);
    if constexpr (kMean) L::storeu(mean + j, m);
    if constexpr ((E & kRaw2Bit) != 0) L::storeu(raw2 + j, q2);
    if constexpr ((E & kRaw3Bit) != 0) L::storeu(raw3 + j, q3);
    if constexpr ((E & kRaw4Bit) != 0) L::storeu(raw4 + j, q4);
  }
  for (; j < j1; ++j) {
    const Real v = row.at(j);
    Real m{}, q2{}, q3{}, q4{};
    if constexpr (kMean || kDeviations) m = load(mean + j);
    if constexpr (kDeviations) {
      const Real d = v - m;
      dev[j - j0] = d;
      scaled[j - j0] = coef * d;
    }
    if constexpr ((E & kRaw2Bit) != 0) q2 = load(raw2 + j);
    if constexpr ((E & kRaw3Bit) != 0) q3 = load(raw3 + j);
    if constexpr ((E & kRaw4Bit) != 0) q4 = load(raw4 + j);
    moment_values<E>(v, u, W, r, m, q2, q3, q4);
    if constexpr (kMean) store(mean + j, m);
    if constexpr ((E & kRaw2Bit) != 0) store(raw2 + j, q2);
    if constexpr ((E & kRaw3Bit) != 0) store(raw3 + j, q3);
    if constexpr ((E & kRaw4Bit) != 0) store(raw4 + j, q4);
  }
}

// ---- Cross products ------------------------------------------------------------------------

// out[j - j0] = x_j - m_j, and out[k] = coef*in[k].
template <typename Real, typename R>
inline void deviations(const R& row, const Real* mean, int64_t j0, int64_t j1, Real* out) {
  using L = Lanes<Real>;
  int64_t j = j0;
  for (; j + L::kWidth <= j1; j += L::kWidth)
    L::storeu(out + (j - j0), row.lanes(j) - L::loadu(mean + j));
  for (; j < j1; ++j) out[j - j0] = row.at(j) - load(mean + j);
}
template <typename Real>
inline void scale(const Real* in, int64_t count, Real coef, Real* out) {
  using L = Lanes<Real>;
  const typename L::V cv = L::broadcast(coef);
  int64_t k = 0;
  for (; k + L::kWidth <= count; k += L::kWidth) L::storeu(out + k, cv * L::loadu(in + k));
  for (; k < count; ++k) out[k] = coef * in[k];
}

// Adds K observations to the triangle elements (a, b), a in [a0, a1), b in
// [b0, b1), a <= b: column b holds (a, b) at cross[b*ldx + a]; dev[o] holds
// x_b - m_b from b0 on, scaled[o] holds coef*(x_a - m_a) from a0 on. Two
// columns at a time share every load of `scaled`.
template <typename Real, int K>
inline void add_to_triangle(const Real* const* dev_rows, const Real* const* scaled_rows,
                            int64_t a0, int64_t a1, int64_t b0, int64_t b1, int64_t ldx,
                            Real* cross) {
  using L = Lanes<Real>;
  using V = typename L::V;
  // Local copies: the vector stores below may alias anything in memory.
  const Real* dev[K];
  const Real* scaled[K];
  for (int o = 0; o < K; ++o) {
    dev[o] = dev_rows[o] - b0;
    scaled[o] = scaled_rows[o] - a0;
  }
  // Rows [a, top) of column b alone.
  auto column_tail = [&](int64_t b, int64_t a, int64_t top) {
    Real* column = cross + b * ldx;
    Real d[K];
    V dv[K];
    for (int o = 0; o < K; ++o) {
      d[o] = dev[o][b];
      dv[o] = L::broadcast(d[o]);
    }
    for (; a + L::kWidth <= top; a += L::kWidth) {
      V v = L::loadu(column + a);
      for (int o = 0; o < K; ++o) v = dv[o] * L::loadu(scaled[o] + a) + v;
      L::storeu(column + a, v);
    }
    if constexpr (L::kHalves) {
      if (a + 2 <= top) {
        V v = L::load_half(column + a);
        for (int o = 0; o < K; ++o) v = dv[o] * L::load_half(scaled[o] + a) + v;
        L::store_half(column + a, v);
        a += 2;
      }
    }
    for (; a < top; ++a) {
      Real c = load(column + a);
      for (int o = 0; o < K; ++o) c = d[o] * scaled[o][a] + c;
      store(column + a, c);
    }
  };
  int64_t b = b0 > a0 ? b0 : a0;
  for (; b + 1 < b1; b += 2) {
    // Rows common to columns b and b + 1; b + 1 has row b + 1 besides.
    const int64_t top = b + 1 < a1 ? b + 1 : a1;
    Real* c0 = cross + b * ldx;
    Real* c1 = c0 + ldx;
    V d0[K], d1[K];
    for (int o = 0; o < K; ++o) {
      d0[o] = L::broadcast(dev[o][b]);
      d1[o] = L::broadcast(dev[o][b + 1]);
    }
    int64_t a = a0;
    for (; a + 2 * L::kWidth <= top; a += 2 * L::kWidth) {
      V v0 = L::loadu(c0 + a), v1 = L::loadu(c1 + a);
      V w0 = L::loadu(c0 + a + L::kWidth), w1 = L::loadu(c1 + a + L::kWidth);
      for (int o = 0; o < K; ++o) {
        const V s = L::loadu(scaled[o] + a), t = L::loadu(scaled[o] + a + L::kWidth);
        v0 = d0[o] * s + v0;
        v1 = d1[o] * s + v1;
        w0 = d0[o] * t + w0;
        w1 = d1[o] * t + w1;
      }
      L::storeu(c0 + a, v0);
      L::storeu(c1 + a, v1);
      L::storeu(c0 + a + L::kWidth, w0);
      L::storeu(c1 + a + L::kWidth, w1);
    }
    for (; a + L::kWidth <= top; a += L::kWidth) {
      V v0 = L::loadu(c0 + a), v1 = L::loadu(c1 + a);
      for (int o = 0; o < K; ++o) {
        const V s = L::loadu(scaled[o] + a);
        v0 = d0[o] * s + v0;
        v1 = d1[o] * s + v1;
      }
      L::storeu(c0 + a, v0);
      L::storeu(c1 + a, v1);
    }
    column_tail(b, a, top);
    column_tail(b + 1, a, b + 2 < a1 ? b + 2 : a1);
  }
  if (b < b1) column_tail(b, a0, b + 1 < a1 ? b + 1 : a1);
}

// The whole triangle of P <= 8 variables from a0 on, with every loop bound
// known at compile time.
template <typename Real, int K, int P>
inline void add_small_triangle(const Real* const* dev_rows, const Real* const* scaled_rows,
                               int64_t a0, int64_t ldx, Real* cross) {
  using L = Lanes<Real>;
  using V = typename L::V;
  constexpr int W = static_cast<int>(L::kWidth);
  const Real* dev[K];
  const Real* scaled[K];
  for (int o = 0; o < K; ++o) {
    dev[o] = dev_rows[o];
    scaled[o] = scaled_rows[o];
  }
#pragma GCC unroll 8
  for (int b = 0; b < P; ++b) {
    Real* column = cross + (a0 + b) * ldx + a0;
    int a = 0;
#pragma GCC unroll 4
    for (; a + W <= b + 1; a += W) {
      V v = L::loadu(column + a);
      for (int o = 0; o < K; ++o) v = L::broadcast(dev[o][b]) * L::loadu(scaled[o] + a) + v;
      L::storeu(column + a, v);
    }
#pragma GCC unroll 4
    for (; a <= b; ++a) {
      Real c = load(column + a);
      for (int o = 0; o < K; ++o) c = dev[o][b] * scaled[o][a] + c;
      store(column + a, c);
    }
  }
}

template <typename Real, int K>
inline void add_square_triangle(int64_t size, const Real* const* dev, const Real* const* scaled,
                                int64_t a0, int64_t ldx, Real* cross) {
  switch (size) {
    case 1: return add_small_triangle<Real, K, 1>(dev, scaled, a0, ldx, cross);
    case 2: return add_small_triangle<Real, K, 2>(dev, scaled, a0, ldx, cross);
    case 3: return add_small_triangle<Real, K, 3>(dev, scaled, a0, ldx, cross);
    case 4: return add_small_triangle<Real, K, 4>(dev, scaled, a0, ldx, cross);
    case 5: return add_small_triangle<Real, K, 5>(dev, scaled, a0, ldx, cross);
    case 6: return add_small_triangle<Real, K, 6>(dev, scaled, a0, ldx, cross);
    case 7: return add_small_triangle<Real, K, 7>(dev, scaled, a0, ldx, cross);
    default: return add_small_triangle<Real, K, 8>(dev, scaled, a0, ldx, cross);
  }
}

template <typename Real>
inline void add_to_triangle(int k, const Real* const* dev, const Real* const* scaled, int64_t a0,
                            int64_t a1, int64_t b0, int64_t b1, int64_t ldx, Real* cross) {
  if (a0 == b0 && a1 == b1 && a1 - a0 <= 8) {
    switch (k) {
      case 4: return add_square_triangle<Real, 4>(a1 - a0, dev, scaled, a0, ldx, cross);
      case 3: return add_square_triangle<Real, 3>(a1 - a0, dev, scaled, a0, ldx, cross);
      case 2: return add_square_triangle<Real, 2>(a1 - a0, dev, scaled, a0, ldx, cross);
      default: return add_square_triangle<Real, 1>(a1 - a0, dev, scaled, a0, ldx, cross);
    }
  }
  switch (k) {
    case 4: return add_to_triangle<Real, 4>(dev, scaled, a0, a1, b0, b1, ldx, cross);
    case 3: return add_to_triangle<Real, 3>(dev, scaled, a0, a1, b0, b1, ldx, cross);
    case 2: return add_to_triangle<Real, 2>(dev, scaled, a0, a1, b0, b1, ldx, cross);
    default: return add_to_triangle<Real, 1>(dev, scaled, a0, a1, b0, b1, ldx, cross);
  }
}

// One observation's cross products when its row of deviations is longer
// than kDeviationRow: the triangle is visited in square pieces, each piece's
// deviations recomputed from the unchanged means.
template <typename Real, typename R>
inline void add_long_row(const R& row, const Real* mean, Real coef, int64_t jfirst,
                         int64_t rows_end, int64_t ldx, Real* cross) {
  constexpr int64_t piece = kDeviationRow<Real>;
  alignas(16) Real dev[piece];
  alignas(16) Real scaled[piece];
  const Real* dev_row = dev;
  const Real* scaled_row = scaled;
  for (int64_t b0 = jfirst; b0 < ldx; b0 += piece) {
    const int64_t b1 = b0 + piece < ldx ? b0 + piece : ldx;
    deviations(row, mean, b0, b1, dev);
    for (int64_t a0 = jfirst; a0 < rows_end && a0 < b1; a0 += piece) {
      int64_t a1 = a0 + piece < rows_end ? a0 + piece : rows_end;
      if (a1 > b1) a1 = b1;
      deviations(row, mean, a0, a1, scaled);
      scale(scaled, a1 - a0, coef, scaled);
      add_to_triangle<Real, 1>(&dev_row, &scaled_row, a0, a1, b0, b1, ldx, cross);
    }
  }
}

// ---- The kernel ----------------------------------------------------------------------------------
template <typename Real, unsigned E>
int32_t basic_kernel(int64_t first, int64_t end, int64_t n, int64_t jfirst, int64_t p,
                     int64_t ldx, const Real* x, const Real* w, int64_t /*reserved*/, Real* wsums,
                     Real* mean, Real* raw2, Real* raw3, Real* raw4, Real* cross) {
  constexpr bool kWeighted = (E & kWeightsBit) != 0;
  constexpr bool kContiguous = (E & kObservationMajorBit) != 0;
  constexpr bool kCross = (E & kCrossBit) != 0;
  using RowT = Row<Real, kContiguous>;
  if (first >= end) return 0;
  int64_t i = first;
  if constexpr (kWeighted) {
    while (i < end && !(load(w + i) > Real(0))) ++i;
    if (i == end) return 0;
  }
  Real W = load(wsums);
  const bool variables = jfirst < p;
  const int64_t rows_end = p < ldx ? p : ldx;
  const bool triangle = kCross && variables && jfirst < rows_end;
  const bool short_rows = ldx - jfirst <= kDeviationRow<Real>;

  auto row_of = [&](int64_t obs) {
    return kContiguous ? RowT{x + obs * ldx, 1} : RowT{x + obs, n};
  };
  // Asks for the values of later observations while the triangle is
  // visited: the next block's rows in observation-major data; in
  // variable-major data, one stream per variable, the line of each variable
  // that the blocks use 128 bytes later.
  auto prefetch_rows = [&](int64_t from, int64_t stop, int64_t count) {
    if constexpr (kContiguous) {
      if (from + count > stop) count = stop - from;
      if (count <= 0) return;
      const char* a = reinterpret_cast<const char*>(x + from * ldx + jfirst);
      const char* b = reinterpret_cast<const char*>(x + (from + count) * ldx);
      for (; a < b; a += 64) _mm_prefetch(a, _MM_HINT_T0);
    } else {
      const int64_t ahead = from + 128 / static_cast<int64_t>(sizeof(Real));
      if (ahead >= stop) return;
      for (int64_t j = jfirst; j < ldx; ++j)
        _mm_prefetch(reinterpret_cast<const char*>(x + j * n + ahead), _MM_HINT_T0);
    }
  };
  // W before the observation, its weight u, W' = W + u, r = 1/W' and the
  // cross-product coefficient (u*r)*W.
  struct Step {
    Real W, u, Wn, r, coef;
  };
  auto step_at = [&](int64_t obs, Real W_before) {
    Step k;
    k.W = W_before;
    if constexpr (kWeighted) k.u = load(w + obs);
    else k.u = Real(1);
    k.Wn = W_before + k.u;
    k.r = Real(1) / k.Wn;
    k.coef = (k.u * k.r) * W_before;
    return k;
  };
  Real s2 = load(wsums + 1), s3 = load(wsums + 2), s4 = load(wsums + 3);
  auto add_powers = [&s2, &s3, &s4](Real u) {
    const Real uu = u * u;
    s2 = s2 + uu;
    s3 = s3 + uu * u;
    s4 = s4 + (uu * u) * u;
  };

  if (!triangle) {
    for (; i < end; ++i) {
      const Step k = step_at(i, W);
      if (variables)
        update_row<Real, E, false>(row_of(i), jfirst, p, k.W, k.u, k.r, k.coef, mean, raw2, raw3, raw4);
      W = k.Wn;
      add_powers(k.u);
    }
  } else if (short_rows) {
    // Rows of deviations `stride` apart in the buffers, a block of `block`
    // observations (a multiple of four) filled four at a time.
    alignas(16) Real dev_values[kDeviationValues<Real>];
    alignas(16) Real scaled_values[kDeviationValues<Real>];
    const int64_t stride = (ldx - jfirst + 7) / 8 * 8;
    int64_t fit = kDeviationValues<Real> / stride;
    if (fit > kLargestBlock) fit = kLargestBlock;
    const int block = static_cast<int>(fit / kObservationBlock * kObservationBlock);
    Real* dev[kLargestBlock];
    Real* scaled[kLargestBlock];
    for (int o = 0; o < block; ++o) {
      dev[o] = dev_values + o * stride;
      scaled[o] = scaled_values + o * stride;
    }
    while (i < end) {
      const int count = end - i < block ? static_cast<int>(end - i) : block;
      for (int g = 0; g < count; g += kObservationBlock) {
        const int k = count - g < kObservationBlock ? count - g : kObservationBlock;
        const int64_t at = i + g;
        prefetch_rows(at + kObservationBlock, end, kObservationBlock);
        // The group's divisions first: they depend on the weights alone.
        Step steps[kObservationBlock];
        for (int o = 0; o < k; ++o) {
          steps[o] = step_at(at + o, W);
          W = steps[o].Wn;
          add_powers(steps[o].u);
        }
        // Variable-major values are first copied into the rows of deviations,
        // which the pass below turns into deviations in place.
        if constexpr (!kContiguous) stage_rows(x, n, at, k, jfirst, ldx, dev + g);
        for (int o = 0; o < k; ++o) {
          const Step& t = steps[o];
          Real* d = dev[g + o];
          // Deviations and moments in one pass over the rows that have both;
          // columns beyond p need deviations only, variables beyond ldx moments.
          auto pass = [&](const auto& row) {
            update_row<Real, E, true>(row, jfirst, rows_end, t.W, t.u, t.r, t.coef, mean, raw2,
                                      raw3, raw4, d, scaled[g + o]);
            if (ldx > p) deviations(row, mean, p, ldx, d + (p - jfirst));
          };
          if constexpr (kContiguous) pass(row_of(at + o));
          else pass(StagedRow<Real>{d, jfirst});
          if (p > ldx)
            update_row<Real, E, false>(row_of(at + o), ldx, p, t.W, t.u, t.r, t.coef, mean, raw2,
                                       raw3, raw4);
        }
      }
      // The block's cross products tile by tile; every element still takes
      // the observations in order, four at a time. A block of one group
      // visits the whole triangle at once.
      const int64_t tile = count > kObservationBlock ? kTriangleTile : ldx;
      for (int64_t b0 = jfirst; b0 < ldx; b0 += tile) {
        const int64_t b1 = ldx - b0 < tile ? ldx : b0 + tile;
        for (int64_t a0 = jfirst; a0 < rows_end && a0 < b1; a0 += tile) {
          int64_t a1 = rows_end - a0 < tile ? rows_end : a0 + tile;
          if (a1 > b1) a1 = b1;
          for (int g = 0; g < count; g += kObservationBlock) {
            const int k = count - g < kObservationBlock ? count - g : kObservationBlock;
            const Real* dev_rows[kObservationBlock];
            const Real* scaled_rows[kObservationBlock];
            for (int o = 0; o < k; ++o) {
              dev_rows[o] = dev[g + o] + (b0 - jfirst);
              scaled_rows[o] = scaled[g + o] + (a0 - jfirst);
            }
            add_to_triangle(k, dev_rows, scaled_rows, a0, a1, b0, b1, ldx, cross);
          }
        }
      }
      i += count;
    }
  } else {
    for (; i < end; ++i) {
      const RowT row = row_of(i);
      const Step k = step_at(i, W);
      add_long_row(row, mean, k.coef, jfirst, rows_end, ldx, cross);
      update_row<Real, E, false>(row, jfirst, p, k.W, k.u, k.r, k.coef, mean, raw2, raw3, raw4);
      W = k.Wn;
      add_powers(k.u);
    }
  }
  store(wsums, W);
  store(wsums + 1, s2);
  store(wsums + 2, s3);
  store(wsums + 3, s4);
  return 0;
}

// Entries 64 (count only) and 96 (weight sums only) read no observation:
// they are the routines of entries 0 and 32.
constexpr unsigned table_routine(unsigned e) { return e == 64 ? 0 : e == 96 ? 32 : e; }

}  // namespace kernels

// The 128 entries of a precision's kernel table, in index order.
#define QOR_SS_KERNEL(Real, e) &::qor_ss::kernels::basic_kernel<Real, ::qor_ss::kernels::table_routine(e)>
#define QOR_SS_KERNELS8(Real, e)                                                                \
  QOR_SS_KERNEL(Real, e), QOR_SS_KERNEL(Real, e + 1), QOR_SS_KERNEL(Real, e + 2),              \
      QOR_SS_KERNEL(Real, e + 3), QOR_SS_KERNEL(Real, e + 4), QOR_SS_KERNEL(Real, e + 5),      \
      QOR_SS_KERNEL(Real, e + 6), QOR_SS_KERNEL(Real, e + 7)
#define QOR_SS_KERNEL_TABLE(Real)                                                                  \
  {                                                                                                \
    QOR_SS_KERNELS8(Real, 0), QOR_SS_KERNELS8(Real, 8), QOR_SS_KERNELS8(Real, 16),                 \
        QOR_SS_KERNELS8(Real, 24), QOR_SS_KERNELS8(Real, 32), QOR_SS_KERNELS8(Real, 40),           \
        QOR_SS_KERNELS8(Real, 48), QOR_SS_KERNELS8(Real, 56), QOR_SS_KERNELS8(Real, 64),           \
        QOR_SS_KERNELS8(Real, 72), QOR_SS_KERNELS8(Real, 80), QOR_SS_KERNELS8(Real, 88),           \
        QOR_SS_KERNELS8(Real, 96), QOR_SS_KERNELS8(Real, 104), QOR_SS_KERNELS8(Real, 112),         \
        QOR_SS_KERNELS8(Real, 120)                                                                 \
  }

}  // namespace qor_ss
