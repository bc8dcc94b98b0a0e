// Mahalanobis distances d(i) = sqrt(δᵀ S δ), δ = x(i) - mean, for the
// observations first <= i < end named by a task's distance fields, both
// precisions. S is symmetric and only its entries at a + b p with a <= b
// are read. Square roots are taken in double.
//
//   p = 1:   d = sqrt((S00 δ) δ).
//   blocked: with a work area of W >= 2 p (end - first) elements, the
//            differences form the columns of D, Y = S D comes from one
//            symmetric matrix product at element ⌊W/2⌋ of the area, and
//            d = sqrt(Σa D_a Y_a) over each column.
//   plain:   one observation at a time, Σa 2 δa ((0.5 δa) Saa + Σb>a δb Sab),
//            each row's term added twice; the difference vector lives on
//            the stack up to p = 1024, beyond that in work memory.
// A work area too small for the blocked form is not used.
#include <cstdint>

#include "stats/ss/estimator_frame.h"
#include "stats/ss/estimators.h"

namespace qor_ss {
namespace {

constexpr int64_t kStackDifferences = 1024;

template <typename Real>
struct Symm;
template <>
struct Symm<double> {
  static void run(int64_t p, int64_t cols, const double* s, const double* d, double* y) {
    const double one = 1.0, zero = 0.0;
    qor_blas_xdsymm("L", "U", &p, &cols, &one, s, &p, d, &p, &zero, y, &p, 1, 1);
  }
};
template <>
struct Symm<float> {
  static void run(int64_t p, int64_t cols, const float* s, const float* d, float* y) {
    const float one = 1.0f, zero = 0.0f;
    qor_blas_xssymm("L", "U", &p, &cols, &one, s, &p, d, &p, &zero, y, &p, 1, 1);
  }
};

struct DistanceRange {
  int64_t p, n, first, end;
  ObservationLayout layout;
};

template <typename Real>
void distances_one(const DistanceRange& r, const Real* x, const Real* mean, const Real* s, Real* out) {
  const Real s00 = load(s), m0 = load(mean);
  for (int64_t i = r.first; i < r.end; ++i) {
    const Real d = load(x + r.layout.at(i, 0)) - m0;
    store(out + (i - r.first), OrderRoutines<Real>::root((s00 * d) * d));
  }
}

template <typename Real>
void distances_blocked(const DistanceRange& r, const Real* x, const Real* mean, const Real* s,
                       Real* out, Real* work, int64_t workSize) {
  const int64_t p = r.p, cols = r.end - r.first;
  Real* D = work;
  Real* Y = work + workSize / 2;
  for (int64_t i = r.first; i < r.end; ++i)
    for (int64_t a = 0; a < p; ++a)
      store(D + (i - r.first) * p + a, load(x + r.layout.at(i, a)) - load(mean + a));
  Symm<Real>::run(p, cols, s, D, Y);
  for (int64_t c = 0; c < cols; ++c) {
    Real sum = 0;
    for (int64_t a = 0; a < p; ++a) sum = sum + load(D + c * p + a) * load(Y + c * p + a);
    store(out + c, OrderRoutines<Real>::root(sum));
  }
}

template <typename Real>
void distances_plain(const DistanceRange& r, const Real* x, const Real* mean, const Real* s,
                     Real* out, Real* delta) {
  const int64_t p = r.p;
  for (int64_t i = r.first; i < r.end; ++i) {
    for (int64_t a = 0; a < p; ++a) delta[a] = load(x + r.layout.at(i, a)) - load(mean + a);
    Real q = 0;
    for (int64_t a = 0; a < p; ++a) {
      Real row = 0;
      for (int64_t b = a + 1; b < p; ++b) row = row + delta[b] * load(s + a + b * p);
      Real u = (Real(0.5) * delta[a]) * load(s + a + a * p);
      u = (u + row) * delta[a];
      q = (q + u) + u;
    }
    store(out + (i - r.first), OrderRoutines<Real>::root(q));
  }
}

}  // namespace

template <typename Real>
int32_t distance_entry(JoxSSTask* task, int64_t, int64_t,
                       const ThreadingServiceTable*) {
  // A missing range or array counts as a missing task.
  static constexpr TaskCheck kChecks[] = {
      QOR_SS_PRESENT(dimension, JOX_SS_ERROR_DIMENSION),
      QOR_SS_PRESENT(obsCount, JOX_SS_ERROR_OBS_COUNT),
      QOR_SS_PRESENT(mahFirst, JOX_SS_ERROR_NULL_TASK),
      QOR_SS_PRESENT(mahEnd, JOX_SS_ERROR_NULL_TASK),
      QOR_SS_PRESENT(obsStorage, JOX_SS_ERROR_STORAGE_POINTER),
      QOR_SS_PRESENT(mahMean, JOX_SS_ERROR_NULL_TASK),
      QOR_SS_PRESENT(mahInvCov, JOX_SS_ERROR_NULL_TASK),
      QOR_SS_PRESENT(mahDistances, JOX_SS_ERROR_NULL_TASK),
      QOR_SS_AT_LEAST(0, dimension, 1, JOX_SS_ERROR_DIMENSION),
      QOR_SS_AT_LEAST(0, obsCount, 1, JOX_SS_ERROR_OBS_COUNT),
  };
  static constexpr TaskCheck kData[] = {QOR_SS_PRESENT(observations, JOX_SS_ERROR_OBSERVATIONS)};
  if (int32_t s = run_checks(task, 0, 0, kChecks)) return s;
  const FrameInput in(task);
  const int64_t p = task_dimension(task), n = task_count(task);
  const int64_t first = in.integer(task->mahFirst), end = in.integer(task->mahEnd);
  if (end <= first) return JOX_SS_OK;
  if (first < 0 || end > n) return JOX_SS_ERROR_NULL_TASK;  // a range outside the observations
  if (int32_t s = run_checks(task, 0, 0, kData)) return s;
  const int64_t word = storage_word(task, task->obsStorage);
  const int64_t workSize = task->mahWorkSize != nullptr ? in.integer(task->mahWorkSize) : 0;

  const DistanceRange r{p, n, first, end, ObservationLayout::make(word == kVariableMajor, p, n)};
  const Real* x = static_cast<const Real*>(task->observations);
  const Real* mean = static_cast<const Real*>(task->mahMean);
  const Real* s = static_cast<const Real*>(task->mahInvCov);
  Real* out = static_cast<Real*>(task->mahDistances);
  Real* work = static_cast<Real*>(task->mahWork);
  if (p == 1) {
    distances_one(r, x, mean, s, out);
    return JOX_SS_OK;
  }
  // The blocked form needs room for D and, from element ⌊W/2⌋, for Y.
  int64_t needed;
  const bool roomy = !__builtin_mul_overflow(p, end - first, &needed) && workSize / 2 >= needed &&
                     reinterpret_cast<uintptr_t>(work) % alignof(Real) == 0;
  if (work != nullptr && workSize > 0 && roomy) {
    distances_blocked(r, x, mean, s, out, work, workSize);
    return JOX_SS_OK;
  }
  if (p <= kStackDifferences) {
    Real delta[kStackDifferences];
    distances_plain(r, x, mean, s, out, delta);
    return JOX_SS_OK;
  }
  Workspace block;
  if (!block.take(static_cast<uint64_t>(p), sizeof(Real))) return JOX_SS_ERROR_MEMORY;
  distances_plain(r, x, mean, s, out, block.as<Real>());
  return JOX_SS_OK;
}

QOR_SS_ESTIMATOR_INSTANCES(distance_entry)

}  // namespace qor_ss
