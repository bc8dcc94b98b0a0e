// The threading-layer stand-in (sequential): BLAS calls and the Cholesky
// factorisation over the 64-bit-integer BLAS and LAPACK, the threading
// set-up of Fourier descriptors (nothing to set up when sequential), and,
// in packed_triangular.cpp and tridiagonal.cpp, routines of our own.
//
// Conventions of every BLAS/LAPACK entry here: all arguments by address,
// integers i64, characters as the address of one character. The hidden
// lengths the callers append (one per character argument) are not declared
// and never read, so callers that omit them are served alike. An injected
// failure skips the computation: outputs stay untouched, and an entry with
// an info argument stores the failure code there.
#include <cstdint>

#include "qor_export.h"
#include "service/fourier_descriptor.h"
#include "siblings/common/failure_injection.h"
#include "siblings/common/fortran_routines.h"
#include "siblings/common/guarded_call.h"

using siblings::injected;

// qor_blas_dsyr / ssyr, 8 arguments: 1 uplo, 2 n, 3 alpha, 4 x, 5 incx,
// 6 A (n x n, the uplo triangle gets A + alpha x x^T), 7 lda, 8 hidden length.
QOR_API void qor_blas_dsyr(const char* uplo, const int64_t* n, const double* alpha,
                           const double* x, const int64_t* incx, double* a, const int64_t* lda) {
  siblings::guarded_call("qor_blas_dsyr", dsyr_, uplo, n, alpha, x, incx, a, lda, 1);
}

QOR_API void qor_blas_ssyr(const char* uplo, const int64_t* n, const float* alpha,
                           const float* x, const int64_t* incx, float* a, const int64_t* lda) {
  siblings::guarded_call("qor_blas_ssyr", ssyr_, uplo, n, alpha, x, incx, a, lda, 1);
}

// qor_blas_dsyrk / ssyrk, 12 arguments: 1 uplo, 2 trans ('N': C := alpha A
// A^T + beta C with A n x k; 'T': alpha A^T A + beta C with A k x n), 3 n,
// 4 k, 5 alpha, 6 A, 7 lda, 8 beta, 9 C (n x n, uplo triangle), 10 ldc,
// 11, 12 hidden lengths.
QOR_API void qor_blas_dsyrk(const char* uplo, const char* trans, const int64_t* n,
                            const int64_t* k, const double* alpha, const double* a,
                            const int64_t* lda, const double* beta, double* c,
                            const int64_t* ldc) {
  siblings::guarded_call("qor_blas_dsyrk", dsyrk_, uplo, trans, n, k, alpha, a, lda, beta, c, ldc,
                         1, 1);
}

QOR_API void qor_blas_ssyrk(const char* uplo, const char* trans, const int64_t* n,
                            const int64_t* k, const float* alpha, const float* a,
                            const int64_t* lda, const float* beta, float* c, const int64_t* ldc) {
  siblings::guarded_call("qor_blas_ssyrk", ssyrk_, uplo, trans, n, k, alpha, a, lda, beta, c, ldc,
                         1, 1);
}

// qor_blas_dgemm / sgemm, 15 arguments: 1 transa, 2 transb ('N'/'T'/'C'),
// 3 m, 4 n, 5 k, 6 alpha, 7 A, 8 lda, 9 B, 10 ldb, 11 beta, 12 C (m x n,
// C := alpha op(A) op(B) + beta C), 13 ldc, 14, 15 hidden lengths.
QOR_API void qor_blas_dgemm(const char* transa, const char* transb, const int64_t* m,
                            const int64_t* n, const int64_t* k, const double* alpha,
                            const double* a, const int64_t* lda, const double* b,
                            const int64_t* ldb, const double* beta, double* c,
                            const int64_t* ldc) {
  siblings::guarded_call("qor_blas_dgemm", dgemm_, transa, transb, m, n, k, alpha, a, lda, b, ldb,
                         beta, c, ldc, 1, 1);
}

