// The basic-moment engine of both precisions: estimator entry, driver and
// worker as one template over the element type, with a traits record for
// what the two precisions do apart (their BLAS routines, square roots and
// divisions in double for the single-precision correlations, the diagonal
// form of the single merge for p = 3 to 5).
//
// The entry checks the task and turns the estimate mask into flags; the
// driver obtains every workspace first (so that a failure leaves the
// caller's arrays as they were), turns the results already in the task back
// into accumulators, runs the worker on T threads, merges the threads'
// accumulators into thread 0's in thread order and writes the estimates;
// estimates of a fresh call that overflowed on finite data are then
// recomputed from scaled data (basic_rescale.h).
// Accumulators: the weight sums W, sum w^2, w^3, w^4 per thread, the running
// means of x .. x^4 per variable, the matrix S of centred cross products,
// pair j <= k at S[k*p + j], and, when central moments or what is derived
// from them are asked for, the central sums of central_sums.h (in double in
// both precisions), which carry those estimates instead of the raw moments.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "qor_rng.h"
#include "stats/ss/basic_kernels.h"
#include "stats/ss/central_sums.h"
#include "stats/ss/ss_task.h"

namespace qor_ss {

template <typename Real>
struct JoxSSBasicContext {
  int64_t dimension;
  int64_t count;
  const Real* observations;
  const Real* weights;  // null: every weight 1
  Real* weightSums;     // 4 per thread: W, sum w^2, w^3, w^4
  Real* mean0;          // thread 0's arrays; null when not asked for
  Real* raw2_0;
  Real* raw3_0;
  Real* raw4_0;
  Real* cross0;
  Real* meanPartial;  // threads t >= 1: base + (t-1)*p, and (t-1)*p*p for S
  Real* raw2Partial;
  Real* raw3Partial;
  Real* raw4Partial;
  Real* crossPartial;
  const int32_t* momentFlags;  // mean, raw 2, raw 3, raw 4
  int32_t layout;              // 1 variable-major, 0 observation-major
  int32_t covariance;
  int32_t correlation;
  int32_t rawSums;  // cross products by BLAS, block by block
  int32_t status;   // a failing worker stores its negative status
  // Weighted raw sums: the scaled copy of one block, scratchRows*p elements
  // per thread, obtained by the driver.
  Real* scratch;
  int64_t scratchRows;
  // Central sums: the highest order asked for (0: none), the shift of every
  // variable, and the threads' sums (thread t's at central_sums_at(central,
  // p, order, t)).
  int32_t centralOrder;
  const double* shift;
  double* central;
};

// What the precisions do apart: their kernel table, worker and driver (the
// named functions of each precision), BLAS routines and estimate formulas.
// The level-2 and level-3 products of each precision that the engine calls:
// the rank-one update, the rank-k update and the general product of the
// upper triangle, each adding to its matrix.
template <typename Real>
struct BasicBlas {
  static void syr(int64_t p, Real alpha, const Real* x, Real* a) {
    const int64_t one = 1;
    by_precision<Real>(qor_blas_dsyr, qor_blas_ssyr)("u", &p, &alpha, x, &one, a, &p, 1);
  }
  static void syrk(const char* trans, int64_t p, int64_t k, const Real* a, int64_t lda, Real* c) {
    const Real one = 1;
    by_precision<Real>(qor_blas_dsyrk, qor_blas_ssyrk)("u", trans, &p, &k, &one, a, &lda, &one, c, &p,
                                                       1, 1);
  }
  static void gemm(const char* ta, const char* tb, int64_t p, int64_t k, const Real* a, int64_t lda,
                   const Real* b, int64_t ldb, Real* c) {
    const Real one = 1;
    by_precision<Real>(qor_blas_dgemm, qor_blas_sgemm)(ta, tb, &p, &p, &k, &one, a, &lda, b, &ldb, &one,
                                                       c, &p, 1, 1);
  }
};

template <typename Real>
struct BasicTraits;

using BasicDriver = int32_t (*)(JoxSSTask* task, const int32_t* momentFlags, int32_t covariance,
                                int32_t correlation, int32_t layout, const int32_t* centralFlags,
                                int32_t kurtosis, int32_t skewness, int32_t variation,
                                int32_t rawSums, const ThreadingServiceTable* threading);

// Observations per block of the raw-sums path: 256 KiB of elements, at least
// 128 observations.
template <typename Real>
inline int64_t raw_sums_block(int64_t p) {
  const uint64_t rows = uint64_t{0x40000} / (uint64_t{sizeof(Real)} * static_cast<uint64_t>(p));
  return rows < 128 ? 128 : static_cast<int64_t>(rows);
}

// ---- Worker -------------------------------------------------------------------------------------
template <typename Real>
void basic_worker(int64_t t, int64_t /*ignored*/, int64_t T, void* context) {
  using Tr = BasicTraits<Real>;
  JoxSSBasicContext<Real>& c = *static_cast<JoxSSBasicContext<Real>*>(context);
  const int64_t p = c.dimension, n = c.count;
  const int64_t q = n / T;
  const int64_t first = t * q;
  const int64_t end = t >= T - 1 ? n : (t + 1) * q;
  Real* wsums = c.weightSums + 4 * t;
  auto part = [&](Real* zero, Real* base, int64_t size) -> Real* {
    if (t == 0) return zero;
    return base == nullptr ? nullptr : base + (t - 1) * size;
  };
  Real* mean = part(c.mean0, c.meanPartial, p);
  Real* raw2 = part(c.raw2_0, c.raw2Partial, p);
  Real* raw3 = part(c.raw3_0, c.raw3Partial, p);
  Real* raw4 = part(c.raw4_0, c.raw4Partial, p);
  Real* cross = part(c.cross0, c.crossPartial, p * p);
  const Real* x = c.observations;
  const Real* w = c.weights;
  const int32_t* f = c.momentFlags;
  const unsigned index = (c.layout == 0 ? kObservationMajorBit : 0) |
                         (w != nullptr ? kWeightsBit : 0) | (f[0] ? kMeanBit : 0) |
                         (f[1] ? kRaw2Bit : 0) | (f[2] ? kRaw3Bit : 0) | (f[3] ? kRaw4Bit : 0);
  const bool matrix = c.covariance || c.correlation;
  const BasicKernel<Real>* table = Tr::kernels();
  const int order = c.centralOrder;
  const bool observationMajor = c.layout == 0;
  CentralSums central{};
  CentralKernel<Real> centralKernel = nullptr;
  if (order > 0) {
    central = central_sums_at(c.central, p, order, t);
    centralKernel = central_kernel_for<Real>(observationMajor, p, w != nullptr, order);
  }
  const int64_t rows = raw_sums_block<Real>(p);

  if (!matrix || !c.rawSums) {
    const BasicKernel<Real> kernel = table[index | (matrix ? kCrossBit : 0)];
    auto run = [&](int64_t s0, int64_t s1) {
      const int32_t status = kernel(s0, s1, n, 0, p, p, x, w, 0, wsums, mean, raw2, raw3, raw4, cross);
      if (status < 0) __atomic_store_n(&c.status, status, __ATOMIC_RELAXED);
    };
    if (order == 0) {
      run(first, end);
      return;
    }
    // Block by block, each block read by the kernel and then by the central
    // sums while it is in cache. A block after the first starts at a
    // positive weight, so that the kernel skips nothing there: the kernel's
    // results are those of one call over the whole range.
    for (int64_t s0 = first; s0 < end;) {
      int64_t s1 = end - s0 < rows ? end : s0 + rows;
      if (w != nullptr)
        while (s1 < end && !(load(w + s1) > Real(0))) ++s1;
      run(s0, s1);
      centralKernel(s0, s1, n, p, x, w, c.shift, central);
      s0 = s1;
    }
    return;
  }

  // Raw sums: S + W m m^T, then the blocks' x x^T (weighted: w x x^T), then
  // back about the final means.
  const BasicKernel<Real> kernel = table[index];
  Tr::syr(p, load(wsums), mean, cross);
  Real* scratch = w == nullptr ? nullptr : c.scratch + t * c.scratchRows * p;
  for (int64_t s0 = first; s0 < end;) {
    const int64_t len = end - s0 < rows ? end - s0 : rows;
    kernel(s0, s0 + len, n, 0, p, p, x, w, 0, wsums, mean, raw2, raw3, raw4, nullptr);
    if (order > 0) centralKernel(s0, s0 + len, n, p, x, w, c.shift, central);
    if (w == nullptr) {
      if (c.layout == 0) Tr::syrk("n", p, len, x + s0 * p, p, cross);
      else Tr::syrk("t", p, len, x + s0, n, cross);
    } else {
      // Only what the block's kernel call absorbed: from its first positive
      // weight on.
      int64_t s1 = s0;
      while (s1 < s0 + len && !(load(w + s1) > Real(0))) ++s1;
      const int64_t k = s0 + len - s1;
      if (k > 0) {
        if (c.layout == 0) {
          for (int64_t r = 0; r < k; ++r) {
            const Real wr = load(w + s1 + r);
            for (int64_t j = 0; j < p; ++j) scratch[r * p + j] = wr * load(x + (s1 + r) * p + j);
          }
          Tr::gemm("n", "t", p, k, scratch, p, x + s1 * p, p, cross);
        } else {
          for (int64_t j = 0; j < p; ++j)
            for (int64_t r = 0; r < k; ++r)
              scratch[j * k + r] = load(x + j * n + s1 + r) * load(w + s1 + r);
          Tr::gemm("t", "n", p, k, scratch, k, x + s1, n, cross);
        }
      }
    }
    s0 += len;
  }
  Tr::syr(p, -load(wsums), mean, cross);
}

// ---- Driver ------------------------------------------------------------------------------------
namespace engine {

inline bool product(uint64_t& out, uint64_t a, uint64_t b, uint64_t c = 1) {
  return !__builtin_mul_overflow(a, b, &out) && !__builtin_mul_overflow(out, c, &out);
}

// +0.0 in count elements at any alignment.
template <typename Real>
inline void zero(Real* a, uint64_t count) {
  std::memset(static_cast<void*>(a), 0, count * sizeof(Real));
}

// Visits the pairs j <= k of a p x p matrix in the order of a storage
// layout, with the position of each pair: full storage gives the position
// of (j, k) only, packed storage the packed position.
template <typename Visit>
inline void for_each_pair(MatrixLayout layout, int64_t p, Visit visit) {
  int64_t pos = 0;
  switch (layout) {
    case MatrixLayout::kFull:
      for (int64_t k = 0; k < p; ++k)
        for (int64_t j = 0; j <= k; ++j) visit(j, k, j * p + k);
      break;
    case MatrixLayout::kPackedColumns:
      for (int64_t k = 0; k < p; ++k)
        for (int64_t j = 0; j <= k; ++j) visit(j, k, pos++);
      break;
    case MatrixLayout::kPackedRows:
      for (int64_t j = 0; j < p; ++j)
        for (int64_t k = j; k < p; ++k) visit(j, k, pos++);
      break;
  }
}

}  // namespace engine
}  // namespace qor_ss

