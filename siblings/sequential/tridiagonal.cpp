// Tridiagonal factorisation and solves without pivoting.
//
// A is n x n tridiagonal: subdiagonal dl[0..n-2], diagonal d[0..n-1],
// superdiagonal du[0..n-2]. The factorisation A = L U eliminates top-down
// with the pivots p_0 = d_0, p_{i+1} = d_{i+1} - (dl_i / p_i) du_i: L is unit
// lower bidiagonal with the multipliers l_i = dl_i / p_i, U = P (I + N) with
// P the pivots and N the superdiagonal du_i / p_i. The factors are stored in
// place as the multipliers in dl, the reciprocal pivots 1 / p_i in d and the
// scaled superdiagonal du_i / p_i in du, so that the solves multiply and never
// divide. Nothing is kept between calls, so any number of solves may read one
// factorisation at the same time.
//
// A column's arithmetic does not depend on how many columns a call solves:
// one call with k columns gives the bits of k calls with one each. Several
// columns are swept together, a few at a time, because each sweep is a chain
// of dependent multiply-subtract steps that one column alone cannot overlap.
//
// qor_lapack_ps_ddttrfb / ps_sdttrfb, 5 arguments by address:
//   1 n (i64), 2 dl, 3 d, 4 du, 5 info (i64): 0; -1 when n < 0; i > 0 when
//   the pivot U(i,i) (1-based) is exactly zero. Elimination stops at that
//   pivot: rows above it are factored, the rest is untouched.
// qor_lapack_ddttrsb / sdttrsb, 10 arguments:
//   1 trans (address of 'N' to solve A X = B, 'T' or 'C' for A^T X = B),
//   2 n (i64), 3 nrhs (i64), 4 dl, 5 d, 6 du (the factorisation), 7 B
//   (n x nrhs column-major, overwritten by X), 8 ldb (i64, >= max(1, n)),
//   9 info (i64: 0, or -i when argument i is bad), 10 the hidden length of
//   trans as a 32-bit value, never read.
// qor_lapack_ps_ddtsvb / ps_sdtsvb, 8 arguments: 1 n, 2 nrhs, 3 dl, 4 d,
//   5 du (A, replaced by its factorisation), 6 B (replaced by X), 7 ldb,
//   8 info: -1, -2, -7 for bad n, nrhs, ldb; i > 0 for a zero pivot, then B
//   is untouched.
// An injected failure stores the failure code in info and computes nothing.
#include <cstdint>

#include "qor_export.h"
#include "siblings/common/failure_injection.h"

using siblings::injected;

