// Central sums of orders 2 to 4 per variable for the basic-moment engine of
// both precisions, accumulated in double block by block about the running
// mean, and the pairwise merge of two threads' sums.
//
// Every variable j has a shift K_j, the same for every thread of a call: the
// stored mean when the call continues earlier results, else the value of
// the first observation that the moment kernels absorb. One thread's sums
// hold, for the observations absorbed so far with weights u_i and total W:
//   offset_j = sum u_i (x_ij - K_j) / W             (the mean less the shift)
//   m_k,j    = sum u_i (x_ij - K_j - offset_j)^k,   k = 2 .. order.
// Where the mean is large against the spread the differences x - K are
// exact or nearly so, and neither the offsets nor the sums carry the digits
// that the mean has in common with the data. (Central moments derived from
// running raw moments lose all of them: (mean/sd)^k is amplified rounding.)
//
// A block of at most kCentralBlock observations is summed about the offset a
// it starts from: S_k = sum u (x - K - a)^k for k = 1 .. order, with block
// weight B. The old sums are central about a (their first sum is 0), so the
// sums of all observations about a are A_k = m_k + S_k, and about the new
// offset a + h, h = S_1 / (W + B):
//   m_2 = A_2 - h S_1
//   m_3 = A_3 - 3h A_2 + 2h^2 S_1
//   m_4 = A_4 - 4h A_3 + 6h^2 A_2 - 3h^3 S_1.
// h is the step of the running mean that the block causes, small against
// the spread once the first block is in. Two threads' sums are combined by
// the weighted pairwise formulas of merge_central.
//
// A block absorbs the observations of [first, end) that the moment kernel
// absorbs for the same range: a weighted range first passes over its head of
// weights that are not greater than 0, and from the first positive weight on
// every observation counts, whatever its weight; a NaN or an infinity in x
// or a NaN weight makes the sums of its variables NaN. The loops take two
// elements at a time with unaligned loads (two observations of a variable,
// or two variables of an observation), the lanes fixed by the position in
// the block, so results do not depend on the alignment of any array.
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "stats/ss/ss_task.h"

