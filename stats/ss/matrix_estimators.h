// What the matrix estimators of both precisions share (correlation
// parametrization, partial covariance, pooled and group covariance, missing
// values): the BLAS and LAPACK routines of each precision behind one name,
// the square roots taken in double, the status codes of their own, sizes
// formed with overflow detection, positions in the packed matrix orders and
// the sweep operator. The entry form, integer reading and parameter
// conversion come from the estimator frame.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "qor_rng.h"
#include "qor_vm.h"
#include "stats/ss/estimator_frame.h"
#include "stats/ss/product_roots.h"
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
// The dense linear algebra, vector kernels and Gaussian entries of each
// precision, and the roots taken in double.
template <typename Real>
struct LinalgCalls {
  static void gemm(const char* ta, const char* tb, int64_t m, int64_t n, int64_t k, Real alpha,
                   const Real* a, int64_t lda, const Real* b, int64_t ldb, Real beta, Real* c,
                   int64_t ldc) {
    by_precision<Real>(qor_blas_dgemm, qor_blas_sgemm)(ta, tb, &m, &n, &k, &alpha, a, &lda, b, &ldb,
                                                       &beta, c, &ldc, 1, 1);
  }
  static void syrk(const char* uplo, const char* trans, int64_t n, int64_t k, Real alpha,
                   const Real* a, int64_t lda, Real beta, Real* c, int64_t ldc) {
    by_precision<Real>(qor_blas_dsyrk, qor_blas_ssyrk)(uplo, trans, &n, &k, &alpha, a, &lda, &beta, c,
                                                       &ldc, 1, 1);
  }
  static void gemv(const char* trans, int64_t m, int64_t n, Real alpha, const Real* a, int64_t lda,
                   const Real* x, Real beta, Real* y) {
    const int64_t one = 1;
    by_precision<Real>(qor_blas_dgemv, qor_blas_sgemv)(trans, &m, &n, &alpha, a, &lda, x, &one, &beta,
                                                       y, &one, 1);
  }
  static void trmm(const char* side, const char* uplo, const char* transa, const char* diag,
                   int64_t m, int64_t n, Real alpha, const Real* a, int64_t lda, Real* b,
                   int64_t ldb) {
    by_precision<Real>(qor_blas_dtrmm, qor_blas_strmm)(side, uplo, transa, diag, &m, &n, &alpha, a,
                                                       &lda, b, &ldb, 1, 1, 1, 1);
  }
  static int64_t potrf(const char* uplo, int64_t n, Real* a, int64_t lda) {
    int64_t info = 0;
    by_precision<Real>(qor_lapack_dpotrf, qor_lapack_spotrf)(uplo, &n, a, &lda, &info, 1);
    return info;
  }
  static int64_t potri(const char* uplo, int64_t n, Real* a, int64_t lda) {
    int64_t info = 0;
    by_precision<Real>(qor_lapack_dpotri, qor_lapack_spotri)(uplo, &n, a, &lda, &info, 1);
    return info;
  }
  static int64_t trtri(const char* uplo, const char* diag, int64_t n, Real* a, int64_t lda) {
    int64_t info = 0;
    by_precision<Real>(qor_lapack_dtrtri, qor_lapack_strtri)(uplo, diag, &n, a, &lda, &info, 1, 1);
    return info;
  }
  static int64_t syev(int64_t n, Real* a, Real* w, Real* work, int64_t lwork) {
    int64_t info = 0;
    by_precision<Real>(qor_lapack_dsyev, qor_lapack_ssyev)("V", "U", &n, a, &n, w, work, &lwork, &info,
                                                           1, 1);
    return info;
  }
  // The low-accuracy vector kernels, called between two mode settings.
  static void sqrt_kernel(int32_t n, const Real* a, Real* r) {
    by_precision<Real>(qor_zam_kernel_dSqrt_ttab, qor_zam_kernel_sSqrt_ttab)[0](n, a, r);
  }
  static void inv_kernel(int32_t n, const Real* a, Real* r) {
    by_precision<Real>(qor_zam_kernel_dInv_ttab, qor_zam_kernel_sInv_ttab)[0](n, a, r);
  }
  // Scalar roots: one correctly rounded square root in double (of the
  // widened operand in single precision, the result rounded back).
  static Real root(Real x) { return static_cast<Real>(__joxdSqrt(static_cast<double>(x))); }
  // v / sqrt(product), the quotient in double.
  static Real quotient_by_root(Real v, Real product) {
    return static_cast<Real>(static_cast<double>(v) / __joxdSqrt(static_cast<double>(product)));
  }
  // v / sqrt(a b), the product formed in Real as quotient_by_root takes it
  // where that is a normal number (product_roots.h); otherwise v, scaled
  // by the power that scales the root back, over the scaled root.
  static Real quotient_by_roots(Real v, Real a, Real b) {
    const Real product = a * b;
    if (plain_product(a, b, product)) return quotient_by_root(v, product);
    int k = 0;
    const double root = scaled_root_of_product(a, b, &k);
    return static_cast<Real>(std::ldexp(static_cast<double>(v), -k) / root);
  }
  static int32_t gaussian(JoxStream* s, int32_t n, Real* r) {
    return by_precision<Real>(_joxdRngGaussian, _joxsRngGaussian)(2, s, n, r, Real(0), Real(1));
  }
  static int32_t gaussian_mv(JoxStream* s, int32_t n, Real* r, int32_t d, const Real* a,
                             const Real* t) {
    return by_precision<Real>(_joxdRngGaussianMV, _joxsRngGaussianMV)(2, s, n, r, d, 0, a, t);
  }
};

// What the precisions do apart: the eigenvalue floor and the missing-entry
// pattern.
template <typename Real>
struct Linalg;

template <>
struct Linalg<double> : LinalgCalls<double> {
  // The smallest eigenvalue a parametrized correlation keeps.
  static double eigen_floor() { return 1e-14; }
  // A missing entry: the 13 highest bits of the pattern set.
  static bool missing(double v) {
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return (b & 0xFFF8000000000000ull) == 0xFFF8000000000000ull;
  }
};

template <>
struct Linalg<float> : LinalgCalls<float> {
  static float eigen_floor() {
    const uint32_t bits = 0x358637BDu;  // the float nearest 1e-6
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }
  // A missing entry: the 10 highest bits of the pattern set.
  static bool missing(float v) {
    uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return (b & 0xFFC00000u) == 0xFFC00000u;
  }
};

}  // namespace qor_ss