namespace {

template <typename Real>
int64_t factor(int64_t n, Real* dl, Real* d, Real* du) {
  if (n < 0) return -1;
  if (n == 0) return 0;
  Real pivot = d[0];
  for (int64_t i = 0; i + 1 < n; ++i) {
    if (pivot == Real(0)) return i + 1;
    // The quotient keeps the elimination exact where it can be: a row that
    // repeats a multiple of the one above leaves an exactly zero pivot.
    const Real multiplier = dl[i] / pivot;
    const Real next = d[i + 1] - multiplier * du[i];
    const Real reciprocal = Real(1) / pivot;
    dl[i] = multiplier;
    d[i] = reciprocal;
    du[i] = du[i] * reciprocal;
    pivot = next;
  }
  if (pivot == Real(0)) return n;
  d[n - 1] = Real(1) / pivot;
  return 0;
}

// W columns at once, x[c] pointing at column c.
// A X = B: L Y = B top-down, then (I + N) X = P^-1 Y bottom-up. Each sweep
// takes two rows per step, so that its chain of dependent operations is
// half as long:
//   y_{i+1} = (b_{i+1} - l_i b_i) + (l_i l_{i-1}) y_{i-1},  y_i = b_i - l_{i-1} y_{i-1};
//   x_{i-1} = (y_{i-1} r_{i-1} - u_{i-1} y_i r_i) + (u_{i-1} u_i) x_{i+1},
//   x_i = y_i r_i - u_i x_{i+1}.
template <typename Real, int W>
void solve_plain(int64_t n, const Real* dl, const Real* d, const Real* du, Real* const* x) {
  Real v[W];
  for (int c = 0; c < W; ++c) v[c] = x[c][0];
  int64_t i = 1;
  for (; i + 1 < n; i += 2) {
    const Real l0 = dl[i - 1], l1 = dl[i], ll = l1 * l0;
    for (int c = 0; c < W; ++c) {
      const Real b0 = x[c][i], b1 = x[c][i + 1];
      const Real ahead = b1 - l1 * b0;
      x[c][i] = b0 - l0 * v[c];
      v[c] = ahead + ll * v[c];
      x[c][i + 1] = v[c];
    }
  }
  if (i < n) {
    const Real l = dl[i - 1];
    for (int c = 0; c < W; ++c) {
      v[c] = x[c][i] - l * v[c];
      x[c][i] = v[c];
    }
  }
  for (int c = 0; c < W; ++c) {
    v[c] = v[c] * d[n - 1];
    x[c][n - 1] = v[c];
  }
  i = n - 2;
  for (; i >= 1; i -= 2) {
    const Real u0 = du[i], u1 = du[i - 1], uu = u1 * u0, r0 = d[i], r1 = d[i - 1];
    for (int c = 0; c < W; ++c) {
      const Real a = x[c][i] * r0, b = x[c][i - 1] * r1;
      const Real ahead = b - u1 * a;
      x[c][i] = a - u0 * v[c];
      v[c] = ahead + uu * v[c];
      x[c][i - 1] = v[c];
    }
  }
  if (i == 0) {
    const Real r = d[0], u = du[0];
    for (int c = 0; c < W; ++c) {
      v[c] = x[c][0] * r - u * v[c];
      x[c][0] = v[c];
    }
  }
}

// A^T X = B with A^T = (I + N)^T P L^T: (I + N)^T W = B top-down, then
// L^T X = P^-1 W bottom-up.
template <typename Real, int W>
void solve_transposed(int64_t n, const Real* dl, const Real* d, const Real* du, Real* const* x) {
  Real v[W];
  for (int c = 0; c < W; ++c) v[c] = x[c][0];
  for (int64_t i = 1; i < n; ++i) {
    const Real u = du[i - 1];
    for (int c = 0; c < W; ++c) {
      x[c][i - 1] = v[c] * d[i - 1];
      v[c] = x[c][i] - u * v[c];
    }
  }
  for (int c = 0; c < W; ++c) {
    v[c] = v[c] * d[n - 1];
    x[c][n - 1] = v[c];
  }
  for (int64_t i = n - 2; i >= 0; --i) {
    const Real l = dl[i];
    for (int c = 0; c < W; ++c) {
      v[c] = x[c][i] - l * v[c];
      x[c][i] = v[c];
    }
  }
}

// Columns four at a time, then the rest one by one.
template <typename Real>
void solve(bool transposed, int64_t n, int64_t nrhs, const Real* dl, const Real* d,
           const Real* du, Real* b, int64_t ldb) {
  constexpr int kGroup = 4;
  int64_t column = 0;
  for (; column + kGroup <= nrhs; column += kGroup) {
    Real* x[kGroup];
    for (int c = 0; c < kGroup; ++c) x[c] = b + (column + c) * ldb;
    if (transposed)
      solve_transposed<Real, kGroup>(n, dl, d, du, x);
    else
      solve_plain<Real, kGroup>(n, dl, d, du, x);
  }
  for (; column < nrhs; ++column) {
    Real* x[1] = {b + column * ldb};
    if (transposed)
      solve_transposed<Real, 1>(n, dl, d, du, x);
    else
      solve_plain<Real, 1>(n, dl, d, du, x);
  }
}

template <typename Real>
void factor_entry(const char* entry, const int64_t* n, Real* dl, Real* d, Real* du,
                  int64_t* info) {
  if (injected(entry, info)) return;
  *info = factor(*n, dl, d, du);
}

template <typename Real>
void solve_entry(const char* entry, const char* trans, const int64_t* n, const int64_t* nrhs,
                 const Real* dl, const Real* d, const Real* du, Real* b, const int64_t* ldb,
                 int64_t* info) {
  if (injected(entry, info)) return;
  const char t = *trans;
  const bool plain = t == 'N' || t == 'n';
  const bool transposed = t == 'T' || t == 't' || t == 'C' || t == 'c';
  if (!plain && !transposed) {
    *info = -1;
  } else if (*n < 0) {
    *info = -2;
  } else if (*nrhs < 0) {
    *info = -3;
  } else if (*ldb < (*n > 1 ? *n : 1)) {
    *info = -8;
  } else {
    *info = 0;
    if (*n > 0) solve(transposed, *n, *nrhs, dl, d, du, b, *ldb);
  }
}

template <typename Real>
void factor_solve_entry(const char* entry, const int64_t* n, const int64_t* nrhs, Real* dl,
                        Real* d, Real* du, Real* b, const int64_t* ldb, int64_t* info) {
  if (injected(entry, info)) return;
  if (*n < 0) {
    *info = -1;
  } else if (*nrhs < 0) {
    *info = -2;
  } else if (*ldb < (*n > 1 ? *n : 1)) {
    *info = -7;
  } else {
    *info = factor(*n, dl, d, du);
    if (*info == 0 && *n > 0) solve(false, *n, *nrhs, dl, d, du, b, *ldb);
  }
}

}  // namespace

QOR_API void qor_lapack_ps_ddttrfb(const int64_t* n, double* dl, double* d, double* du,
                                   int64_t* info) {
  factor_entry("qor_lapack_ps_ddttrfb", n, dl, d, du, info);
}

QOR_API void qor_lapack_ps_sdttrfb(const int64_t* n, float* dl, float* d, float* du,
                                   int64_t* info) {
  factor_entry("qor_lapack_ps_sdttrfb", n, dl, d, du, info);
}

QOR_API void qor_lapack_ddttrsb(const char* trans, const int64_t* n, const int64_t* nrhs,
                                const double* dl, const double* d, const double* du, double* b,
                                const int64_t* ldb, int64_t* info) {
  solve_entry("qor_lapack_ddttrsb", trans, n, nrhs, dl, d, du, b, ldb, info);
}

QOR_API void qor_lapack_sdttrsb(const char* trans, const int64_t* n, const int64_t* nrhs,
                                const float* dl, const float* d, const float* du, float* b,
                                const int64_t* ldb, int64_t* info) {
  solve_entry("qor_lapack_sdttrsb", trans, n, nrhs, dl, d, du, b, ldb, info);
}

QOR_API void qor_lapack_ps_ddtsvb(const int64_t* n, const int64_t* nrhs, double* dl, double* d,
                                  double* du, double* b, const int64_t* ldb, int64_t* info) {
  factor_solve_entry("qor_lapack_ps_ddtsvb", n, nrhs, dl, d, du, b, ldb, info);
}

QOR_API void qor_lapack_ps_sdtsvb(const int64_t* n, const int64_t* nrhs, float* dl, float* d,
                                  float* du, float* b, const int64_t* ldb, int64_t* info) {
  factor_solve_entry("qor_lapack_ps_sdtsvb", n, nrhs, dl, d, du, b, ldb, info);
}
