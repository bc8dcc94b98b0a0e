// Forwarders to the sibling libraries: allocation, BLAS, LAPACK, the
// tridiagonal solvers and the creation of Fourier descriptors. Each one
// resolves the sibling entry point of the same name on its first call, keeps
// the address in a slot of its own and calls through it from then on (the
// `_int32` trmm forms share the slot of the entry they call).
//
// BLAS and LAPACK entries take every argument by address with 64-bit
// integers, and one hidden length per character argument, by value, at the
// end. Unless a comment says otherwise a forwarder's own prototype is also
// the prototype of the sibling entry it calls (arguments passed unchanged).
// The `_int32` trmm forms, the packed trmm, the kernel-level trmm and the
// tridiagonal forwarders take 32-bit integers by address and hand the
// sibling 64-bit copies; the `_int32` forms call the sibling qor_blas_dtrmm
// / qor_blas_strmm, the others have the Sibling* prototypes below. None of
// these names is exported.
#pragma once

#include <cstdint>

#include "service/fourier_descriptor.h"

extern "C" {

// ---- Allocation (processor-specific library) --------------------------------
void* qor_serv_qor_malloc(uint64_t size, int32_t alignment);
void qor_serv_qor_free(void* block);
void* qor_serv_allocate(uint64_t size, int32_t alignment);
void qor_serv_deallocate(void* block);

// ---- BLAS (threading layer unless noted) -----------------------------------
void qor_blas_dsyr(const char* uplo, const int64_t* n, const double* alpha, const double* x,
                   const int64_t* incx, double* a, const int64_t* lda, int64_t uplo_length);
void qor_blas_ssyr(const char* uplo, const int64_t* n, const float* alpha, const float* x,
                   const int64_t* incx, float* a, const int64_t* lda, int64_t uplo_length);

void qor_blas_dsyrk(const char* uplo, const char* trans, const int64_t* n, const int64_t* k,
                    const double* alpha, const double* a, const int64_t* lda, const double* beta,
                    double* c, const int64_t* ldc, int64_t uplo_length, int64_t trans_length);
void qor_blas_ssyrk(const char* uplo, const char* trans, const int64_t* n, const int64_t* k,
                    const float* alpha, const float* a, const int64_t* lda, const float* beta,
                    float* c, const int64_t* ldc, int64_t uplo_length, int64_t trans_length);

void qor_blas_dgemm(const char* transa, const char* transb, const int64_t* m, const int64_t* n,
                    const int64_t* k, const double* alpha, const double* a, const int64_t* lda,
                    const double* b, const int64_t* ldb, const double* beta, double* c,
                    const int64_t* ldc, int64_t transa_length, int64_t transb_length);
void qor_blas_sgemm(const char* transa, const char* transb, const int64_t* m, const int64_t* n,
                    const int64_t* k, const float* alpha, const float* a, const int64_t* lda,
                    const float* b, const int64_t* ldb, const float* beta, float* c,
                    const int64_t* ldc, int64_t transa_length, int64_t transb_length);

void qor_blas_dgemv(const char* trans, const int64_t* m, const int64_t* n, const double* alpha,
                    const double* a, const int64_t* lda, const double* x, const int64_t* incx,
                    const double* beta, double* y, const int64_t* incy, int64_t trans_length);
void qor_blas_sgemv(const char* trans, const int64_t* m, const int64_t* n, const float* alpha,
                    const float* a, const int64_t* lda, const float* x, const int64_t* incx,
                    const float* beta, float* y, const int64_t* incy, int64_t trans_length);

void qor_blas_dtrmm(const char* side, const char* uplo, const char* transa, const char* diag,
                    const int64_t* m, const int64_t* n, const double* alpha, const double* a,
                    const int64_t* lda, double* b, const int64_t* ldb, int64_t side_length,
                    int64_t uplo_length, int64_t transa_length, int64_t diag_length);
void qor_blas_strmm(const char* side, const char* uplo, const char* transa, const char* diag,
                    const int64_t* m, const int64_t* n, const float* alpha, const float* a,
                    const int64_t* lda, float* b, const int64_t* ldb, int64_t side_length,
                    int64_t uplo_length, int64_t transa_length, int64_t diag_length);

// Call qor_blas_dtrmm / qor_blas_strmm of the threading layer with m, n, lda
// and ldb widened; the hidden lengths are passed as 1 and never read.
void qor_blas_dtrmm_int32(const char* side, const char* uplo, const char* transa,
                          const char* diag, const int32_t* m, const int32_t* n,
                          const double* alpha, const double* a, const int32_t* lda, double* b,
                          const int32_t* ldb);
void qor_blas_strmm_int32(const char* side, const char* uplo, const char* transa,
                          const char* diag, const int32_t* m, const int32_t* n, const float* alpha,
                          const float* a, const int32_t* lda, float* b, const int32_t* ldb);

// Triangular matrix times matrix with the triangle in packed storage;
// m, n and ldb widened.
void qor_blas_dptrmm(const char* side, const char* uplo, const char* transa, const char* diag,
                     const int32_t* m, const int32_t* n, const double* alpha, const double* ap,
                     double* b, const int32_t* ldb);
void qor_blas_sptrmm(const char* side, const char* uplo, const char* transa, const char* diag,
                     const int32_t* m, const int32_t* n, const float* alpha, const float* ap,
                     float* b, const int32_t* ldb);

// Kernel-level trmm of the processor-specific library; m, n, lda and ldb
// widened; no hidden lengths.
void qor_blas_xdtrmm(const char* side, const char* uplo, const char* transa, const char* diag,
                     const int32_t* m, const int32_t* n, const double* alpha, const double* a,
                     const int32_t* lda, double* b, const int32_t* ldb);
void qor_blas_xstrmm(const char* side, const char* uplo, const char* transa, const char* diag,
                     const int32_t* m, const int32_t* n, const float* alpha, const float* a,
                     const int32_t* lda, float* b, const int32_t* ldb);

// Kernel-level symm of the processor-specific library.
void qor_blas_xdsymm(const char* side, const char* uplo, const int64_t* m, const int64_t* n,
                     const double* alpha, const double* a, const int64_t* lda, const double* b,
                     const int64_t* ldb, const double* beta, double* c, const int64_t* ldc,
                     int64_t side_length, int64_t uplo_length);
void qor_blas_xssymm(const char* side, const char* uplo, const int64_t* m, const int64_t* n,
                     const float* alpha, const float* a, const int64_t* lda, const float* b,
                     const int64_t* ldb, const float* beta, float* c, const int64_t* ldc,
                     int64_t side_length, int64_t uplo_length);

// ---- LAPACK ----------------------------------------------------------------
// Cholesky factorisation (threading layer).
void qor_lapack_dpotrf(const char* uplo, const int64_t* n, double* a, const int64_t* lda,
                       int64_t* info, int64_t uplo_length);
void qor_lapack_spotrf(const char* uplo, const int64_t* n, float* a, const int64_t* lda,
                       int64_t* info, int64_t uplo_length);

// Triangular inversion, symmetric eigenvalues, Cholesky inversion and packed
// symmetric eigenvalues by divide and conquer (core library).
void qor_lapack_dtrtri(const char* uplo, const char* diag, const int64_t* n, double* a,
                       const int64_t* lda, int64_t* info, int64_t uplo_length,
                       int64_t diag_length);
void qor_lapack_strtri(const char* uplo, const char* diag, const int64_t* n, float* a,
                       const int64_t* lda, int64_t* info, int64_t uplo_length,
                       int64_t diag_length);

void qor_lapack_dsyev(const char* jobz, const char* uplo, const int64_t* n, double* a,
                      const int64_t* lda, double* w, double* work, const int64_t* lwork,
                      int64_t* info, int64_t jobz_length, int64_t uplo_length);
void qor_lapack_ssyev(const char* jobz, const char* uplo, const int64_t* n, float* a,
                      const int64_t* lda, float* w, float* work, const int64_t* lwork,
                      int64_t* info, int64_t jobz_length, int64_t uplo_length);

void qor_lapack_dpotri(const char* uplo, const int64_t* n, double* a, const int64_t* lda,
                       int64_t* info, int64_t uplo_length);
void qor_lapack_spotri(const char* uplo, const int64_t* n, float* a, const int64_t* lda,
                       int64_t* info, int64_t uplo_length);

void qor_lapack_dspevd(const char* jobz, const char* uplo, const int64_t* n, double* ap,
                       double* w, double* z, const int64_t* ldz, double* work,
                       const int64_t* lwork, int64_t* iwork, const int64_t* liwork,
                       int64_t* info, int64_t jobz_length, int64_t uplo_length);
void qor_lapack_sspevd(const char* jobz, const char* uplo, const int64_t* n, float* ap, float* w,
                       float* z, const int64_t* ldz, float* work, const int64_t* lwork,
                       int64_t* iwork, const int64_t* liwork, int64_t* info,
                       int64_t jobz_length, int64_t uplo_length);

// Tridiagonal solves without pivoting (threading layer). n, nrhs and ldb are
// widened; the sibling writes its 64-bit result code into a local whose low
// 32 bits are stored into *info. The trans length goes on as a 32-bit value.
void qor_lapack_ddttrsb(const char* trans, const int32_t* n, const int32_t* nrhs,
                        const double* dl, const double* d, const double* du, double* b,
                        const int32_t* ldb, int32_t* info, int32_t trans_length);
void qor_lapack_sdttrsb(const char* trans, const int32_t* n, const int32_t* nrhs,
                        const float* dl, const float* d, const float* du, float* b,
                        const int32_t* ldb, int32_t* info, int32_t trans_length);

// Factorisation in place; n widened, result code as above.
void qor_lapack_ps_ddttrfb(const int32_t* n, double* dl, double* d, double* du, int32_t* info);
void qor_lapack_ps_sdttrfb(const int32_t* n, float* dl, float* d, float* du, int32_t* info);

// Factor and solve; n, nrhs and ldb widened, result code as above.
void qor_lapack_ps_ddtsvb(const int32_t* n, const int32_t* nrhs, double* dl, double* d,
                          double* du, double* b, const int32_t* ldb, int32_t* info);
void qor_lapack_ps_sdtsvb(const int32_t* n, const int32_t* nrhs, float* dl, float* d, float* du,
                          float* b, const int32_t* ldb, int32_t* info);

// ---- Fourier descriptors -----------------------------------------------------
// Creators of the processor-specific library: (handle out, dimension count,
// address of the lengths, fastest dimension first) -> status.
int32_t qor_dft_trox_create_dcmd(FourierDescriptor** handle, int32_t dimensions,
                                 const int64_t* lengths);
int32_t qor_dft_trox_create_drmd(FourierDescriptor** handle, int32_t dimensions,
                                 const int64_t* lengths);
int32_t qor_dft_trox_create_scmd(FourierDescriptor** handle, int32_t dimensions,
                                 const int64_t* lengths);
int32_t qor_dft_trox_create_srmd(FourierDescriptor** handle, int32_t dimensions,
                                 const int64_t* lengths);
// Threading set-up of a new descriptor (threading layer); callers ignore the
// result.
int32_t qor_dft_bless_node_omp(FourierDescriptor* descriptor);

// ---- Sibling prototypes of the widening forwarders ---------------------------
using SiblingPtrmmD = void (*)(const char* side, const char* uplo, const char* transa,
                               const char* diag, const int64_t* m, const int64_t* n,
                               const double* alpha, const double* ap, double* b,
                               const int64_t* ldb);
using SiblingPtrmmS = void (*)(const char* side, const char* uplo, const char* transa,
                               const char* diag, const int64_t* m, const int64_t* n,
                               const float* alpha, const float* ap, float* b, const int64_t* ldb);
using SiblingXtrmmD = void (*)(const char* side, const char* uplo, const char* transa,
                               const char* diag, const int64_t* m, const int64_t* n,
                               const double* alpha, const double* a, const int64_t* lda,
                               double* b, const int64_t* ldb);
using SiblingXtrmmS = void (*)(const char* side, const char* uplo, const char* transa,
                               const char* diag, const int64_t* m, const int64_t* n,
                               const float* alpha, const float* a, const int64_t* lda, float* b,
                               const int64_t* ldb);
using SiblingDttrsbD = void (*)(const char* trans, const int64_t* n, const int64_t* nrhs,
                                const double* dl, const double* d, const double* du, double* b,
                                const int64_t* ldb, int64_t* info, int32_t trans_length);
using SiblingDttrsbS = void (*)(const char* trans, const int64_t* n, const int64_t* nrhs,
                                const float* dl, const float* d, const float* du, float* b,
                                const int64_t* ldb, int64_t* info, int32_t trans_length);
using SiblingDttrfbD = void (*)(const int64_t* n, double* dl, double* d, double* du,
                                int64_t* info);
using SiblingDttrfbS = void (*)(const int64_t* n, float* dl, float* d, float* du, int64_t* info);
using SiblingDtsvbD = void (*)(const int64_t* n, const int64_t* nrhs, double* dl, double* d,
                               double* du, double* b, const int64_t* ldb, int64_t* info);
using SiblingDtsvbS = void (*)(const int64_t* n, const int64_t* nrhs, float* dl, float* d,
                               float* du, float* b, const int64_t* ldb, int64_t* info);

}  // extern "C"
