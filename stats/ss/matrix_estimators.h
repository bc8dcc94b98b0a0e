// What the matrix estimators of both precisions share (correlation
// parametrization, partial covariance, pooled and group covariance, missing
// values): the BLAS and LAPACK routines of each precision behind one name,
// the square roots taken in double, the status codes of their own, sizes
// formed with overflow detection, positions in the packed matrix orders and
// the sweep operator. The entry form, integer reading and parameter
// conversion come from the estimator frame.
#pragma once

#include <cstdint>
#include <cstring>

#include "qor_rng.h"
#include "qor_vm.h"
#include "stats/ss/estimator_frame.h"
#include "stats/ss/ss_task.h"

namespace qor_ss {

// ---- Sizes ----------------------------------------------------------------------------
// a * b and a + b with overflow detection; false when the result does not
// fit in a signed 64-bit integer.
inline bool product(int64_t a, int64_t b, int64_t* out) { return !__builtin_mul_overflow(a, b, out); }
inline bool sum(int64_t a, int64_t b, int64_t* out) { return !__builtin_add_overflow(a, b, out); }

// ---- Packed positions -----------------------------------------------------------------
// Element (i, j) with j <= i of the packed-by-columns order (rows of the
// lower triangle).
inline int64_t lower_packed(int64_t i, int64_t j) { return i * (i + 1) / 2 + j; }
// Element (i, j) with i <= j of the packed-by-rows order (rows of the upper
// triangle) of a p x p matrix.
inline int64_t upper_packed(int64_t p, int64_t i, int64_t j) {
  return i * p - i * (i - 1) / 2 + (j - i);
}

// ---- Sweep operator ----------------------------------------------------------------------
// Sweeps the N x N symmetric row-major A on pivot k: direction -1 forward,
// +1 reverse (which undoes a forward sweep). The lower triangle is computed
// and mirrored, so A stays full and symmetric.
template <typename Real>
int32_t sweep(int64_t N, Real* A, int64_t k, int direction) {
  const Real a = A[k * N + k];
  for (int64_t i = 0; i < N; ++i) {
    if (i == k) continue;
    const Real aik = A[i * N + k];
    for (int64_t j = 0; j <= i; ++j) {
      if (j == k) continue;
      A[i * N + j] = A[i * N + j] - (aik * A[k * N + j]) / a;
    }
  }
  for (int64_t j = 0; j < N; ++j) {
    if (j == k) continue;
    const Real v = direction < 0 ? A[k * N + j] / a : -A[k * N + j] / a;
    A[k * N + j] = v;
  }
  A[k * N + k] = Real(-1) / a;
  for (int64_t j = 0; j < N; ++j) A[j * N + k] = A[k * N + j];
  for (int64_t i = 0; i < N; ++i)
    for (int64_t j = i + 1; j < N; ++j) A[i * N + j] = A[j * N + i];
  return 0;
}

// ---- The two precisions ---------------------------------------------------------------------
template <typename Real>
struct Linalg;

template <>
struct Linalg<double> {
  static void gemm(const char* ta, const char* tb, int64_t m, int64_t n, int64_t k, double alpha,
                   const double* a, int64_t lda, const double* b, int64_t ldb, double beta,
                   double* c, int64_t ldc) {
    qor_blas_dgemm(ta, tb, &m, &n, &k, &alpha, a, &lda, b, &ldb, &beta, c, &ldc, 1, 1);
  }
  static void syrk(const char* uplo, const char* trans, int64_t n, int64_t k, double alpha,
                   const double* a, int64_t lda, double beta, double* c, int64_t ldc) {
    qor_blas_dsyrk(uplo, trans, &n, &k, &alpha, a, &lda, &beta, c, &ldc, 1, 1);
  }
  static void gemv(const char* trans, int64_t m, int64_t n, double alpha, const double* a,
                   int64_t lda, const double* x, double beta, double* y) {
    const int64_t one = 1;
    qor_blas_dgemv(trans, &m, &n, &alpha, a, &lda, x, &one, &beta, y, &one, 1);
  }
  static void trmm(const char* side, const char* uplo, const char* transa, const char* diag,
                   int64_t m, int64_t n, double alpha, const double* a, int64_t lda, double* b,
                   int64_t ldb) {
    qor_blas_dtrmm(side, uplo, transa, diag, &m, &n, &alpha, a, &lda, b, &ldb, 1, 1, 1, 1);
  }
  static int64_t potrf(const char* uplo, int64_t n, double* a, int64_t lda) {
    int64_t info = 0;
    qor_lapack_dpotrf(uplo, &n, a, &lda, &info, 1);
    return info;
  }
  static int64_t potri(const char* uplo, int64_t n, double* a, int64_t lda) {
    int64_t info = 0;
    qor_lapack_dpotri(uplo, &n, a, &lda, &info, 1);
    return info;
  }
  static int64_t trtri(const char* uplo, const char* diag, int64_t n, double* a, int64_t lda) {
    int64_t info = 0;
    qor_lapack_dtrtri(uplo, diag, &n, a, &lda, &info, 1, 1);
    return info;
  }
  static int64_t syev(int64_t n, double* a, double* w, double* work, int64_t lwork) {
    int64_t info = 0;
    qor_lapack_dsyev("V", "U", &n, a, &n, w, work, &lwork, &info, 1, 1);
    return info;
  }
  // The low-accuracy vector kernels, called between two mode settings.
  static void sqrt_kernel(int32_t n, const double* a, double* r) { qor_zam_kernel_dSqrt_ttab[0](n, a, r); }
  static void inv_kernel(int32_t n, const double* a, double* r) { qor_zam_kernel_dInv_ttab[0](n, a, r); }
  // Scalar roots: one correctly rounded square root in double.
  static double root(double x) { return __joxdSqrt(x); }
  // v / sqrt(product), the quotient in double.
  static double quotient_by_root(double v, double product) { return v / __joxdSqrt(product); }
  // The smallest eigenvalue a parametrized correlation keeps.
  static double eigen_floor() { return 1e-14; }
  static int32_t gaussian(JoxStream* s, int32_t n, double* r) { return _joxdRngGaussian(2, s, n, r, 0.0, 1.0); }
  static int32_t gaussian_mv(JoxStream* s, int32_t n, double* r, int32_t d, const double* a,
                             const double* t) {
    return _joxdRngGaussianMV(2, s, n, r, d, 0, a, t);
  }
  // A missing entry: the 13 highest bits of the pattern set.
  static bool missing(double v) {
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return (b & 0xFFF8000000000000ull) == 0xFFF8000000000000ull;
  }
};

template <>
struct Linalg<float> {
  static void gemm(const char* ta, const char* tb, int64_t m, int64_t n, int64_t k, float alpha,
                   const float* a, int64_t lda, const float* b, int64_t ldb, float beta, float* c,
                   int64_t ldc) {
    qor_blas_sgemm(ta, tb, &m, &n, &k, &alpha, a, &lda, b, &ldb, &beta, c, &ldc, 1, 1);
  }
  static void syrk(const char* uplo, const char* trans, int64_t n, int64_t k, float alpha,
                   const float* a, int64_t lda, float beta, float* c, int64_t ldc) {
    qor_blas_ssyrk(uplo, trans, &n, &k, &alpha, a, &lda, &beta, c, &ldc, 1, 1);
  }
  static void gemv(const char* trans, int64_t m, int64_t n, float alpha, const float* a,
                   int64_t lda, const float* x, float beta, float* y) {
    const int64_t one = 1;
    qor_blas_sgemv(trans, &m, &n, &alpha, a, &lda, x, &one, &beta, y, &one, 1);
  }
  static void trmm(const char* side, const char* uplo, const char* transa, const char* diag,
                   int64_t m, int64_t n, float alpha, const float* a, int64_t lda, float* b,
                   int64_t ldb) {
    qor_blas_strmm(side, uplo, transa, diag, &m, &n, &alpha, a, &lda, b, &ldb, 1, 1, 1, 1);
  }
  static int64_t potrf(const char* uplo, int64_t n, float* a, int64_t lda) {
    int64_t info = 0;
    qor_lapack_spotrf(uplo, &n, a, &lda, &info, 1);
    return info;
  }
  static int64_t potri(const char* uplo, int64_t n, float* a, int64_t lda) {
    int64_t info = 0;
    qor_lapack_spotri(uplo, &n, a, &lda, &info, 1);
    return info;
  }
  static int64_t trtri(const char* uplo, const char* diag, int64_t n, float* a, int64_t lda) {
    int64_t info = 0;
    qor_lapack_strtri(uplo, diag, &n, a, &lda, &info, 1, 1);
    return info;
  }
  static int64_t syev(int64_t n, float* a, float* w, float* work, int64_t lwork) {
    int64_t info = 0;
    qor_lapack_ssyev("V", "U", &n, a, &n, w, work, &lwork, &info, 1, 1);
    return info;
  }
  static void sqrt_kernel(int32_t n, const float* a, float* r) { qor_zam_kernel_sSqrt_ttab[0](n, a, r); }
  static void inv_kernel(int32_t n, const float* a, float* r) { qor_zam_kernel_sInv_ttab[0](n, a, r); }
  // Roots and the quotient by a root in double on float operands, rounded
  // back to float.
  static float root(float x) { return static_cast<float>(__joxdSqrt(static_cast<double>(x))); }
  static float quotient_by_root(float v, float product) {
    return static_cast<float>(static_cast<double>(v) / __joxdSqrt(static_cast<double>(product)));
  }
  static float eigen_floor() {
    const uint32_t bits = 0x358637BDu;  // the float nearest 1e-6
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }
  static int32_t gaussian(JoxStream* s, int32_t n, float* r) { return _joxsRngGaussian(2, s, n, r, 0.0f, 1.0f); }
  static int32_t gaussian_mv(JoxStream* s, int32_t n, float* r, int32_t d, const float* a,
                             const float* t) {
    return _joxsRngGaussianMV(2, s, n, r, d, 0, a, t);
  }
  // A missing entry: the 10 highest bits of the pattern set.
  static bool missing(float v) {
    uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return (b & 0xFFC00000u) == 0xFFC00000u;
  }
};

}  // namespace qor_ss
