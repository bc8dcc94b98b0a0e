// The core library stand-in: LAPACK routines for triangular inversion,
// symmetric eigenvalues and Cholesky inversion, over the 64-bit-integer
// LAPACK. Every argument is by address and every integer an i64; the
// callers' hidden character lengths (one per character argument, at the end)
// are not declared here and never read. An injected failure stores the
// failure code in info and leaves every other argument untouched.
#include <cstdint>

#include "qor_export.h"
#include "siblings/common/fortran_routines.h"
#include "siblings/common/guarded_call.h"

// qor_lapack_dtrtri / strtri, 8 arguments: 1 uplo ('U'/'L'), 2 diag ('N' or
// 'U' for a unit diagonal), 3 n, 4 A (n x n, the triangle replaced by its
// inverse), 5 lda, 6 info (0, -i for a bad argument i, or i > 0 when A(i,i)
// is exactly zero), 7, 8 hidden lengths.
QOR_API void qor_lapack_dtrtri(const char* uplo, const char* diag, const int64_t* n, double* a,
                               const int64_t* lda, int64_t* info) {
  siblings::guarded_info_call("qor_lapack_dtrtri", info, dtrtri_, uplo, diag, n, a, lda, info, 1,
                              1);
}

QOR_API void qor_lapack_strtri(const char* uplo, const char* diag, const int64_t* n, float* a,
                               const int64_t* lda, int64_t* info) {
  siblings::guarded_info_call("qor_lapack_strtri", info, strtri_, uplo, diag, n, a, lda, info, 1,
                              1);
}

// qor_lapack_dsyev / ssyev, 11 arguments: 1 jobz ('N' values only, 'V' also
// vectors, returned in A), 2 uplo, 3 n, 4 A (n x n symmetric, destroyed),
// 5 lda, 6 w (n eigenvalues, ascending), 7 work, 8 lwork (-1 asks for the
// best size in work[0]), 9 info (i > 0: i off-diagonal elements did not
// converge), 10, 11 hidden lengths.
QOR_API void qor_lapack_dsyev(const char* jobz, const char* uplo, const int64_t* n, double* a,
                              const int64_t* lda, double* w, double* work, const int64_t* lwork,
                              int64_t* info) {
  siblings::guarded_info_call("qor_lapack_dsyev", info, dsyev_, jobz, uplo, n, a, lda, w, work,
                              lwork, info, 1, 1);
}

QOR_API void qor_lapack_ssyev(const char* jobz, const char* uplo, const int64_t* n, float* a,
                              const int64_t* lda, float* w, float* work, const int64_t* lwork,
                              int64_t* info) {
  siblings::guarded_info_call("qor_lapack_ssyev", info, ssyev_, jobz, uplo, n, a, lda, w, work,
                              lwork, info, 1, 1);
}

// qor_lapack_dpotri / spotri, 6 arguments: 1 uplo, 2 n, 3 A (the Cholesky
// factor from dpotrf, replaced by that triangle of the inverse), 4 lda,
// 5 info (i > 0: the factor's A(i,i) is zero), 6 hidden length.
QOR_API void qor_lapack_dpotri(const char* uplo, const int64_t* n, double* a, const int64_t* lda,
                               int64_t* info) {
  siblings::guarded_info_call("qor_lapack_dpotri", info, dpotri_, uplo, n, a, lda, info, 1);
}

QOR_API void qor_lapack_spotri(const char* uplo, const int64_t* n, float* a, const int64_t* lda,
                               int64_t* info) {
  siblings::guarded_info_call("qor_lapack_spotri", info, spotri_, uplo, n, a, lda, info, 1);
}

// qor_lapack_dspevd / sspevd, 14 arguments: 1 jobz, 2 uplo, 3 n, 4 AP (the
// packed triangle, destroyed), 5 w (eigenvalues, ascending), 6 Z (ldz x n
// eigenvectors when jobz = 'V'), 7 ldz, 8 work, 9 lwork, 10 iwork (i64),
// 11 liwork (lwork or liwork -1 asks for the sizes in work[0], iwork[0]),
// 12 info, 13, 14 hidden lengths.
QOR_API void qor_lapack_dspevd(const char* jobz, const char* uplo, const int64_t* n, double* ap,
                               double* w, double* z, const int64_t* ldz, double* work,
                               const int64_t* lwork, int64_t* iwork, const int64_t* liwork,
                               int64_t* info) {
  siblings::guarded_info_call("qor_lapack_dspevd", info, dspevd_, jobz, uplo, n, ap, w, z, ldz,
                              work, lwork, iwork, liwork, info, 1, 1);
}

QOR_API void qor_lapack_sspevd(const char* jobz, const char* uplo, const int64_t* n, float* ap,
                               float* w, float* z, const int64_t* ldz, float* work,
                               const int64_t* lwork, int64_t* iwork, const int64_t* liwork,
                               int64_t* info) {
  siblings::guarded_info_call("qor_lapack_sspevd", info, sspevd_, jobz, uplo, n, ap, w, z, ldz,
                              work, lwork, iwork, liwork, info, 1, 1);
}