#include "stats/ss/basic_rescale.h"

namespace qor_ss {

template <typename Real>
int32_t basic_run(JoxSSTask* task, const int32_t* momentFlags, int32_t covariance,
                  int32_t correlation, int32_t layout, const int32_t* centralFlags,
                  int32_t kurtosis, int32_t skewness, int32_t variation, int32_t rawSums,
                  const ThreadingServiceTable* threading, bool rescue) {
  using Tr = BasicTraits<Real>;
  using engine::zero;
  using engine::product;
  const uint32_t width = task->intWidth;
  const int64_t p = task_dimension(task);
  const int64_t n = task_count(task);
  const void* indices = task->varIndices;
  const Real* weights = static_cast<const Real*>(task->weights);
  Real* weightSums = static_cast<Real*>(task->weightSums);
  const bool matrix = covariance || correlation;
  auto selected = [&](int64_t j) { return variable_selected(indices, width, j); };

  Real* const taskMoments[4] = {static_cast<Real*>(task->estMean), static_cast<Real*>(task->estRaw2),
                                static_cast<Real*>(task->estRaw3), static_cast<Real*>(task->estRaw4)};
  int moments = 0;
  for (int q = 0; q < 4; ++q) moments += momentFlags[q] != 0;

  // Thread count: at least 1000 observations a thread.
  int64_t T = offered_threads(threading);
  if (n / T < 1000) {
    T = n / 1000;
    if (T == 0) T = 1;
  }

  // The matrix that carries the running S between calls.
  Real* source = static_cast<Real*>(covariance ? task->estCov : task->estCor);
  const MatrixLayout sourceLayout =
      matrix ? matrix_layout(storage_word(task, covariance ? task->covStorage : task->corStorage))
             : MatrixLayout::kFull;
  const bool inPlace = matrix && sourceLayout == MatrixLayout::kFull && indices == nullptr;

  // Every workspace before any caller array changes.
  const uint64_t up = static_cast<uint64_t>(p), uT = static_cast<uint64_t>(T);
  uint64_t pp = 0, partialSize = 0, scratchSize = 0;
  Workspace sumsBlock, matrixBlock, partialBlock, copiesBlock, scratchBlock;
  if (!product(pp, up, up) || !sumsBlock.take(4 * uT, sizeof(Real))) return JOX_SS_ERROR_MEMORY;
  if (matrix && !inPlace && !matrixBlock.take(pp, sizeof(Real))) return JOX_SS_ERROR_MEMORY;
  uint64_t partialRow = 0;
  if (T >= 2) {
    if (__builtin_add_overflow(static_cast<uint64_t>(moments) * up, matrix ? pp : 0, &partialRow) ||
        !product(partialSize, uT - 1, partialRow))
      return JOX_SS_ERROR_MEMORY;
    if (partialSize > 0 && !partialBlock.take(partialSize, sizeof(Real)))
      return JOX_SS_ERROR_MEMORY;
  }
  if (indices != nullptr && moments > 0 &&
      !copiesBlock.take(static_cast<uint64_t>(moments) * up, sizeof(Real)))
    return JOX_SS_ERROR_MEMORY;
  int64_t scratchRows = 0;
  if (matrix && rawSums && weights != nullptr) {
    const int64_t longest = n - (T - 1) * (n / T);
    scratchRows = raw_sums_block<Real>(p);
    if (scratchRows > longest) scratchRows = longest;
    if (!product(scratchSize, uT, static_cast<uint64_t>(scratchRows), up) ||
        !scratchBlock.take(scratchSize, sizeof(Real)))
      return JOX_SS_ERROR_MEMORY;
  }
  // Central sums up to the highest order asked for: the shifts, then one
  // block per thread.
  const int order = centralFlags[3] ? 4 : centralFlags[2] ? 3 : centralFlags[1] ? 2 : 0;
  const bool observationMajor = layout == 0;
  Workspace centralBlock;
  if (order > 0) {
    const uint64_t stride = static_cast<uint64_t>(central_stride(p, order));
    uint64_t size = 0;
    if (!product(size, uT, stride) || __builtin_add_overflow(size, up + (up & 1), &size) ||
        !centralBlock.take(size, sizeof(double)))
      return JOX_SS_ERROR_MEMORY;
  }

  // Weight sums: thread 0 continues from the task's W and W2.
  Real* sums = sumsBlock.as<Real>();
  zero(sums, 4 * uT);
  if (weightSums != nullptr) {
    sums[0] = load(weightSums);
    sums[1] = load(weightSums + 1);
  }
  const Real W0 = sums[0], W20 = sums[1];

  // The accumulator matrix S, turned back from covariance or correlation
  // into centred cross products.
  Real* S = nullptr;
  if (matrix) {
    S = inPlace ? source : matrixBlock.as<Real>();
    if (!inPlace) {
      if (sourceLayout == MatrixLayout::kFull) {
        std::memcpy(S, source, pp * sizeof(Real));
      } else {
        engine::for_each_pair(sourceLayout, p, [&](int64_t j, int64_t k, int64_t pos) {
          const Real v = load(source + pos);
          S[j * p + k] = v;
          S[k * p + j] = v;
        });
      }
    }
    const Real f = Tr::restart_matrix(W0) ? Real(0) : W0 - W20 / W0;
    if (f == Real(0)) {
      // Nothing absorbed yet, or a single weighted observation, whose stored
      // covariance and correlation are 0/0: its cross products are 0.
      zero(S, pp);
    } else {
      if (covariance) {
        for (uint64_t e = 0; e < pp; ++e) store(S + e, load(S + e) * f);
      } else {
        // The diagonal holds the variances: the off-diagonal values read it
        // before it is scaled. A variable without spread has cross products
        // of 0 with every other one; its stored correlations are 0/0.
        for (int64_t i = 0; i < p; ++i)
          for (int64_t j = 0; j < p; ++j)
            if (i != j) {
              const Real cii = load(S + i * p + i), cjj = load(S + j * p + j);
              store(S + i * p + j, cii == Real(0) || cjj == Real(0)
                                       ? Real(0)
                                       : Tr::cross_from_correlation(load(S + i * p + j), f, cii, cjj));
            }
        for (int64_t i = 0; i < p; ++i) store(S + i * p + i, load(S + i * p + i) * f);
      }
    }
  }

  // The central sums: thread 0 continues the stored estimates about the
  // stored means, every other thread starts empty.
  double* shift = nullptr;
  double* centralBase = nullptr;
  if (order > 0) {
    shift = centralBlock.as<double>();
    centralBase = shift + (up + (up & 1));
    zero(centralBase, uT * static_cast<uint64_t>(central_stride(p, order)));
    const CentralSums s0 = central_sums_at(centralBase, p, order, 0);
    if (W0 == Real(0)) {
      // Shifts from the first observation the kernels absorb (0 when none is).
      const int64_t i0 = central::first_absorbed(int64_t{0}, n, weights);
      const Real* x = static_cast<const Real*>(task->observations);
      for (int64_t j = 0; j < p; ++j)
        shift[j] = i0 == n ? 0.0 : double(load(observationMajor ? x + i0 * p + j : x + j * n + i0));
    } else {
      // The stored central moments back into sums about the stored means.
      // An order that was not asked for has no stored moment and is taken
      // from the stored raw moments; a stored variance of a single weighted
      // observation (0/0) stands for a sum of 0.
      const double W = double(W0), unbiased = W - double(W20) / W;
      Real* const stored[3] = {static_cast<Real*>(task->estCentral2),
                               static_cast<Real*>(task->estCentral3),
                               static_cast<Real*>(task->estCentral4)};
      *s0.weight = W;
      *s0.weight2 = double(W20);
      for (int64_t j = 0; j < p; ++j) {
        const double m = double(load(taskMoments[0] + j));
        const double r2 = taskMoments[1] ? double(load(taskMoments[1] + j)) : 0.0;
        const double r3 = taskMoments[2] ? double(load(taskMoments[2] + j)) : 0.0;
        shift[j] = m;
        if (centralFlags[1]) s0.m2[j] = unbiased == 0.0 ? 0.0 : double(load(stored[0] + j)) * unbiased;
        else s0.m2[j] = (r2 - m * m) * W;
        if (order >= 3) {
          if (centralFlags[2]) s0.m3[j] = double(load(stored[1] + j)) * W;
          else s0.m3[j] = (((-3.0 * r2) + (2.0 * m) * m) * m + r3) * W;
        }
        if (order >= 4) s0.m4[j] = double(load(stored[2] + j)) * W;
      }
    }
  }

  // Thread 0's moments: the task's arrays, or copies when an index array
  // selects what is written back.
  Real* moment0[4] = {nullptr, nullptr, nullptr, nullptr};
  for (int q = 0, slot = 0; q < 4; ++q) {
    if (!momentFlags[q]) continue;
    if (indices == nullptr) {
      moment0[q] = taskMoments[q];
    } else {
      moment0[q] = copiesBlock.as<Real>() + static_cast<int64_t>(slot++) * p;
      std::memcpy(moment0[q], taskMoments[q], up * sizeof(Real));
    }
    if (W0 == Real(0)) zero(moment0[q], up);
  }

  // The other threads' accumulators, zeroed, in one block.
  Real* partialBase[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
  if (partialSize > 0) {
    Real* next = partialBlock.as<Real>();
    zero(next, partialSize);
    for (int q = 0; q < 4; ++q)
      if (momentFlags[q]) {
        partialBase[q] = next;
        next += (T - 1) * p;
      }
    if (matrix) partialBase[4] = next;
  }

  JoxSSBasicContext<Real> context{p,
                                  n,
                                  static_cast<const Real*>(task->observations),
                                  weights,
                                  sums,
                                  moment0[0],
                                  moment0[1],
                                  moment0[2],
                                  moment0[3],
                                  S,
                                  partialBase[0],
                                  partialBase[1],
                                  partialBase[2],
                                  partialBase[3],
                                  partialBase[4],
                                  momentFlags,
                                  layout,
                                  covariance,
                                  correlation,
                                  rawSums,
                                  0,
                                  scratchBlock.as<Real>(),
                                  scratchRows,
                                  order,
                                  shift,
                                  centralBase};
  run_on_threads(threading, T, &context, Tr::worker);
  if (context.status < 0) return context.status;

  // Merge threads 1 .. T-1 into thread 0, in thread order.
  for (int64_t t = 1; t < T; ++t) {
    const Real Wa = sums[0], Wb = sums[4 * t];
    if (Wb == Real(0)) continue;
    if (matrix) {
      const Real c = Wa == Real(0) ? Real(0) : (Wb * Wa) / (Wb + Wa);
      const Real* ma = moment0[0];
      const Real* mb = partialBase[0] + (t - 1) * p;
      const Real* Sb = partialBase[4] + (t - 1) * p * p;
      const bool diagonalForm = Tr::diagonal_merge_form(p);
      for (int64_t k = 0; k < p; ++k) {
        for (int64_t j = 0; j <= k; ++j) {
          Real* s = S + k * p + j;
          const Real sb = Sb[k * p + j];
          if (j == k && diagonalForm) {
            const Real a = load(ma + k), b = mb[k];
            const Real d = ((a - b) - b) * a + b * b;
            store(s, k == 0 ? ((d * c) + sb) + load(s) : (load(s) + sb) + d * c);
          } else {
            const Real e = mb[j] - load(ma + j);
            store(s, (load(s) + sb) + (Tr::negate(e) * load(ma + k) + e * mb[k]) * c);
          }
        }
      }
    }
    const Real r = Real(1) / (Wb + Wa);
    for (int q = 0; q < 4; ++q) {
      if (!momentFlags[q]) continue;
      Real* a = moment0[q];
      const Real* b = partialBase[q] + (t - 1) * p;
      for (int64_t j = 0; j < p; ++j) store(a + j, (Wb * b[j] + Wa * load(a + j)) * r);
    }
    sums[0] = Wa + Wb;
    for (int l = 1; l < 4; ++l) sums[l] = sums[l] + sums[4 * t + l];
  }

  // The threads' central sums, in thread order, leaving out the threads
  // that the merge above leaves out.
  if (order > 0) {
    const CentralSums s0 = central_sums_at(centralBase, p, order, 0);
    for (int64_t t = 1; t < T; ++t)
      if (sums[4 * t] != Real(0))
        merge_central(order, p, s0, central_sums_at(centralBase, p, order, t));
  }

  // With an index array only the selected variables' moments go back.
  if (indices != nullptr) {
    for (int q = 0; q < 4; ++q)
      if (momentFlags[q])
        for (int64_t j = 0; j < p; ++j)
          if (selected(j)) store(taskMoments[q] + j, moment0[q][j]);
  }

  // Central moments and what is derived from them, from the central sums and
  // their weight sums, in double: the second moment the unbiased weighted
  // variance m_2 / (W - W2/W), the third and fourth the plain weighted
  // moments m_k / W, kurtosis and skewness these over powers of the unbiased
  // variance.
  const Real W = sums[0], W2 = sums[1];
  if (order > 0) {
    const CentralSums s0 = central_sums_at(centralBase, p, order, 0);
    const double Wd = *s0.weight, unbiased = Wd - *s0.weight2 / Wd;
    Real* const out[6] = {static_cast<Real*>(task->estCentral2), static_cast<Real*>(task->estCentral3),
                          static_cast<Real*>(task->estCentral4), static_cast<Real*>(task->estKurtosis),
                          static_cast<Real*>(task->estSkewness), static_cast<Real*>(task->estVariation)};
    auto put = [](Real* a, int64_t j, double v) {
      const Real r = static_cast<Real>(v);
      store(a + j, r);
    };
    for (int64_t j = 0; j < p; ++j) {
      if (!selected(j)) continue;
      const double c2 = s0.m2[j] / unbiased;
      const double c3 = order >= 3 ? s0.m3[j] / Wd : 0.0;
      const double c4 = order >= 4 ? s0.m4[j] / Wd : 0.0;
      if (centralFlags[1]) put(out[0], j, c2);
      if (centralFlags[2]) put(out[1], j, c3);
      if (centralFlags[3]) put(out[2], j, c4);
      if (kurtosis) put(out[3], j, c4 / (c2 * c2) - 3.0);
      if (skewness) put(out[4], j, c3 / __joxdSqrt((c2 * c2) * c2));
      if (variation) put(out[5], j, __joxdSqrt(c2) / double(load(taskMoments[0] + j)));
    }
  }

  // Estimates that overflowed on finite data are recomputed at the end (a
  // call that starts from nothing only); what they are found by reads the
  // cross products before the matrix estimates overwrite them.
  rescale::Rescue<Real> rescuer;
  bool rescuing = false;
  if (rescue && W0 == Real(0)) {
    Real* const derived[6] = {static_cast<Real*>(task->estCentral2), static_cast<Real*>(task->estCentral3),
                              static_cast<Real*>(task->estCentral4), static_cast<Real*>(task->estKurtosis),
                              static_cast<Real*>(task->estSkewness), static_cast<Real*>(task->estVariation)};
    const rescale::Estimates<Real> e{p,        indices,  width,    moment0,  derived,    centralFlags,
                                     kurtosis, skewness, variation, S,       correlation};
    rescuing = (rescale::suspected(e) || rescale::weight_sums_out_of_range(weights, W, W2)) &&
               rescuer.prepare(e, task, layout, W, W2);
  }

  // Correlation before covariance: S may be the covariance array itself.
  const Real F = W > Real(0) ? Real(1) / (W - W2 / W) : Real(1);
  if (correlation) {
    Real* cor = static_cast<Real*>(task->estCor);
    const MatrixLayout corLayout = matrix_layout(storage_word(task, task->corStorage));
    auto value = [&](int64_t j, int64_t k) {
      return j == k ? F * load(S + k * p + k)
                    : Tr::correlation(load(S + k * p + j), load(S + j * p + j), load(S + k * p + k));
    };
    if (corLayout == MatrixLayout::kFull) {
      // Every off-diagonal value first: they read the diagonal sums.
      for (int64_t k = 0; k < p; ++k)
        for (int64_t j = 0; j < k; ++j)
          if (selected(j) && selected(k)) {
            const Real v = value(j, k);
            store(cor + j * p + k, v);
            store(cor + k * p + j, v);
          }
      for (int64_t k = 0; k < p; ++k)
        if (selected(k)) store(cor + k * p + k, value(k, k));
    } else {
      engine::for_each_pair(corLayout, p, [&](int64_t j, int64_t k, int64_t pos) {
        if (selected(j) && selected(k)) store(cor + pos, value(j, k));
      });
    }
  }
  if (covariance) {
    Real* cov = static_cast<Real*>(task->estCov);
    const MatrixLayout covLayout = matrix_layout(storage_word(task, task->covStorage));
    engine::for_each_pair(covLayout, p, [&](int64_t j, int64_t k, int64_t pos) {
      if (!selected(j) || !selected(k)) return;
      const Real v = F * load(S + k * p + j);
      store(cov + pos, v);
      if (covLayout == MatrixLayout::kFull) store(cov + k * p + j, v);
    });
  }

  if (weightSums != nullptr) {
    store(weightSums, sums[0]);
    store(weightSums + 1, sums[1]);
  }
  if (rescuing)
    rescuer.finish(task, momentFlags, covariance, correlation, layout, centralFlags, kurtosis,
                   skewness, variation, rawSums, threading, W20);
  return JOX_SS_OK;
}

template <typename Real>
int32_t basic_driver(JoxSSTask* task, const int32_t* momentFlags, int32_t covariance,
                     int32_t correlation, int32_t layout, const int32_t* centralFlags,
                     int32_t kurtosis, int32_t skewness, int32_t variation, int32_t rawSums,
                     const ThreadingServiceTable* threading) {
  return basic_run<Real>(task, momentFlags, covariance, correlation, layout, centralFlags, kurtosis,
                         skewness, variation, rawSums, threading, true);
}

// ---- Entry -----------------------------------------------------------------------------------------
namespace engine {

// Result fields in the order in which they are checked, the status when one
// is missing, and per estimate bit the fields it needs.
struct ResultField {
  size_t offset;
  int32_t missing;
};
inline constexpr ResultField kResultFields[12] = {
    {offsetof(JoxSSTask, estMean), JOX_SS_ERROR_MEAN},
    {offsetof(JoxSSTask, estRaw2), JOX_SS_ERROR_RAW2},
    {offsetof(JoxSSTask, estRaw3), JOX_SS_ERROR_RAW3},
    {offsetof(JoxSSTask, estRaw4), JOX_SS_ERROR_RAW4},
    {offsetof(JoxSSTask, estCentral2), JOX_SS_ERROR_CENTRAL2},
    {offsetof(JoxSSTask, estCentral3), JOX_SS_ERROR_CENTRAL3},
    {offsetof(JoxSSTask, estCentral4), JOX_SS_ERROR_CENTRAL4},
    {offsetof(JoxSSTask, estCov), JOX_SS_ERROR_COV},
    {offsetof(JoxSSTask, estCor), JOX_SS_ERROR_COR},
    {offsetof(JoxSSTask, estKurtosis), JOX_SS_ERROR_KURTOSIS},
    {offsetof(JoxSSTask, estSkewness), JOX_SS_ERROR_SKEWNESS},
    {offsetof(JoxSSTask, estVariation), JOX_SS_ERROR_VARIATION},
};
struct RequiredResults {
  int64_t estimate;
  uint32_t fields;
};
inline constexpr RequiredResults kRequiredResults[12] = {
    {JOX_SS_MEAN, 0x1},         {JOX_SS_RAW2, 0x2},         {JOX_SS_RAW3, 0x4},
    {JOX_SS_RAW4, 0x8},         {JOX_SS_CENTRAL2, 0x13},    {JOX_SS_CENTRAL3, 0x27},
    {JOX_SS_CENTRAL4, 0x4F},    {JOX_SS_COVARIANCE, 0x81},  {JOX_SS_CORRELATION, 0x101},
    {JOX_SS_KURTOSIS, 0x25F},   {JOX_SS_SKEWNESS, 0x437},   {JOX_SS_VARIATION, 0x813},
};

}  // namespace engine

// The named functions of one precision (L d or s, Real its type): the kernel
// table, the worker and the driver, declared before the precision's traits
// name them and defined after.
#define QOR_SS_BASIC_ENGINE_NAMES(L, Real)                                                      \
  extern "C" {                                                                                 \
  extern const BasicKernel<Real> jox##L##SSBasicKernelTable[128];                              \
  void jox##L##SSBasicWorker(int64_t t, int64_t ignored, int64_t T, void* context);            \
  int32_t jox##L##SSBasicDriver(JoxSSTask* task, const int32_t* momentFlags, int32_t covariance, \
                                int32_t correlation, int32_t layout, const int32_t* centralFlags, \
                                int32_t kurtosis, int32_t skewness, int32_t variation,          \
                                int32_t rawSums, const ThreadingServiceTable* threading);       \
  }
#define QOR_SS_BASIC_ENGINE(L, Real)                                                              \
  extern "C" {                                                                                   \
  const BasicKernel<Real> jox##L##SSBasicKernelTable[128] = QOR_SS_KERNEL_TABLE(Real);           \
  void jox##L##SSBasicWorker(int64_t t, int64_t ignored, int64_t T, void* context) {             \
    basic_worker<Real>(t, ignored, T, context);                                                  \
  }                                                                                              \
  int32_t jox##L##SSBasicDriver(JoxSSTask* task, const int32_t* momentFlags, int32_t covariance,  \
                                int32_t correlation, int32_t layout, const int32_t* centralFlags, \
                                int32_t kurtosis, int32_t skewness, int32_t variation,            \
                                int32_t rawSums, const ThreadingServiceTable* threading) {        \
    return basic_driver<Real>(task, momentFlags, covariance, correlation, layout, centralFlags,  \
                              kurtosis, skewness, variation, rawSums, threading);                \
  }                                                                                              \
  }                                                                                              \
  QOR_SS_ESTIMATOR_INSTANCE(basic_entry, Real)

