// Weighted quantile of order λ (the first quantile order) of every variable,
// with the task's observation weights; λ = 0.5 gives the weighted median.
// Both precisions, all arithmetic in the precision of the task.
//
// The values of a variable are sorted together with their weights by a
// quick sort (median of three, straight insertion below 8 elements, the
// larger part deferred on a stack), then walked until the running weight c
// reaches the target T = λ W:
//   c > T: the value itself when no weight lies before it; otherwise an
//          interpolation from the nearest value below with positive weight
//          (the value itself when n is odd and the weight before it is
//          exactly (W - w_k) λ; that value below when it is infinite and
//          the value is the same infinity or finite);
//   c = T: the value itself for odd n or the last value, else the mean with
//          the next value of positive weight.
// When the running weight never reaches T the walk ends at the last value.
// An order outside [0, 1], or one that is not a number, is refused (-4022);
// so are weights that are negative, infinite or not a number, or all zero
// (-4005), before anything is written.
// A dimension below 1 gives no variable: nothing is written and the call
// succeeds.
#include <cmath>
#include <cstdint>
#include <limits>

#include "stats/ss/estimator_frame.h"
#include "stats/ss/estimators.h"

namespace qor_ss {
namespace {

template <typename Real>
inline void exchange(Real* v, Real* w, int64_t a, int64_t b) {
  const Real tv = v[a], tw = w[a];
  v[a] = v[b];
  w[a] = w[b];
  v[b] = tv;
  w[b] = tw;
}

// Sorts v ascending, repeating every move on w.
template <typename Real>
void sort_with_weights(int64_t n, Real* v, Real* w) {
  int64_t stack[128];
  int top = 0;
  int64_t lo = 0, hi = n - 1;
  for (;;) {
    if (hi - lo < 7) {
      for (int64_t j = lo + 1; j <= hi; ++j) {
        const Real a = v[j], b = w[j];
        int64_t i = j - 1;
        for (; i >= lo; --i) {
          if (!(v[i] > a)) break;
          v[i + 1] = v[i];
          w[i + 1] = w[i];
        }
        v[i + 1] = a;
        w[i + 1] = b;
      }
      if (top == 0) return;
      hi = stack[--top];
      lo = stack[--top];
      continue;
    }
    const int64_t mid = (lo + hi) >> 1;
    exchange(v, w, mid, lo + 1);
    if (v[lo] > v[hi]) exchange(v, w, lo, hi);
    if (v[lo + 1] > v[hi]) exchange(v, w, lo + 1, hi);
    if (v[lo] > v[lo + 1]) exchange(v, w, lo, lo + 1);
    int64_t i = lo + 1, j = hi;
    const Real pivot = v[lo + 1], pivotWeight = w[lo + 1];
    for (;;) {
      do ++i;
      while (v[i] < pivot);
      do --j;
      while (v[j] > pivot);
      if (j < i) break;
      exchange(v, w, i, j);
    }
    v[lo + 1] = v[j];
    w[lo + 1] = w[j];
    v[j] = pivot;
    w[j] = pivotWeight;
    if (hi - i + 1 >= j - lo) {
      stack[top++] = i;
      stack[top++] = hi;
      hi = j - 1;
    } else {
      stack[top++] = lo;
      stack[top++] = j - 1;
      lo = i;
    }
  }
}

// The weighted quantile of the sorted pairs (v, w). The sums are of the
// weights times `scale`: 1, or the power of two that keeps a sum of finite
// weights from overflowing or from underflowing products (every comparison
// and ratio of the walk is the same for weights scaled by a power of two).
template <typename Real>
Real weighted_quantile(int64_t n, const Real* v, const Real* w, Real W, Real T, Real lambda,
                       Real scale) {
  Real c = 0;
  int64_t k = 0;
  for (; k < n; ++k) {
    c = c + w[k] * scale;
    if (c >= T) break;
  }
  if (k == n) k = n - 1;  // never reached: the last value with the full sum
  const bool odd = (n & 1) != 0;
  if (c > T) {
    const Real before = c - w[k] * scale;
    if (before <= 0) return v[k];
    int64_t m = k - 1;
    while (m > 0 && !(w[m] > 0)) --m;
    if (odd && before == (W - w[k] * scale) * lambda) return v[k];
    const Real f = (T - before) / (c - before);
    // A step that starts at an infinity stays there (f < 1): up to the same
    // infinity, or from -inf up to a finite value, where the span would be
    // inf - inf or the sum -inf + inf, a NaN. From -inf to +inf it is one.
    if (std::isinf(v[m]) && (v[k] == v[m] || (finite(v[k]) && v[m] < 0))) return v[m];
    const Real span = v[k] - v[m];
    if (finite(span) || !finite(v[k]) || !finite(v[m])) return v[m] + f * span;
    // Finite values more than the largest number apart: the same step taken
    // in two halves, each of which stays in range.
    const Real half = f * (v[k] * Real(0.5) - v[m] * Real(0.5));
    return (v[m] + half) + half;
  }
  if (odd || k == n - 1) return v[k];
  int64_t m = k + 1;
  while (m < n && !(w[m] > 0)) ++m;
  if (m == n) m = n - 1;
  const Real sum = v[k] + v[m];
  if (finite(sum) || !finite(v[k]) || !finite(v[m])) return sum * Real(0.5);
  // Two finite values whose sum overflows: their halves add without it.
  return v[k] * Real(0.5) + v[m] * Real(0.5);
}

}  // namespace

template <typename Real>
int32_t wmedian_entry(JoxSSTask* task, int64_t, int64_t,
                      const ThreadingServiceTable*) {
  static constexpr TaskCheck kChecks[] = {
      QOR_SS_PRESENT(dimension, JOX_SS_ERROR_DIMENSION),
      QOR_SS_PRESENT(obsCount, JOX_SS_ERROR_OBS_COUNT),
      QOR_SS_PRESENT(obsStorage, JOX_SS_ERROR_STORAGE_POINTER),
      QOR_SS_PRESENT(weights, JOX_SS_ERROR_WEIGHTS),
      QOR_SS_PRESENT(quantOrders, JOX_SS_ERROR_QUANT_ORDERS),
      QOR_SS_PRESENT(estQuantiles, JOX_SS_ERROR_QUANTILES),
  };
  if (int32_t s = run_checks(task, 0, 0, kChecks)) return s;
  // The order must lie in [0, 1]: outside it (or not a number) the walk
  // would end at an end value and report it as a quantile.
  const Real lambda = load(static_cast<const Real*>(task->quantOrders));
  if (!(lambda >= Real(0) && lambda <= Real(1))) return JOX_SS_ERROR_QUANT_ORDER_COUNT;
  // Without a variable there is nothing to compute or write: success.
  if (task_dimension(task) < 1) return JOX_SS_OK;
  if (int32_t s = run_checks(task, 0, 0, kObservationChecks)) return s;
  const int64_t p = task_dimension(task), n = task_count(task);
  const int64_t word = storage_word(task, task->obsStorage);

  const Real* x = static_cast<const Real*>(task->observations);
  const Real* w = static_cast<const Real*>(task->weights);
  // Weights without meaning would have the walk report an end value, or
  // the mean of two, as the quantile.
  if (!weights_have_meaning(n, w)) return JOX_SS_ERROR_WEIGHTS;

  Workspace block;
  uint64_t elements;
  if (__builtin_mul_overflow(static_cast<uint64_t>(n), uint64_t{2}, &elements) ||
      !block.take(elements, sizeof(Real)))
    return JOX_SS_ERROR_MEMORY;
  Real* values = block.as<Real>();
  Real* weights = values + n;
  Real W = 0;
  for (int64_t i = 0; i < n; ++i) W = W + load(w + i);
  Real scale = 1;
  if (!finite(W)) {
    // Finite weights whose sum overflows: their sums are taken 2^-b times,
    // with 2^b > n, so that no sum of them can overflow.
    bool allFinite = true;
    for (int64_t i = 0; i < n && allFinite; ++i) allFinite = finite(load(w + i));
    if (allFinite) {
      int b = 1;
      while (b < 62 && (int64_t{1} << b) <= n) ++b;
      scale = Real(1);
      for (int i = 0; i < b; ++i) scale = scale * Real(0.5);
    }
  } else if (W < std::numeric_limits<Real>::min() * Real(uint64_t{1} << std::numeric_limits<Real>::digits)) {
    // Weights so small that their sum lies within 2^digits of the subnormal
    // numbers: the target lambda W, and the other products of the walk,
    // would lose bits to underflow (five weights of the least subnormal d
    // make T = 2.5 d round to 2 d, and the median of five values the second
    // one). Their sums are taken 2^(2 digits) times instead, where no such
    // product underflows and every sum stays far below overflow.
    scale = std::ldexp(Real(1), 2 * std::numeric_limits<Real>::digits);
  }
  if (scale != 1) {
    W = 0;
    for (int64_t i = 0; i < n; ++i) W = W + load(w + i) * scale;
  }
  const Real T = lambda * W;
  const ObservationLayout layout = ObservationLayout::make(word == kVariableMajor, p, n);
  Real* results = static_cast<Real*>(task->estQuantiles);
  for (int64_t j = 0; j < p; ++j) {
    for (int64_t i = 0; i < n; ++i) {
      values[i] = load(x + layout.at(i, j));
      weights[i] = load(w + i);
    }
    sort_with_weights(n, values, weights);
    store(results + j, weighted_quantile(n, values, weights, W, T, lambda, scale));
  }
  return JOX_SS_OK;
}

QOR_SS_ESTIMATOR_INSTANCES(wmedian_entry)

}  // namespace qor_ss
