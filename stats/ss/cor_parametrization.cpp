// Correlation parametrization in double and single precision: the
// eigen-decomposition of the task's correlation matrix (its off-diagonal
// elements completed with a unit diagonal; in single precision an
// upper-packed input keeps its stored diagonal), every eigenvalue below the floor
// raised to it, the matrix rebuilt as D^-1/2 V W' V^T D^-1/2 (D the diagonal
// of V W' V^T) so that its diagonal is 1 again. When no eigenvalue needs
// raising the input is converted to the output's storage as it is.
//
// Workspace, in elements of the precision: the solver's work area (50p),
// whose last 4p elements afterwards hold the reciprocals d, the roots e of
// the diagonal, the roots f of the eigenvalues and the diagonal s; the
// eigenvalues w directly after s (so that one square-root call over 2p
// elements maps s, w to e, f); the matrix M (input, eigenvectors, scaled
// factor) and the rebuilt matrix R, both p x p with (i, j) at i*p + j.
#include <type_traits>

#include "stats/ss/estimators.h"
#include "stats/ss/matrix_estimators.h"

namespace qor_ss {
namespace {

// Element (i, j), i > j, of a correlation held in the given storage form.
template <typename Real>
Real lower_element(int64_t form, int64_t p, const Real* src, int64_t i, int64_t j) {
  if (form == 0) return load(src + i * p + j);
  if (form == 1) return load(src + lower_packed(i, j));
  return load(src + upper_packed(p, j, i));
}

// Writes every element of the output form from the source's lower part, and
// 1 on the diagonal. A packed source in the output's own form is the same
// matrix element for element, so the lower-part rule covers the whole copy.
template <typename Real, int64_t SourceForm>
int32_t copy_correlation(int64_t p, const Real* src, int64_t outForm, Real* out) {
  const Real one = 1;
  for (int64_t i = 0; i < p; ++i) {
    for (int64_t j = 0; j < p; ++j) {
      const bool wanted = outForm == 0 || (outForm == 1 ? j <= i : j >= i);
      if (!wanted) continue;
      const Real v = i == j ? one : (i > j ? lower_element(SourceForm, p, src, i, j)
                                           : lower_element(SourceForm, p, src, j, i));
      Real* place = outForm == 0 ? out + i * p + j
                    : outForm == 1 ? out + lower_packed(i, j)
                                   : out + upper_packed(p, i, j);
      store(place, v);
    }
  }
  return 0;
}

template <typename Real>
using CorCopy = int32_t (*)(int64_t, const Real*, int64_t, Real*);

template <typename Real>
constexpr CorCopy<Real> kCorCopyTable[3] = {&copy_correlation<Real, 0>, &copy_correlation<Real, 1>,
                                            &copy_correlation<Real, 2>};

}  // namespace

template <typename Real>
int32_t cor_parametrization(JoxSSTask* task, int64_t, int64_t method,
                            const ThreadingServiceTable*) {
  using L = Linalg<Real>;
  static constexpr TaskCheck kChecks[] = {
      QOR_SS_PRESENT(dimension, JOX_SS_ERROR_DIMENSION),
      QOR_SS_AT_LEAST(0, dimension, 1, JOX_SS_ERROR_DIMENSION),
      QOR_SS_PRESENT(estCor, JOX_SS_ERROR_COR),
      QOR_SS_PRESENT(corStorage, JOX_SS_ERROR_STORAGE_POINTER),
      QOR_SS_MATRIX_WORD(corStorage, JOX_SS_ERROR_STORAGE),
      QOR_SS_PRESENT(paramCor, JOX_SS_ERROR_PARAM_COR),
      QOR_SS_PRESENT(paramCorStorage, JOX_SS_ERROR_STORAGE_POINTER),
      QOR_SS_MATRIX_WORD(paramCorStorage, JOX_SS_ERROR_STORAGE),
  };
  static constexpr TaskCheck kMethodCheck[] = {QOR_SS_METHOD(JOX_SS_METHOD_PARAMETRIZATION)};
  if (int32_t s = run_checks(task, 0, method, kChecks)) return s;
  const int64_t p = task_dimension(task);
  const Real* in = static_cast<const Real*>(task->estCor);
  const int64_t inForm = storage_word(task, task->corStorage);
  Real* out = static_cast<Real*>(task->paramCor);
  const int64_t outForm = storage_word(task, task->paramCorStorage);
  const bool sameArray = static_cast<const void*>(in) == static_cast<const void*>(out);
  if (sameArray && outForm == 0 && inForm != 0) return JOX_SS_ERROR_STORAGE;
  if (int32_t s = run_checks(task, 0, method, kMethodCheck)) return s;

  int64_t pp, elements, work;
  if (!product(p, p, &pp) || !product(p, 51, &work) || !product(pp, 2, &elements) ||
      !sum(elements, work, &elements))
    return JOX_SS_ERROR_MEMORY;
  Workspace space;
  if (!space.take(static_cast<uint64_t>(elements), sizeof(Real))) return JOX_SS_ERROR_MEMORY;
  Real* area = space.as<Real>();
  Real* d = area + 46 * p;
  Real* e = d + p;
  Real* f = e + p;
  Real* s = f + p;
  Real* w = s + p;
  Real* M = w + p;
  Real* R = M + pp;

  // The single-precision routine takes the diagonal of an upper-packed
  // input as stored; every other input is completed with a unit diagonal.
  const bool storedDiagonal = std::is_same_v<Real, float> && inForm == 2;
  for (int64_t i = 0; i < p; ++i) {
    for (int64_t j = 0; j < i; ++j) M[i * p + j] = lower_element(inForm, p, in, i, j);
    M[i * p + i] = storedDiagonal ? load(in + upper_packed(p, i, i)) : Real(1);
  }
  if (L::syev(p, M, w, area, 50 * p) != 0) return JOX_SS_ERROR_EIGEN_SOLVER;

  const Real floor = L::eigen_floor();
  int64_t raised = 0;
  for (int64_t i = 0; i < p; ++i) {
    if (floor > w[i]) {
      w[i] = floor;
      ++raised;
    }
  }
  if (raised == p) return JOX_SS_ERROR_EIGEN_FLOOR;

  if (raised == 0) {
    if (sameArray && inForm == outForm) return JOX_SS_OK;
    const Real* source = in;
    if (sameArray) {
      const int64_t stored = inForm == 0 ? pp : p * (p + 1) / 2;
      std::memcpy(M, in, static_cast<size_t>(stored) * sizeof(Real));
      source = M;
    }
    kCorCopyTable<Real>[inForm](p, source, outForm, out);
    return JOX_SS_OK;
  }

  // s_j: the diagonal of V W' V^T.
  for (int64_t j = 0; j < p; ++j) s[j] = 0;
  for (int64_t i = 0; i < p; ++i)
    for (int64_t j = 0; j < p; ++j) s[j] += (w[i] * M[i * p + j]) * M[i * p + j];
  const int32_t n = static_cast<int32_t>(p);
  uint32_t old = qor_zam_kernel_SetMode(0x140000);
  L::sqrt_kernel(2 * n, s, e);
  qor_zam_kernel_SetMode(old);
  old = qor_zam_kernel_SetMode(0x140000);
  L::inv_kernel(n, e, d);
  qor_zam_kernel_SetMode(old);
  for (int64_t i = 0; i < p; ++i)
    for (int64_t j = 0; j < p; ++j) M[i * p + j] = (f[i] * d[j]) * M[i * p + j];
  // Column-major, M holds the scaled eigenvectors as columns; the "U"
  // triangle of M M^T is R's row-major lower triangle.
  L::syrk("U", "N", p, p, Real(1), M, p, Real(0), R, p);
  kCorCopyTable<Real>[0](p, R, outForm, out);
  return JOX_SS_OK;
}

QOR_SS_ESTIMATOR_INSTANCES(cor_parametrization)

}  // namespace qor_ss
