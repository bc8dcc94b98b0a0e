// Triangular matrix times matrix with the triangle in packed storage.
//
// qor_blas_dptrmm / sptrmm, 10 arguments, all by address, no hidden lengths:
//   1 side ('L': B := alpha op(A) B, A of order m; 'R': B := alpha B op(A),
//     A of order n), 2 uplo ('U' or 'L': which triangle AP holds),
//   3 transa ('N': op(A) = A; 'T' or 'C': op(A) = A^T), 4 diag ('U': unit
//   diagonal, not read; 'N': read), 5 m (i64, rows of B), 6 n (i64, columns
//   of B), 7 alpha, 8 AP (the triangle packed by columns: upper A(i,j), i <= j,
//   at AP[i + j(j+1)/2]; lower A(i,j), i >= j, at AP[i + j(2k-j-1)/2], k the
//   order), 9 B (column-major), 10 ldb (i64, >= max(1, m)).
// Characters are accepted in either case. A bad argument leaves B untouched.
// B is overwritten in place, in the order that reads every element of B
// before it is replaced.
#include <cstdint>

#include "qor_export.h"
#include "siblings/common/failure_injection.h"

using siblings::injected;

namespace {

char upper_case(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

template <typename Real>
struct PackedTriangle {
  const Real* packed;
  int64_t order;
  bool upper;
  bool transposed;
  bool unit;

  // Element (i, j) of op(A).
  Real operator()(int64_t i, int64_t j) const {
    if (transposed) {
      const int64_t t = i;
      i = j;
      j = t;
    }
    if (i == j && unit) return Real(1);
    if (upper) return i <= j ? packed[i + j * (j + 1) / 2] : Real(0);
    return i >= j ? packed[i + j * (2 * order - j - 1) / 2] : Real(0);
  }
};

template <typename Real>
void packed_trmm(const char* side_arg, const char* uplo_arg, const char* trans_arg,
                 const char* diag_arg, const int64_t* m_arg, const int64_t* n_arg,
                 const Real* alpha_arg, const Real* ap, Real* b, const int64_t* ldb_arg) {
  const char side = upper_case(*side_arg), uplo = upper_case(*uplo_arg);
  const char trans = upper_case(*trans_arg), diag = upper_case(*diag_arg);
  const int64_t m = *m_arg, n = *n_arg, ldb = *ldb_arg;
  if ((side != 'L' && side != 'R') || (uplo != 'U' && uplo != 'L') ||
      (trans != 'N' && trans != 'T' && trans != 'C') || (diag != 'N' && diag != 'U') || m < 0 ||
      n < 0 || ldb < (m > 1 ? m : 1))
    return;
  if (m == 0 || n == 0) return;
  const Real alpha = *alpha_arg;
  auto at = [&](int64_t row, int64_t column) -> Real& { return b[row + column * ldb]; };
  if (alpha == Real(0)) {
    for (int64_t j = 0; j < n; ++j)
      for (int64_t i = 0; i < m; ++i) at(i, j) = Real(0);
    return;
  }
  const PackedTriangle<Real> op{ap, side == 'L' ? m : n, uplo == 'U', trans != 'N', diag == 'U'};
  // op(A) is upper triangular when A is upper and not transposed, or lower
  // and transposed.
  const bool op_upper = (uplo == 'U') != (trans != 'N');
  if (side == 'L') {
    for (int64_t j = 0; j < n; ++j) {
      if (op_upper) {
        for (int64_t i = 0; i < m; ++i) {
          Real sum = 0;
          for (int64_t k = i; k < m; ++k) sum += op(i, k) * at(k, j);
          at(i, j) = alpha * sum;
        }
      } else {
        for (int64_t i = m - 1; i >= 0; --i) {
          Real sum = 0;
          for (int64_t k = 0; k <= i; ++k) sum += op(i, k) * at(k, j);
          at(i, j) = alpha * sum;
        }
      }
    }
    return;
  }
  for (int64_t i = 0; i < m; ++i) {
    if (op_upper) {
      for (int64_t j = n - 1; j >= 0; --j) {
        Real sum = 0;
        for (int64_t k = 0; k <= j; ++k) sum += at(i, k) * op(k, j);
        at(i, j) = alpha * sum;
      }
    } else {
      for (int64_t j = 0; j < n; ++j) {
        Real sum = 0;
        for (int64_t k = j; k < n; ++k) sum += at(i, k) * op(k, j);
        at(i, j) = alpha * sum;
      }
    }
  }
}

}  // namespace

QOR_API void qor_blas_dptrmm(const char* side, const char* uplo, const char* transa,
                             const char* diag, const int64_t* m, const int64_t* n,
                             const double* alpha, const double* ap, double* b,
                             const int64_t* ldb) {
  if (injected("qor_blas_dptrmm")) return;
  packed_trmm(side, uplo, transa, diag, m, n, alpha, ap, b, ldb);
}

QOR_API void qor_blas_sptrmm(const char* side, const char* uplo, const char* transa,
                             const char* diag, const int64_t* m, const int64_t* n,
                             const float* alpha, const float* ap, float* b, const int64_t* ldb) {
  if (injected("qor_blas_sptrmm")) return;
  packed_trmm(side, uplo, transa, diag, m, n, alpha, ap, b, ldb);
}
