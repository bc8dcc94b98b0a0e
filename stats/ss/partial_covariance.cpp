// Partial covariance and correlation in double and single precision: the
// variables indexed 1 form the kept set Y, those indexed -1 the conditioning
// set Z, and the partial covariance is the Schur complement
// S_YY - S_YZ S_ZZ^-1 S_ZY, through a Cholesky factorisation and inversion
// of S_ZZ and two matrix products. The source is the task's covariance or,
// when it has none, its correlation with the variances on its diagonal.
//
// Workspace, in this order: A = S_YZ S_ZZ^-1 (k x q, (a, b) at b*k + a),
// S_ZZ and then its inverse (q x q, (a, b) at a*q + b), S_YZ (k x q, (a, b)
// at a*q + b), then P (S_YY, then the partial covariance, k x k) unless P is
// built in the first requested output (full storage).
#include "stats/ss/estimators.h"
#include "stats/ss/matrix_estimators.h"

namespace qor_ss {
namespace {

// Position of element (i, j) of a d x d matrix in the storage form decoded
// from its word by bits 0 and 1.
inline int64_t position(MatrixLayout layout, int64_t d, int64_t i, int64_t j) {
  if (layout == MatrixLayout::kFull) return i * d + j;
  if (layout == MatrixLayout::kPackedRows) return upper_packed(d, i, j);
  return lower_packed(i, j);
}

// Writes the k x k result value(i, j) in its storage form. The full form
// takes the pairs i <= j in order and writes both places of each, so that it
// may run in place on the array that value() reads: each pair's lower
// element is read before its two places are written, and diagonals are
// rewritten with their own value.
template <typename Real, typename Value>
void write_result(MatrixLayout layout, int64_t k, Real* out, Value value) {
  if (layout == MatrixLayout::kFull) {
    for (int64_t i = 0; i < k; ++i)
      for (int64_t j = i; j < k; ++j) {
        const Real v = value(i, j);
        store(out + i * k + j, v);
        store(out + j * k + i, v);
      }
    return;
  }
  for (int64_t i = 0; i < k; ++i)
    for (int64_t j = 0; j < k; ++j)
      if (layout == MatrixLayout::kPackedRows ? j >= i : j <= i) store(out + position(layout, k, i, j), value(i, j));
}

// Scales a correlation block by the roots of the variances on its diagonal,
// one variable a after another: the off-diagonal elements of row a of the
// symmetric m x m block M (row-major) by sqrt(M_aa), each copied to its
// mirror place at once, then variable a's line of the cross block, count
// elements `stride` apart from cross + a * line.
template <class L, typename Real>
void scale_by_roots(Real* M, int64_t m, Real* cross, int64_t line, int64_t stride, int64_t count) {
  for (int64_t a = 0; a < m; ++a) {
    const Real r = L::root(M[a * m + a]);
    for (int64_t b = 0; b < m; ++b) {
      if (b == a) continue;
      M[a * m + b] = M[a * m + b] * r;
      M[b * m + a] = M[a * m + b];
    }
    for (int64_t c = 0; c < count; ++c) cross[a * line + c * stride] = cross[a * line + c * stride] * r;
  }
}

template <typename Real>
int32_t partial_kernel(JoxSSTask* task, bool wantCov, bool wantCor, bool sourceIsCov) {
  using L = Linalg<Real>;
  if (task->dimension == nullptr) return JOX_SS_ERROR_DIMENSION;
  const FrameInput in(task);
  const int64_t p = in.integer(task->dimension);
  const Real* source = static_cast<const Real*>(sourceIsCov ? task->estCov : task->estCor);
  const void* sourceWord = sourceIsCov ? task->covStorage : task->corStorage;
  int32_t word32;
  std::memcpy(&word32, sourceWord, sizeof word32);
  const MatrixLayout sourceLayout = matrix_layout(word32);
  const MatrixLayout covLayout =
      wantCov ? matrix_layout(storage_word(task, task->partialCovStorage)) : MatrixLayout::kFull;
  const MatrixLayout corLayout =
      wantCor ? matrix_layout(storage_word(task, task->partialCorStorage)) : MatrixLayout::kFull;

  // Ranks within Y and Z; -1 for a variable in neither.
  int64_t k = 0, q = 0;
  for (int64_t j = 0; j < p; ++j) {
    const int64_t v = in.element(task->partialIndices, j);
    if (v == 1) ++k;
    if (v == -1) ++q;
  }
  if (p < 1 || q == 0 || k == 0) return JOX_SS_ERROR_PARTIAL_SETS;

  Real* firstOut = wantCov ? static_cast<Real*>(task->estPartialCov)
                   : wantCor ? static_cast<Real*>(task->estPartialCor)
                             : nullptr;
  const MatrixLayout firstLayout = wantCov ? covLayout : corLayout;
  const bool pInOutput = firstOut != nullptr && firstLayout == MatrixLayout::kFull &&
                         reinterpret_cast<uintptr_t>(firstOut) % alignof(Real) == 0;
  int64_t qq, kq, kk, elements;
  if (!product(q, q, &qq) || !product(k, q, &kq) || !product(k, k, &kk) ||
      !sum(qq, kq, &elements) || !sum(elements, kq, &elements) ||
      (!pInOutput && !sum(elements, kk, &elements)))
    return JOX_SS_ERROR_MEMORY;
  // Two arrays of p ranks follow the matrices, at an 8-byte boundary.
  int64_t matrixBytes, rankBytes, bytes;
  if (!product(elements, static_cast<int64_t>(sizeof(Real)), &matrixBytes) ||
      !sum(matrixBytes, 7, &matrixBytes) || !product(p, 16, &rankBytes) ||
      !sum(matrixBytes & ~int64_t{7}, rankBytes, &bytes))
    return JOX_SS_ERROR_MEMORY;
  matrixBytes &= ~int64_t{7};
  Workspace space;
  if (!space.take(static_cast<uint64_t>(bytes), 1)) return JOX_SS_ERROR_MEMORY;
  Real* A = space.as<Real>();
  Real* Z = A + kq;
  Real* YZ = Z + qq;
  Real* P = pInOutput ? firstOut : YZ + kq;
  int64_t* yRank = reinterpret_cast<int64_t*>(space.as<char>() + matrixBytes);
  int64_t* zRank = yRank + p;
  {
    int64_t y = 0, z = 0;
    for (int64_t j = 0; j < p; ++j) {
      const int64_t v = in.element(task->partialIndices, j);
      yRank[j] = v == 1 ? y++ : -1;
      zRank[j] = v == -1 ? z++ : -1;
    }
  }

  // Split the source, walked in its own order (a full source by its
  // elements (i, j) with i <= j).
  auto put = [&](int64_t i, int64_t j, Real v) {
    if (zRank[i] >= 0 && zRank[j] >= 0) {
      Z[zRank[i] * q + zRank[j]] = v;
      Z[zRank[j] * q + zRank[i]] = v;
    } else if (yRank[i] >= 0 && yRank[j] >= 0) {
      P[yRank[i] * k + yRank[j]] = v;
      P[yRank[j] * k + yRank[i]] = v;
    } else if (yRank[i] >= 0 && zRank[j] >= 0) {
      YZ[yRank[i] * q + zRank[j]] = v;
    } else if (zRank[i] >= 0 && yRank[j] >= 0) {
      YZ[yRank[j] * q + zRank[i]] = v;
    }
  };
  if (sourceLayout == MatrixLayout::kFull) {
    for (int64_t i = 0; i < p; ++i)
      for (int64_t j = i; j < p; ++j) put(i, j, load(source + i * p + j));
  } else if (sourceLayout == MatrixLayout::kPackedRows) {
    int64_t at = 0;
    for (int64_t i = 0; i < p; ++i)
      for (int64_t j = i; j < p; ++j) put(i, j, load(source + at++));
  } else {
    int64_t at = 0;
    for (int64_t i = 0; i < p; ++i)
      for (int64_t j = 0; j <= i; ++j) put(i, j, load(source + at++));
  }

  if (!sourceIsCov) {
    // r_ij -> (r_ij * sqrt(v_i)) * sqrt(v_j), the diagonals kept: first the
    // variables of Z (column a of S_YZ), then those of Y (row a of S_YZ).
    scale_by_roots<L>(Z, q, YZ, 1, q, k);
    scale_by_roots<L>(P, k, YZ, q, 1, q);
  }

  if (L::potrf("u", q, Z, q) != 0) return JOX_SS_ERROR_PARTIAL_FACTOR;
  if (L::potri("u", q, Z, q) != 0) return JOX_SS_ERROR_PARTIAL_INVERSE;
  for (int64_t a = 0; a < q; ++a)
    for (int64_t b = a + 1; b < q; ++b) Z[a * q + b] = Z[b * q + a];
  L::gemm("t", "n", k, q, q, Real(1), YZ, q, Z, q, Real(0), A, k);
  L::gemm("n", "n", k, k, q, Real(-1), A, k, YZ, q, Real(1), P, k);

  auto partial = [&](int64_t i, int64_t j) { return P[(i > j ? i : j) * k + (i < j ? i : j)]; };
  if (wantCov) write_result(covLayout, k, static_cast<Real*>(task->estPartialCov), partial);
  if (wantCor) {
    // The diagonal keeps the partial variances.
    write_result(corLayout, k, static_cast<Real*>(task->estPartialCor), [&](int64_t i, int64_t j) {
      if (i == j) return P[i * k + i];
      return L::quotient_by_roots(partial(i, j), P[i * k + i], P[j * k + j]);
    });
  }
  return JOX_SS_OK;
}

}  // namespace

template <typename Real>
int32_t partial_covariance(JoxSSTask* task, int64_t estimates, int64_t method,
                           const ThreadingServiceTable*) {
  // The source is the covariance when it is set, else the correlation.
  static constexpr TaskCheck kFromCovariance[] = {
      QOR_SS_PRESENT(covStorage, JOX_SS_ERROR_STORAGE_POINTER),
  };
  static constexpr TaskCheck kFromCorrelation[] = {
      QOR_SS_PRESENT(estCor, JOX_SS_ERROR_COV),
      QOR_SS_PRESENT(corStorage, JOX_SS_ERROR_STORAGE_POINTER),
  };
  static constexpr TaskCheck kChecks[] = {
      QOR_SS_PRESENT(partialIndices, JOX_SS_ERROR_PARTIAL_INDICES),
      QOR_SS_WANTED(JOX_SS_PARTIAL_COVARIANCE, estPartialCov, JOX_SS_ERROR_PARTIAL_COV),
      QOR_SS_WANTED(JOX_SS_PARTIAL_COVARIANCE, partialCovStorage, JOX_SS_ERROR_STORAGE_POINTER),
      QOR_SS_WANTED(JOX_SS_PARTIAL_CORRELATION, estPartialCor, JOX_SS_ERROR_PARTIAL_COR),
      QOR_SS_WANTED(JOX_SS_PARTIAL_CORRELATION, partialCorStorage, JOX_SS_ERROR_STORAGE_POINTER),
      QOR_SS_METHOD(JOX_SS_METHOD_RAW_SUMS),
  };
  const bool sourceIsCov = task->estCov != nullptr;
  if (int32_t s = sourceIsCov ? run_checks(task, estimates, method, kFromCovariance)
                              : run_checks(task, estimates, method, kFromCorrelation))
    return s;
  if (int32_t s = run_checks(task, estimates, method, kChecks)) return s;
  const bool wantCov = (estimates & JOX_SS_PARTIAL_COVARIANCE) != 0;
  const bool wantCor = (estimates & JOX_SS_PARTIAL_CORRELATION) != 0;
  return partial_kernel<Real>(task, wantCov, wantCor, sourceIsCov);
}

QOR_SS_ESTIMATOR_INSTANCES(partial_covariance)

}  // namespace qor_ss
