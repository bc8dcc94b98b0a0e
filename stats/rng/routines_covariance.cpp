// Rank test and inversion of symmetric covariance matrices (n x n, column
// order, element (i, j) at a[i + j n]), double and float from one template.
//
// The rank test makes a matrix usable as positive definite: a 1 x 1 variance
// that is zero or a tiny negative becomes tau, the smallest value accepted as
// positive; a larger matrix whose smallest eigenvalue is not positive gets
// 0.01 times its least eigenvalue of at least tau added to the diagonal. The
// shifted matrix is not checked again. The inversion uses closed forms for
// n = 1, 2, 3, which make no singularity or definiteness check and always
// succeed (a singular or indefinite matrix gives infinite, NaN or indefinite
// entries), and the Cholesky factorisation and its inverse from n = 4, which
// refuse a matrix that is not positive definite.
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "qor_rng.h"
#include "service/forwarders.h"
#include "service/precision.h"
#include "service/work_memory.h"

namespace {

using qor_precision::by_precision;

constexpr int32_t kOk = 0;
constexpr int32_t kNoMemory = -4000;
constexpr int32_t kNotPositiveDefinite = -4033;
constexpr int32_t kEigenvaluesFailed = -5040;
constexpr int32_t kFactorisationFailed = -5041;
constexpr int32_t kInversionFailed = -5042;
constexpr int32_t kWorkspaceAlignment = 128;

// The routines of each precision.
template <typename Real>
struct Routines {
  // 1000 * 2^-1074 and 1000 * 2^-149
  static constexpr Real tau() {
    return by_precision<Real>(std::bit_cast<double>(uint64_t{1000}), std::bit_cast<float>(uint32_t{1000}));
  }
  static constexpr Real kRidge = by_precision<Real>(0.01, 0.01f);
  static void syev(const int64_t* n, Real* a, Real* w, Real* work, const int64_t* lwork, int64_t* info) {
    by_precision<Real>(qor_lapack_dsyev, qor_lapack_ssyev)("N", "L", n, a, n, w, work, lwork, info, 1, 1);
  }
  static void potrf(const int64_t* n, Real* a, int64_t* info) {
    by_precision<Real>(qor_lapack_dpotrf, qor_lapack_spotrf)("U", n, a, n, info, 1);
  }
  static void potri(const int64_t* n, Real* a, int64_t* info) {
    by_precision<Real>(qor_lapack_dpotri, qor_lapack_spotri)("U", n, a, n, info, 1);
  }
};

template <typename Real>
int32_t test_rank(int64_t n, Real* a) {
  using R = Routines<Real>;
  const Real tau = R::tau();
  if (n < 1) return kOk;
  if (n == 1) {
    const Real v = a[0];
    if (v > 0) return kOk;
    if (v >= -tau) {
      a[0] = tau;
      return kOk;
    }
    return kNotPositiveDefinite;
  }
  // Eigenvalues, the saved diagonal and the eigenvalue routine's workspace.
  if (n > INT64_MAX / (5 * static_cast<int64_t>(sizeof(Real)))) return kNoMemory;
  qor_service::WorkMemory<kWorkspaceAlignment> memory;
  Real* w = memory.take<Real>(5 * n);
  if (w == nullptr) return kNoMemory;
  Real* d = w + n;
  Real* work = d + n;
  for (int64_t i = 0; i < n; ++i) d[i] = a[i * (n + 1)];
  const int64_t lwork = 3 * n;
  int64_t info = 0;
  R::syev(&n, a, w, work, &lwork, &info);
  if (info != 0) return kEigenvaluesFailed;
  for (int64_t i = 0; i < n; ++i) a[i * (n + 1)] = d[i];
  int32_t status = kOk;
  if (!(w[0] > 0) && w[0] == w[0]) {
    int64_t i = 1;
    while (i < n && !(w[i] >= tau)) ++i;
    if (i == n) {
      status = kNotPositiveDefinite;
    } else {
      const Real shift = R::kRidge * w[i];
      for (int64_t j = 0; j < n; ++j) a[j * (n + 1)] = a[j * (n + 1)] + shift;
    }
  }
  return status;
}

template <typename Real>
int32_t invert_1(Real* a) {
  a[0] = 1 / a[0];
  return kOk;
}

// The closed forms of dimensions 2 and 3. With check set, a matrix with a
// leading minor that is not positive is left as it is and reported, which
// tells the caller that the scaled retry below may help; without it the
// forms are written whatever the minors are.
template <typename Real>
int32_t invert_2(Real* a, bool check = true) {
  const Real s00 = a[0], s01 = a[2], s11 = a[3];
  const Real det = s00 * s11 - s01 * s01;
  if (check && (!(s00 > 0) || !(det > 0))) return kFactorisationFailed;
  a[0] = s11 / det;
  a[2] = (0 - s01) / det;
  a[3] = s00 / det;
  return kOk;
}

template <typename Real>
int32_t invert_3(Real* a, bool check = true) {
  const Real s00 = a[0], s01 = a[3], s02 = a[6], s11 = a[4], s12 = a[7], s22 = a[8];
  const Real minor2 = s00 * s11 - s01 * s01;
  const Real c00 = s11 * s22 - s12 * s12;
  const Real det = s00 * c00 + ((2 * s02 * s12 - s22 * s01) * s01 - s11 * (s02 * s02));
  if (check && (!(s00 > 0) || !(minor2 > 0) || !(det > 0))) return kFactorisationFailed;
  a[0] = c00 / det;
  a[3] = (s12 * s02 - s22 * s01) / det;
  a[6] = (s12 * s01 - s11 * s02) / det;
  a[4] = (s22 * s00 - s02 * s02) / det;
  a[7] = (s02 * s01 - s12 * s00) / det;
  a[8] = minor2 / det;
  return kOk;
}

// A closed form of finite elements that fails only because its products of
// two or three elements overflow or underflow is taken again on the matrix
// scaled by the power of two that brings its largest element near 1: the
// inverse of 2^-e S is 2^e times that of S, and the scaling is exact (but
// for elements so far below the largest that they underflow). The
// scaled inverse is kept when it passes the same tests and its entries,
// scaled back, are finite; otherwise the first failure stands, with the
// matrix as it was.
template <typename Real>
int32_t invert_small_scaled(int64_t n, Real* a, int32_t status) {
  // The upper triangle, which the closed forms read and write.
  static constexpr int64_t kUpper2[] = {0, 2, 3}, kUpper3[] = {0, 3, 4, 6, 7, 8};
  const int64_t* upper = n == 2 ? kUpper2 : kUpper3;
  const int64_t count = n == 2 ? 3 : 6;
  Real largest = 0;
  for (int64_t k = 0; k < count; ++k) {
    const Real v = a[upper[k]] < 0 ? -a[upper[k]] : a[upper[k]];
    if (!(v <= std::numeric_limits<Real>::max())) return status;
    if (v > largest) largest = v;
  }
  if (largest == 0) return status;
  int e = 0;
  std::frexp(largest, &e);
  Real b[9] = {};
  for (int64_t k = 0; k < count; ++k) b[upper[k]] = std::ldexp(a[upper[k]], -e);
  if ((n == 2 ? invert_2(b) : invert_3(b)) != kOk) return status;
  for (int64_t k = 0; k < count; ++k) {
    b[upper[k]] = std::ldexp(b[upper[k]], -e);
    if (!(b[upper[k]] - b[upper[k]] == 0)) return status;
  }
  for (int64_t k = 0; k < count; ++k) a[upper[k]] = b[upper[k]];
  return kOk;
}

template <typename Real>
int32_t invert(int64_t n, Real* a) {
  using R = Routines<Real>;
  if (n < 1) return kOk;
  if (n == 1) return invert_1(a);
  if (n == 2 || n == 3) {
    // A positive definite matrix takes the checked forms, scaled when its
    // products overflow or underflow; any other matrix gets the plain forms.
    const int32_t status = n == 2 ? invert_2(a) : invert_3(a);
    if (status == kOk || invert_small_scaled(n, a, status) == kOk) return kOk;
    return n == 2 ? invert_2(a, false) : invert_3(a, false);
  }
  int64_t info = 0;
  R::potrf(&n, a, &info);
  if (info != 0) return kFactorisationFailed;
  R::potri(&n, a, &info);
  if (info != 0) return kInversionFailed;
  return kOk;
}

}  // namespace

#define QOR_RNG_IN_routines_covariance(...) __VA_ARGS__
#include "stats/rng/twins.h"