template <typename Real>
int32_t basic_entry(JoxSSTask* task, int64_t estimates, int64_t method,
                    const ThreadingServiceTable* threading) {
  bool variableMajor = false;
  if (int32_t s = observation_layout(task, &variableMajor)) return s;
  const int32_t layout = variableMajor ? 1 : 0;

  uint32_t required = 0, present = 0;
  for (const engine::RequiredResults& row : engine::kRequiredResults)
    if (estimates & row.estimate) required |= row.fields;
  for (int k = 0; k < 12; ++k) {
    void* field;
    std::memcpy(&field, reinterpret_cast<const unsigned char*>(task) + engine::kResultFields[k].offset,
                sizeof field);
    if (field != nullptr) present |= 1u << k;
  }
  if (const uint32_t missing = required & ~present; missing != 0)
    return engine::kResultFields[__builtin_ctz(missing)].missing;
  // The method, then what the task must hold for any computation.
  static constexpr TaskCheck kChecks[] = {
      QOR_SS_METHOD(JOX_SS_METHOD_RAW_SUMS | JOX_SS_METHOD_ONE_PASS),
      QOR_SS_PRESENT(dimension, JOX_SS_ERROR_DIMENSION),
      QOR_SS_AT_LEAST(0, dimension, 1, JOX_SS_ERROR_DIMENSION),
      QOR_SS_PRESENT(obsCount, JOX_SS_ERROR_OBS_COUNT),
      QOR_SS_AT_LEAST(0, obsCount, 1, JOX_SS_ERROR_OBS_COUNT),
      QOR_SS_PRESENT(observations, JOX_SS_ERROR_OBSERVATIONS),
      QOR_SS_WANTED(JOX_SS_COVARIANCE, covStorage, JOX_SS_ERROR_STORAGE_POINTER),
      QOR_SS_WANTED(JOX_SS_CORRELATION, corStorage, JOX_SS_ERROR_STORAGE_POINTER),
  };
  if (int32_t s = run_checks(task, estimates, method, kChecks)) return s;
  const bool covariance = required & 0x80, correlation = required & 0x100;

  const int32_t momentFlags[4] = {(required & 0x1) != 0, (required & 0x2) != 0,
                                  (required & 0x4) != 0, (required & 0x8) != 0};
  const int32_t centralFlags[4] = {0, (required & 0x10) != 0, (required & 0x20) != 0,
                                   (required & 0x40) != 0};
  return BasicTraits<Real>::driver(task, momentFlags, covariance, correlation, layout, centralFlags,
                (required & 0x200) != 0, (required & 0x400) != 0, (required & 0x800) != 0,
                (method & JOX_SS_METHOD_ONE_PASS) == 0, threading);
}

}  // namespace qor_ss
