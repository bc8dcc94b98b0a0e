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
  static V loadu(const float* p) { return _mm_loadu_ps(p); }
  static void storeu(float* p, V v) { _mm_storeu_ps(p, v); }
  static V broadcast(float a) { return _mm_set1_ps(a); }
  static V gather(const float* p, int64_t stride) {
    return _mm_set_ps(load(p + 3 * stride), load(p + 2 * stride), load(p + stride), load(p));
  }
};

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

// The moments of variables [j0, j1) for one observation.
template <typename Real, unsigned E, typename R>
inline void update_moments(const R& row, int64_t j0, int64_t j1, Real W, Real u, Real r,
                           Real* mean, Real* raw2, Real* raw3, Real* raw4) {
  constexpr unsigned kMoments = kMeanBit | kRaw2Bit | kRaw3Bit | kRaw4Bit;
  if constexpr ((E & kMoments) == 0) return;
  using L = Lanes<Real>;
  using V = typename L::V;
  const V Wv = L::broadcast(W), uv = L::broadcast(u), rv = L::broadcast(r);
  int64_t j = j0;
  for (; j + L::kWidth <= j1; j += L::kWidth) {
    V m{}, q2{}, q3{}, q4{};
    if constexpr ((E & kMeanBit) != 0) m = L::loadu(mean + j);
    if constexpr ((E & kRaw2Bit) != 0) q2 = L::loadu(raw2 + j);
    if constexpr ((E & kRaw3Bit) != 0) q3 = L::loadu(raw3 + j);
    if constexpr ((E & kRaw4Bit) != 0) q4 = L::loadu(raw4 + j);
    moment_values<E>(row.lanes(j), uv, Wv, rv, m, q2, q3, q4);
    if constexpr ((E & kMeanBit) != 0) L::storeu(mean + j, m);
    if constexpr ((E & kRaw2Bit) != 0) L::storeu(raw2 + j, q2);
    if constexpr ((E & kRaw3Bit) != 0) L::storeu(raw3 + j, q3);
    if constexpr ((E & kRaw4Bit) != 0) L::storeu(raw4 + j, q4);
  }
  for (; j < j1; ++j) {
    Real m{}, q2{}, q3{}, q4{};
    if constexpr ((E & kMeanBit) != 0) m = load(mean + j);
    if constexpr ((E & kRaw2Bit) != 0) q2 = load(raw2 + j);
    if constexpr ((E & kRaw3Bit) != 0) q3 = load(raw3 + j);
    if constexpr ((E & kRaw4Bit) != 0) q4 = load(raw4 + j);
    moment_values<E>(row.at(j), u, W, r, m, q2, q3, q4);
    if constexpr ((E & kMeanBit) != 0) store(mean + j, m);
    if constexpr ((E & kRaw2Bit) != 0) store(raw2 + j, q2);
    if constexpr ((E & kRaw3Bit) != 0) store(raw3 + j, q3);
    if constexpr ((E & kRaw4Bit) != 0) store(raw4 + j, q4);
  }
}