namespace qor_ss {

// Observations per block: the offset a block is taken about is at most this
// many observations old. Sums that are still empty start with a block of
// kFirstBlock, which places the offset near the mean before long blocks are
// taken about it; observation-major blocks hold at most 16 KiB of data, so
// that the walks of the block for every four variables find it in cache.
inline constexpr int64_t kCentralBlock = 1024;
inline constexpr int64_t kFirstBlock = 32;

// One thread's central sums, in a block of the driver's workspace: the
// total weight and the sum of squared weights (in double, for the
// denominators of the estimates), then per variable the offset and the sums
// of orders 2 to `order`.
struct CentralSums {
  double* weight;
  double* weight2;
  double* offset;
  double* m2;
  double* m3;  // null below order 3
  double* m4;  // null below order 4
};

// Doubles of one thread's block, kept even so that every thread's arrays
// start on a 16-byte boundary of the 128-byte aligned workspace.
inline int64_t central_stride(int64_t p, int order) {
  const int64_t size = 2 + int64_t{order} * p;
  return size + (size & 1);
}

inline CentralSums central_sums_at(double* base, int64_t p, int order, int64_t t) {
  double* b = base + t * central_stride(p, order);
  CentralSums s;
  s.weight = b;
  s.weight2 = b + 1;
  s.offset = b + 2;
  s.m2 = s.offset + p;
  s.m3 = order >= 3 ? s.m2 + p : nullptr;
  s.m4 = order >= 4 ? s.m3 + p : nullptr;
  return s;
}

namespace central {

// Two consecutive elements as doubles.
inline __m128d load_pair(const double* a) { return _mm_loadu_pd(a); }
inline __m128d load_pair(const float* a) {
  int64_t bits;
  std::memcpy(&bits, a, sizeof bits);
  return _mm_cvtps_pd(_mm_castsi128_ps(_mm_cvtsi64_si128(bits)));
}
inline double lane_sum(__m128d v) { return _mm_cvtsd_f64(v) + _mm_cvtsd_f64(_mm_unpackhi_pd(v, v)); }

// The powers of one deviation e with weight u added to the block sums.
template <bool kWeighted, int kOrder, typename N>
inline void add_powers(N e, N u, N& s1, N& s2, N& s3, N& s4) {
  N t;
  if constexpr (kWeighted) t = u * e;
  else t = e;
  s1 = s1 + t;
  t = t * e;
  s2 = s2 + t;
  if constexpr (kOrder >= 3) {
    t = t * e;
    s3 = s3 + t;
  }
  if constexpr (kOrder >= 4) s4 = s4 + t * e;
}

// A block's sums about the offset a folded into one variable's sums, with
// r = 1 / (W + B).
template <int kOrder>
inline void fold(double s1, double s2, double s3, double s4, double r, double* offset,
                 double* m2, double* m3, double* m4) {
  const double h = s1 * r;
  const double a2 = *m2 + s2;
  if constexpr (kOrder >= 3) {
    const double a3 = *m3 + s3;
    if constexpr (kOrder >= 4) {
      const double a4 = *m4 + s4;
      *m4 = a4 - h * (4.0 * a3 - h * (6.0 * a2 - (3.0 * h) * s1));
    }
    *m3 = a3 - h * (3.0 * a2 - (2.0 * h) * s1);
  }
  *m2 = a2 - h * s1;
  *offset = *offset + h;
}

// First observation of [first, end) that the kernels absorb: the first
// positive weight of a weighted range.
template <typename Real>
inline int64_t first_absorbed(int64_t first, int64_t end, const Real* w) {
  if (w == nullptr) return first;
  while (first < end && !(load(w + first) > Real(0))) ++first;
  return first;
}

// The block's weight B, with its sum of squared weights added to the
// thread's; unweighted, B is the number of observations.
template <typename Real, bool kWeighted>
inline double block_weight(int64_t s, int64_t e, const Real* w, const CentralSums& sums) {
  double B = 0, B2 = 0;
  if constexpr (kWeighted) {
    for (int64_t i = s; i < e; ++i) {
      const double u = double(load(w + i));
      B = B + u;
      B2 = B2 + u * u;
    }
  } else {
    B = B2 = double(e - s);
  }
  *sums.weight2 = *sums.weight2 + B2;
  return B;
}

template <int kOrder>
inline void fold_at(double s1, double s2, double s3, double s4, double r, int64_t j,
                    const CentralSums& sums) {
  fold<kOrder>(s1, s2, s3, s4, r, sums.offset + j, sums.m2 + j,
               kOrder >= 3 ? sums.m3 + j : nullptr, kOrder >= 4 ? sums.m4 + j : nullptr);
}

// The two lanes of a pair's block sums folded into variables j and j + 1.
template <int kOrder>
inline void fold_pair(__m128d s1, __m128d s2, __m128d s3, __m128d s4, double r, int64_t j,
                      const CentralSums& sums) {
  alignas(16) double v[4][2];
  _mm_store_pd(v[0], s1);
  _mm_store_pd(v[1], s2);
  _mm_store_pd(v[2], s3);
  _mm_store_pd(v[3], s4);
  for (int l = 0; l < 2; ++l) fold_at<kOrder>(v[0][l], v[1][l], v[2][l], v[3][l], r, j + l, sums);
}

// Variable-major data (and observation-major data of one variable): each
// variable's block is contiguous, summed in two lanes, two pairs a step.
template <typename Real, bool kWeighted, int kOrder>
void variables_block(int64_t s, int64_t e, int64_t n, int64_t p, const Real* x, const Real* w,
                     const double* shift, const CentralSums& sums) {
  const double Wn = *sums.weight + block_weight<Real, kWeighted>(s, e, w, sums);
  const double r = 1.0 / Wn;
  for (int64_t j = 0; j < p; ++j) {
    const Real* column = x + j * n;
    const __m128d K = _mm_set1_pd(shift[j]), a = _mm_set1_pd(sums.offset[j]);
    const __m128d zero = _mm_setzero_pd();
    __m128d s1 = zero, s2 = zero, s3 = zero, s4 = zero;
    __m128d t1 = zero, t2 = zero, t3 = zero, t4 = zero;
    __m128d u0 = _mm_set1_pd(1.0), u1 = u0;
    int64_t i = s;
    for (; i + 4 <= e; i += 4) {
      const __m128d e0 = (load_pair(column + i) - K) - a;
      const __m128d e1 = (load_pair(column + i + 2) - K) - a;
      if constexpr (kWeighted) {
        u0 = load_pair(w + i);
        u1 = load_pair(w + i + 2);
      }
      add_powers<kWeighted, kOrder>(e0, u0, s1, s2, s3, s4);
      add_powers<kWeighted, kOrder>(e1, u1, t1, t2, t3, t4);
    }
    if (i + 2 <= e) {
      const __m128d e0 = (load_pair(column + i) - K) - a;
      if constexpr (kWeighted) u0 = load_pair(w + i);
      add_powers<kWeighted, kOrder>(e0, u0, s1, s2, s3, s4);
      i += 2;
    }
    double S1 = lane_sum(s1 + t1), S2 = lane_sum(s2 + t2), S3 = lane_sum(s3 + t3),
           S4 = lane_sum(s4 + t4);
    for (; i < e; ++i) {
      const double d = (double(load(column + i)) - shift[j]) - sums.offset[j];
      const double u = kWeighted ? double(load(w + i)) : 1.0;
      add_powers<kWeighted, kOrder>(d, u, S1, S2, S3, S4);
    }
    fold_at<kOrder>(S1, S2, S3, S4, r, j, sums);
  }
  *sums.weight = Wn;
}

// Observation-major data of several variables: the block is walked once
// per group of four variables (two lanes of two), their sums kept in
// registers, the rows `p` elements apart.
template <typename Real, bool kWeighted, int kOrder>
void observations_block(int64_t s, int64_t e, int64_t p, const Real* x, const Real* w,
                        const double* shift, const CentralSums& sums) {
  const double Wn = *sums.weight + block_weight<Real, kWeighted>(s, e, w, sums);
  const double r = 1.0 / Wn;
  const __m128d zero = _mm_setzero_pd();
  __m128d u = _mm_set1_pd(1.0);
  int64_t j = 0;
  for (; j + 4 <= p; j += 4) {
    const __m128d K0 = _mm_loadu_pd(shift + j), K1 = _mm_loadu_pd(shift + j + 2);
    const __m128d a0 = _mm_loadu_pd(sums.offset + j), a1 = _mm_loadu_pd(sums.offset + j + 2);
    __m128d s1 = zero, s2 = zero, s3 = zero, s4 = zero;
    __m128d t1 = zero, t2 = zero, t3 = zero, t4 = zero;
    for (int64_t i = s; i < e; ++i) {
      const Real* row = x + i * p + j;
      if constexpr (kWeighted) u = _mm_set1_pd(double(load(w + i)));
      add_powers<kWeighted, kOrder>((load_pair(row) - K0) - a0, u, s1, s2, s3, s4);
      add_powers<kWeighted, kOrder>((load_pair(row + 2) - K1) - a1, u, t1, t2, t3, t4);
    }
    fold_pair<kOrder>(s1, s2, s3, s4, r, j, sums);
    fold_pair<kOrder>(t1, t2, t3, t4, r, j + 2, sums);
  }
  if (j + 2 <= p) {
    const __m128d K0 = _mm_loadu_pd(shift + j), a0 = _mm_loadu_pd(sums.offset + j);
    __m128d s1 = zero, s2 = zero, s3 = zero, s4 = zero;
    for (int64_t i = s; i < e; ++i) {
      if constexpr (kWeighted) u = _mm_set1_pd(double(load(w + i)));
      add_powers<kWeighted, kOrder>((load_pair(x + i * p + j) - K0) - a0, u, s1, s2, s3, s4);
    }
    fold_pair<kOrder>(s1, s2, s3, s4, r, j, sums);
    j += 2;
  }
  if (j < p) {
    double S1 = 0, S2 = 0, S3 = 0, S4 = 0;
    for (int64_t i = s; i < e; ++i) {
      const double d = (double(load(x + i * p + j)) - shift[j]) - sums.offset[j];
      add_powers<kWeighted, kOrder>(d, kWeighted ? double(load(w + i)) : 1.0, S1, S2, S3, S4);
    }
    fold_at<kOrder>(S1, S2, S3, S4, r, j, sums);
  }
  *sums.weight = Wn;
}

// The observations of [first, end) that the moment kernel of the same range
// absorbs, block by block.
template <typename Real, bool kObservationRows, bool kWeighted, int kOrder>
void central_kernel(int64_t first, int64_t end, int64_t n, int64_t p, const Real* x,
                    const Real* w, const double* shift, const CentralSums& sums) {
  // Observation-major blocks: at most 16 KiB, at least 16 observations.
  int64_t length = kCentralBlock;
  if constexpr (kObservationRows) {
    const int64_t rows = 16384 / (p * int64_t{sizeof(Real)});
    length = rows < 16 ? 16 : rows < kCentralBlock ? rows : kCentralBlock;
  }
  int64_t next = *sums.weight == 0.0 && length > kFirstBlock ? kFirstBlock : length;
  for (int64_t s = first_absorbed(first, end, kWeighted ? w : nullptr); s < end;) {
    const int64_t e = end - s < next ? end : s + next;
    next = length;
    if constexpr (kObservationRows) observations_block<Real, kWeighted, kOrder>(s, e, p, x, w, shift, sums);
    else variables_block<Real, kWeighted, kOrder>(s, e, n, p, x, w, shift, sums);
    s = e;
  }
}

}  // namespace central

template <typename Real>
using CentralKernel = void (*)(int64_t first, int64_t end, int64_t n, int64_t p, const Real* x,
                               const Real* w, const double* shift, const CentralSums& sums);

// The kernels by 6*(observation rows) + 3*(weighted) + (order - 2).
// Observation-major data of one variable lie like variable-major data and
// take the variable-major kernels (central_kernel_for).
template <typename Real>
inline constexpr CentralKernel<Real> kCentralKernels[12] = {
    &central::central_kernel<Real, false, false, 2>, &central::central_kernel<Real, false, false, 3>,
    &central::central_kernel<Real, false, false, 4>, &central::central_kernel<Real, false, true, 2>,
    &central::central_kernel<Real, false, true, 3>,  &central::central_kernel<Real, false, true, 4>,
    &central::central_kernel<Real, true, false, 2>,  &central::central_kernel<Real, true, false, 3>,
    &central::central_kernel<Real, true, false, 4>,  &central::central_kernel<Real, true, true, 2>,
    &central::central_kernel<Real, true, true, 3>,   &central::central_kernel<Real, true, true, 4>,
};

template <typename Real>
inline CentralKernel<Real> central_kernel_for(bool observation_major, int64_t p, bool weighted,
                                              int order) {
  const int rows = observation_major && p > 1 ? 1 : 0;
  return kCentralKernels<Real>[6 * rows + 3 * (weighted ? 1 : 0) + (order - 2)];
}

// Thread b's sums merged into thread a's by the weighted pairwise formulas,
// with W = Wa + Wb, fa = Wa/W, fb = Wb/W and d the difference of the means:
//   m_2 = m_2a + m_2b + d^2 Wa fb
//   m_3 = m_3a + m_3b + d^3 Wa fb (fa - fb) + 3d (fa m_2b - fb m_2a)
//   m_4 = m_4a + m_4b + d^4 Wa fb (fa^2 - fa fb + fb^2)
//         + 6d^2 (fa^2 m_2b + fb^2 m_2a) + 4d (fa m_3b - fb m_3a).
inline void merge_central(int order, int64_t p, const CentralSums& a, const CentralSums& b) {
  const double Wa = *a.weight, Wb = *b.weight, W = Wa + Wb;
  const double r = 1.0 / W, fa = Wa * r, fb = Wb * r;
  const double cross = Wa * fb;
  for (int64_t j = 0; j < p; ++j) {
    const double d = b.offset[j] - a.offset[j], d2 = d * d;
    const double m2a = a.m2[j], m2b = b.m2[j];
    if (order >= 3) {
      const double m3a = a.m3[j], m3b = b.m3[j];
      if (order >= 4)
        a.m4[j] = (a.m4[j] + b.m4[j]) + (d2 * d2) * cross * ((fa * fa - fa * fb) + fb * fb) +
                  6.0 * d2 * ((fa * fa) * m2b + (fb * fb) * m2a) + 4.0 * d * (fa * m3b - fb * m3a);
      a.m3[j] = (m3a + m3b) + (d2 * d) * cross * (fa - fb) + 3.0 * d * (fa * m2b - fb * m2a);
    }
    a.m2[j] = (m2a + m2b) + d2 * cross;
    a.offset[j] = a.offset[j] + d * fb;
  }
  *a.weight = W;
  *a.weight2 = *a.weight2 + *b.weight2;
}

}  // namespace qor_ss
