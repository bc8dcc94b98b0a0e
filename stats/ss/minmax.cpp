// Running minimum and maximum of the selected variables, both precisions.
//
// Each call folds the present observations into the values already in the
// result arrays: the minimum becomes x when x < minimum, the maximum when
// x > maximum, so a NaN observation never replaces a value and a NaN start
// stays. Each layout is walked in memory order: variable by variable for one
// row per variable; observation by observation for one column per variable,
// where a subset is folded into copies of the results and only the selected
// entries are copied back.
#include <cstdint>

#include "stats/ss/estimator_frame.h"
#include "stats/ss/estimators.h"

namespace qor_ss {
namespace {

template <typename Real>
inline void fold(Real x, Real* minimum, Real* maximum) {
  if (minimum != nullptr && x < *minimum) *minimum = x;
  if (maximum != nullptr && x > *maximum) *maximum = x;
}

// Observation-major data, every variable, into the arrays lo and hi (either
// may be null).
template <typename Real>
void fold_rows(const Real* x, int64_t p, int64_t n, Real* lo, Real* hi) {
  for (int64_t i = 0; i < n; ++i)
    for (int64_t j = 0; j < p; ++j) fold(load(x + i * p + j), lo ? lo + j : nullptr, hi ? hi + j : nullptr);
}

}  // namespace

template <typename Real>
int32_t minmax_entry(JoxSSTask* task, int64_t estimates, int64_t method,
                     const ThreadingServiceTable*) {
  static constexpr TaskCheck kChecks[] = {
      QOR_SS_PRESENT(obsStorage, JOX_SS_ERROR_STORAGE_POINTER),
      QOR_SS_LAYOUT_BITS(0, obsStorage, JOX_SS_ERROR_STORAGE),
      QOR_SS_WANTED(kEstimateMin, estMin, JOX_SS_ERROR_MIN),
      QOR_SS_WANTED(kEstimateMax, estMax, JOX_SS_ERROR_MAX),
      QOR_SS_METHOD(kMethodRawSums | kMethodOnePass),
  };
  if (int32_t s = run_checks(task, estimates, method, kChecks)) return s;
  const bool wantMin = (estimates & kEstimateMin) != 0, wantMax = (estimates & kEstimateMax) != 0;
  if (!wantMin && !wantMax) return JOX_SS_OK;
  // A dimension or count made invalid through the editors is refused, as
  // the other estimators do.
  if (int32_t s = run_checks(task, estimates, method, kObservationChecks)) return s;
  const int64_t word = storage_word(task, task->obsStorage);
  const int64_t p = task_dimension(task), n = task_count(task);
  const Real* x = static_cast<const Real*>(task->observations);
  Real* minimum = wantMin ? static_cast<Real*>(task->estMin) : nullptr;
  Real* maximum = wantMax ? static_cast<Real*>(task->estMax) : nullptr;

  if ((word & kVariableMajor) != 0) {
    Workspace block;
    if (!block.take(static_cast<uint64_t>(p), sizeof(int64_t))) return JOX_SS_ERROR_MEMORY;
    int64_t* list = block.as<int64_t>();
    const int64_t K = select_variables(task, p, list);
    for (int64_t k = 0; k < K; ++k) {
      const int64_t j = list[k];
      Real lo = minimum ? load(minimum + j) : Real(0), hi = maximum ? load(maximum + j) : Real(0);
      for (int64_t i = 0; i < n; ++i) fold(load(x + j * n + i), minimum ? &lo : nullptr, maximum ? &hi : nullptr);
      if (minimum) store(minimum + j, lo);
      if (maximum) store(maximum + j, hi);
    }
    return JOX_SS_OK;
  }

  // One column per variable: fold every variable into copies, then keep
  // the selected entries (all of them without an index array).
  const uint64_t arrays = (wantMin ? 1u : 0u) + (wantMax ? 1u : 0u);
  uint64_t elements;
  if (__builtin_mul_overflow(static_cast<uint64_t>(p), arrays, &elements))
    return JOX_SS_ERROR_MEMORY;
  Workspace block;
  if (!block.take(elements, sizeof(Real))) return JOX_SS_ERROR_MEMORY;
  Real* lo = wantMin ? block.as<Real>() : nullptr;
  Real* hi = wantMax ? block.as<Real>() + (wantMin ? p : 0) : nullptr;
  for (int64_t j = 0; j < p; ++j) {
    if (lo) lo[j] = load(minimum + j);
    if (hi) hi[j] = load(maximum + j);
  }
  fold_rows(x, p, n, lo, hi);
  for (int64_t j = 0; j < p; ++j) {
    if (!variable_selected(task->varIndices, task->intWidth, j)) continue;
    if (lo) store(minimum + j, lo[j]);
    if (hi) store(maximum + j, hi[j]);
  }
  return JOX_SS_OK;
}

QOR_SS_ESTIMATOR_INSTANCES(minmax_entry)

}  // namespace qor_ss