// ---- Cross products ------------------------------------------------------------------------
// Observations handled per visit of the triangle, and the longest row of
// deviations kept per observation (32 KiB of stack in either precision);
// longer rows take one observation at a time in pieces of that length.
inline constexpr int kObservationBlock = 4;
template <typename Real>
inline constexpr int64_t kDeviationRow = 4096 / sizeof(Real);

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
// x_b - m_b from b0 on, scaled[o] holds coef*(x_a - m_a) from a0 on.
template <typename Real, int K>
inline void add_to_triangle(const Real* const* dev, const Real* const* scaled, int64_t a0,
                            int64_t a1, int64_t b0, int64_t b1, int64_t ldx, Real* cross) {
  using L = Lanes<Real>;
  using V = typename L::V;
  for (int64_t b = b0 > a0 ? b0 : a0; b < b1; ++b) {
    Real* column = cross + b * ldx;
    const int64_t top = b + 1 < a1 ? b + 1 : a1;
    Real d[K];
    V dv[K];
    for (int o = 0; o < K; ++o) {
      d[o] = dev[o][b - b0];
      dv[o] = L::broadcast(d[o]);
    }
    int64_t a = a0;
    for (; a + 2 * L::kWidth <= top; a += 2 * L::kWidth) {
      V c0 = L::loadu(column + a), c1 = L::loadu(column + a + L::kWidth);
      for (int o = 0; o < K; ++o) {
        c0 = dv[o] * L::loadu(scaled[o] + (a - a0)) + c0;
        c1 = dv[o] * L::loadu(scaled[o] + (a - a0) + L::kWidth) + c1;
      }
      L::storeu(column + a, c0);
      L::storeu(column + a + L::kWidth, c1);
    }
    for (; a < top; ++a) {
      Real c = load(column + a);
      for (int o = 0; o < K; ++o) c = d[o] * scaled[o][a - a0] + c;
      store(column + a, c);
    }
  }
}

template <typename Real>
inline void add_to_triangle(int k, const Real* const* dev, const Real* const* scaled, int64_t a0,
                            int64_t a1, int64_t b0, int64_t b1, int64_t ldx, Real* cross) {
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
  Real W = load(wsums), s2 = load(wsums + 1), s3 = load(wsums + 2), s4 = load(wsums + 3);
  const bool variables = jfirst < p;
  const int64_t rows_end = p < ldx ? p : ldx;
  const bool triangle = kCross && variables && jfirst < rows_end;
  const bool short_rows = ldx - jfirst <= kDeviationRow<Real>;

  auto row_of = [&](int64_t obs) {
    return kContiguous ? RowT{x + obs * ldx, 1} : RowT{x + obs, n};
  };
  // W, the sums and the moments of one observation; returns its cross-product
  // coefficient (u*r)*W.
  auto absorb = [&](int64_t obs, const RowT& row) {
    Real u;
    if constexpr (kWeighted) u = load(w + obs);
    else u = Real(1);
    const Real Wn = W + u;
    const Real r = Real(1) / Wn;
    const Real coef = (u * r) * W;
    if (variables) update_moments<Real, E>(row, jfirst, p, W, u, r, mean, raw2, raw3, raw4);
    W = Wn;
    const Real uu = u * u;
    s2 = s2 + uu;
    s3 = s3 + uu * u;
    s4 = s4 + (uu * u) * u;
    return coef;
  };

  if (!triangle) {
    for (; i < end; ++i) absorb(i, row_of(i));
  } else if (short_rows) {
    alignas(16) Real dev[kObservationBlock][kDeviationRow<Real>];
    alignas(16) Real scaled[kObservationBlock][kDeviationRow<Real>];
    const Real* dev_rows[kObservationBlock];
    const Real* scaled_rows[kObservationBlock];
    for (int o = 0; o < kObservationBlock; ++o) {
      dev_rows[o] = dev[o];
      scaled_rows[o] = scaled[o];
    }
    while (i < end) {
      const int k = end - i < kObservationBlock ? static_cast<int>(end - i) : kObservationBlock;
      for (int o = 0; o < k; ++o) {
        const RowT row = row_of(i + o);
        // The deviations read the means before this observation's update.
        deviations(row, mean, jfirst, ldx, dev[o]);
        const Real coef = absorb(i + o, row);
        scale(dev[o], rows_end - jfirst, coef, scaled[o]);
      }
      add_to_triangle(k, dev_rows, scaled_rows, jfirst, rows_end, jfirst, ldx, ldx, cross);
      i += k;
    }
  } else {
    for (; i < end; ++i) {
      const RowT row = row_of(i);
      // Coefficient first, from the W before the observation.
      Real u;
      if constexpr (kWeighted) u = load(w + i);
      else u = Real(1);
      const Real coef = (u * (Real(1) / (W + u))) * W;
      add_long_row(row, mean, coef, jfirst, rows_end, ldx, cross);
      absorb(i, row);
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
