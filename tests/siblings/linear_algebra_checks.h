// Checks of the dense linear-algebra entries against the hand results of
// hand_cases.h, shared by the tests that call the stand-ins directly and
// those that go through the library's forwarders. Each check takes the entry
// to call.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "tests/siblings/hand_cases.h"

namespace sibling_checks {

template <typename Real>
void copy_matrix(const double* from, Real* to, int count) {
  for (int i = 0; i < count; ++i) to[i] = static_cast<Real>(from[i]);
}

template <typename Real>
Real tolerance() {
  return sizeof(Real) == 4 ? Real(2e-6) : Real(1e-14);
}

// ---- BLAS ---------------------------------------------------------------------

template <typename Real, typename Syr>
void check_syr(Syr syr) {
  // A + 2 x x^T with x = (1, 2), A = I: upper triangle [[3, 4], [., 9]].
  Real a[4] = {1, 99, 0, 1};
  const Real x[2] = {1, 2};
  const Real alpha = 2;
  const int64_t n = 2, one = 1;
  syr("U", &n, &alpha, x, &one, a, &n, 1);
  EXPECT_EQ(a[0], 3);
  EXPECT_EQ(a[1], 99) << "lower triangle untouched";
  EXPECT_EQ(a[2], 4);
  EXPECT_EQ(a[3], 9);
}

template <typename Real, typename Syrk>
void check_syrk(Syrk syrk) {
  // A = [[1, 2], [3, 4]]: A A^T = [[5, 11], [11, 25]], A^T A = [[10, 14], [14, 20]].
  const struct {
    char trans;
    Real expected[3];  // lower triangle: (0,0), (1,0), (1,1)
  } cases[] = {{'N', {5, 11, 25}}, {'T', {10, 14, 20}}};
  for (const auto& c : cases) {
    const Real a[4] = {1, 3, 2, 4};
    Real result[4] = {0, 0, 77, 0};
    const Real alpha = 1, beta = 0;
    const int64_t n = 2;
    syrk("L", &c.trans, &n, &n, &alpha, a, &n, &beta, result, &n, 1, 1);
    EXPECT_EQ(result[0], c.expected[0]) << c.trans;
    EXPECT_EQ(result[1], c.expected[1]) << c.trans;
    EXPECT_EQ(result[2], 77) << "upper triangle untouched";
    EXPECT_EQ(result[3], c.expected[2]) << c.trans;
  }
}

template <typename Real, typename Gemm>
void check_gemm(Gemm gemm) {
  using namespace sibling_cases;
  for (const GemmCase& c : kGemmCases) {
    Real a[4], b[4], result[4] = {-1, -1, -1, -1};
    copy_matrix(kGemmA, a, 4);
    copy_matrix(kGemmB, b, 4);
    const Real alpha = 1, beta = 0;
    const int64_t n = 2;
    gemm(&c.transa, &c.transb, &n, &n, &n, &alpha, a, &n, b, &n, &beta, result, &n, 1, 1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(result[i], static_cast<Real>(c.expected[i])) << c.why;
  }
}

template <typename Real, typename Gemv>
void check_gemv(Gemv gemv) {
  // A = [[1, 2], [3, 4]], x = (1, 1), y = (10, 20), alpha 1, beta 1:
  // A x + y = (13, 27), A^T x + y = (14, 26).
  const struct {
    char trans;
    Real expected[2];
  } cases[] = {{'N', {13, 27}}, {'T', {14, 26}}};
  for (const auto& c : cases) {
    const Real a[4] = {1, 3, 2, 4}, x[2] = {1, 1};
    Real y[2] = {10, 20};
    const Real alpha = 1, beta = 1;
    const int64_t n = 2, one = 1;
    gemv(&c.trans, &n, &n, &alpha, a, &n, x, &one, &beta, y, &one, 1);
    EXPECT_EQ(y[0], c.expected[0]) << c.trans;
    EXPECT_EQ(y[1], c.expected[1]) << c.trans;
  }
}

// trmm with A in full storage (with its lda) or packed (without), i64 or
// i32 integers.
template <typename Real, bool kPacked, typename Int, typename Trmm>
void check_trmm_storage(Trmm trmm, const char* name) {
  using namespace sibling_cases;
  for (const TrmmCase& c : kTrmmCases) {
    Real a[4], b[4];
    if constexpr (kPacked)
      copy_matrix(c.uplo == 'U' ? kUpperPacked : kLowerPacked, a, 3);
    else
      copy_matrix(c.uplo == 'U' ? kUpperFull : kLowerFull, a, 4);
    copy_matrix(kB, b, 4);
    const Int two = 2;
    const Real alpha = static_cast<Real>(c.alpha);
    if constexpr (kPacked)
      trmm(&c.side, &c.uplo, &c.trans, &c.diag, &two, &two, &alpha, a, b, &two);
    else
      trmm(&c.side, &c.uplo, &c.trans, &c.diag, &two, &two, &alpha, a, &two, b, &two);
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(b[i], static_cast<Real>(c.expected[i])) << name << " " << c.why;
  }
}
template <typename Real, typename Int = int64_t, typename Trmm>
void check_trmm(Trmm trmm, const char* name) {
  check_trmm_storage<Real, false, Int>(trmm, name);
}
template <typename Real, typename Int = int64_t, typename Trmm>
void check_packed_trmm(Trmm trmm, const char* name) {
  check_trmm_storage<Real, true, Int>(trmm, name);
}

template <typename Real, typename Symm>
void check_symm(Symm symm, const char* name) {
  using namespace sibling_cases;
  for (const SymmCase& c : kSymmCases) {
    Real a[4], b[4], result[4] = {1, 1, 1, 1};
    copy_matrix(c.uplo == 'U' ? kSymmetricUpper : kSymmetricLower, a, 4);
    copy_matrix(kB, b, 4);
    const int64_t two = 2;
    const Real alpha = 1, beta = 2;
    symm(&c.side, &c.uplo, &two, &two, &alpha, a, &two, b, &two, &beta, result, &two, 1, 1);
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(result[i], static_cast<Real>(c.expected[i])) << name << " " << c.why;
  }
}

template <typename Real, typename Potrf>
void check_potrf(Potrf potrf) {
  // [[4, 2], [2, 5]] = U^T U with U = [[2, 1], [0, 2]].
  Real a[4] = {4, 2, 2, 5};
  const int64_t n = 2;
  int64_t info = -99;
  potrf("U", &n, a, &n, &info, 1);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(a[0], 2);
  EXPECT_EQ(a[2], 1);
  EXPECT_EQ(a[3], 2);
  Real lower[4] = {4, 2, 2, 5};
  potrf("L", &n, lower, &n, &info, 1);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(lower[1], 1);
  // [[1, 2], [2, 1]] is not positive definite: the minor of order 2 fails.
  Real indefinite[4] = {1, 2, 2, 1};
  potrf("U", &n, indefinite, &n, &info, 1);
  EXPECT_EQ(info, 2);
}

template <typename Real, typename Trtri>
void check_trtri(Trtri trtri) {
  // [[2, 3], [0, 4]]^-1 = [[1/2, -3/8], [0, 1/4]].
  Real a[4] = {2, 99, 3, 4};
  const int64_t n = 2;
  int64_t info = -99;
  trtri("U", "N", &n, a, &n, &info, 1, 1);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(a[0], Real(0.5));
  EXPECT_EQ(a[2], Real(-0.375));
  EXPECT_EQ(a[3], Real(0.25));
  Real singular[4] = {2, 0, 3, 0};
  trtri("U", "N", &n, singular, &n, &info, 1, 1);
  EXPECT_EQ(info, 2);
}

template <typename Real, typename Syev>
void check_syev(Syev syev) {
  // [[2, 1], [1, 2]]: eigenvalues 1 and 3, eigenvectors (1, -1)/sqrt 2 and (1, 1)/sqrt 2.
  Real a[4] = {2, 1, 1, 2}, w[2], work[64];
  const int64_t n = 2, lwork = 64;
  int64_t info = -99;
  syev("V", "U", &n, a, &n, w, work, &lwork, &info, 1, 1);
  ASSERT_EQ(info, 0);
  EXPECT_NEAR(w[0], 1, 4 * tolerance<Real>());
  EXPECT_NEAR(w[1], 3, 4 * tolerance<Real>());
  const Real root_half = static_cast<Real>(std::sqrt(0.5));
  EXPECT_NEAR(std::fabs(a[0]), root_half, 4 * tolerance<Real>());
  EXPECT_NEAR(a[0] + a[1], 0, 4 * tolerance<Real>()) << "first vector along (1, -1)";
  EXPECT_NEAR(a[2] - a[3], 0, 4 * tolerance<Real>()) << "second vector along (1, 1)";
}

template <typename Real, typename Potri>
void check_potri(Potri potri) {
  // From the factor U = [[2, 1], [0, 2]] of A = [[4, 2], [2, 5]]:
  // A^-1 = [[5, -2], [-2, 4]] / 16.
  Real a[4] = {2, 99, 1, 2};
  const int64_t n = 2;
  int64_t info = -99;
  potri("U", &n, a, &n, &info, 1);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(a[0], Real(0.3125));
  EXPECT_EQ(a[2], Real(-0.125));
  EXPECT_EQ(a[3], Real(0.25));
}

template <typename Real, typename Spevd>
void check_spevd(Spevd spevd) {
  // Packed upper [[2, 1], [1, 2]]: eigenvalues 1 and 3.
  Real ap[3] = {2, 1, 2}, w[2], z[4], work[64];
  int64_t iwork[64];
  const int64_t n = 2, lwork = 64, liwork = 64;
  int64_t info = -99;
  spevd("V", "U", &n, ap, w, z, &n, work, &lwork, iwork, &liwork, &info, 1, 1);
  ASSERT_EQ(info, 0);
  EXPECT_NEAR(w[0], 1, 4 * tolerance<Real>());
  EXPECT_NEAR(w[1], 3, 4 * tolerance<Real>());
  EXPECT_NEAR(z[2] - z[3], 0, 4 * tolerance<Real>());
}

}  // namespace sibling_checks