QOR_API void qor_blas_sgemm(const char* transa, const char* transb, const int64_t* m,
                            const int64_t* n, const int64_t* k, const float* alpha,
                            const float* a, const int64_t* lda, const float* b,
                            const int64_t* ldb, const float* beta, float* c, const int64_t* ldc) {
  siblings::guarded_call("qor_blas_sgemm", sgemm_, transa, transb, m, n, k, alpha, a, lda, b, ldb,
                         beta, c, ldc, 1, 1);
}

// qor_blas_dgemv / sgemv, 12 arguments: 1 trans, 2 m, 3 n, 4 alpha, 5 A
// (m x n), 6 lda, 7 x, 8 incx, 9 beta, 10 y (y := alpha op(A) x + beta y),
// 11 incy, 12 hidden length.
QOR_API void qor_blas_dgemv(const char* trans, const int64_t* m, const int64_t* n,
                            const double* alpha, const double* a, const int64_t* lda,
                            const double* x, const int64_t* incx, const double* beta, double* y,
                            const int64_t* incy) {
  siblings::guarded_call("qor_blas_dgemv", dgemv_, trans, m, n, alpha, a, lda, x, incx, beta, y,
                         incy, 1);
}

QOR_API void qor_blas_sgemv(const char* trans, const int64_t* m, const int64_t* n,
                            const float* alpha, const float* a, const int64_t* lda,
                            const float* x, const int64_t* incx, const float* beta, float* y,
                            const int64_t* incy) {
  siblings::guarded_call("qor_blas_sgemv", sgemv_, trans, m, n, alpha, a, lda, x, incx, beta, y,
                         incy, 1);
}

// qor_blas_dtrmm / strmm, 15 arguments: 1 side, 2 uplo, 3 transa, 4 diag,
// 5 m, 6 n, 7 alpha, 8 A, 9 lda, 10 B (m x n, B := alpha op(A) B for side
// 'L', alpha B op(A) for 'R'), 11 ldb, 12 to 15 hidden lengths. The 32-bit
// forwarders call this entry with 11 arguments: the lengths are never read.
QOR_API void qor_blas_dtrmm(const char* side, const char* uplo, const char* transa,
                            const char* diag, const int64_t* m, const int64_t* n,
                            const double* alpha, const double* a, const int64_t* lda, double* b,
                            const int64_t* ldb) {
  siblings::guarded_call("qor_blas_dtrmm", dtrmm_, side, uplo, transa, diag, m, n, alpha, a, lda, b,
                         ldb, 1, 1, 1, 1);
}

QOR_API void qor_blas_strmm(const char* side, const char* uplo, const char* transa,
                            const char* diag, const int64_t* m, const int64_t* n,
                            const float* alpha, const float* a, const int64_t* lda, float* b,
                            const int64_t* ldb) {
  siblings::guarded_call("qor_blas_strmm", strmm_, side, uplo, transa, diag, m, n, alpha, a, lda, b,
                         ldb, 1, 1, 1, 1);
}

// qor_lapack_dpotrf / spotrf, 6 arguments: 1 uplo, 2 n, 3 A (n x n
// symmetric positive definite; the uplo triangle replaced by the Cholesky
// factor U^T U or L L^T), 4 lda, 5 info (i > 0: the leading minor of order i
// is not positive definite), 6 hidden length.
QOR_API void qor_lapack_dpotrf(const char* uplo, const int64_t* n, double* a, const int64_t* lda,
                               int64_t* info) {
  siblings::guarded_info_call("qor_lapack_dpotrf", info, dpotrf_, uplo, n, a, lda, info, 1);
}

QOR_API void qor_lapack_spotrf(const char* uplo, const int64_t* n, float* a, const int64_t* lda,
                               int64_t* info) {
  siblings::guarded_info_call("qor_lapack_spotrf", info, spotrf_, uplo, n, a, lda, info, 1);
}

// qor_dft_bless_node_omp (descriptor) -> status: prepares a new Fourier
// descriptor for threaded computation. The sequential layer computes on the
// calling thread, so there is nothing to prepare: 0 for a valid descriptor,
// 5 for a null or damaged one.
QOR_API int32_t qor_dft_bless_node_omp(FourierDescriptor* descriptor) {
  int32_t status;
  if (injected("qor_dft_bless_node_omp", &status)) return status;
  if (!fourier_valid(descriptor)) return 5;
  return 0;
}
