// Quantiles and order statistics of the selected variables, both precisions.
//
// One body per selected variable runs through slot 0. With order statistics
// wanted, the variable is copied to its place in the results and sorted
// there (radix sort with the thread's buffer as the second array when the
// column is contiguous, a strided quick sort otherwise), and the quantiles
// are read off the sorted column. Without them, the variable is copied into
// the thread's buffer and one multiple selection puts every order statistic
// that the orders need into its sorted place: each partition step hands its
// ranks to the side that holds them and drops the sides that hold none, so
// the two neighbours of a quantile and nearby orders share their work.
// Order statistics are values, not positions, so which selection finds them
// does not change the results.
//
// Quantile of order q over n sorted values s: position h = q (n - 1), i = h
// truncated, f = h - i, j = min(i + 1, n - 1), result (1 - f) s[i] + f s[j],
// where f = 0 takes s[i] even next to an infinite s[j].
// The double estimator forms h in double; the single one in float, where the
// position is clamped to n - 1 because (float)(n - 1) may round up to n.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "platform/fp_environment.h"
#include "stats/order_steps.h"
#include "stats/ss/estimator_frame.h"
#include "stats/ss/estimators.h"

namespace qor_ss {
namespace {

// The per-thread buffers together stay below this many bytes unless one
// buffer alone is larger.
constexpr int64_t kBufferBudget = 10485760;

template <typename Real>
struct QuantilesContext {
  int64_t p;
  int64_t n;
  const int64_t* variables;
  uint32_t orderStatsWanted;
  uint32_t quantilesWanted;
  uint32_t observationsByVariable;
  uint32_t orderStatsByVariable;
  const Real* observations;
  Real* orderStats;
  Real* quantiles;
  const Real* orders;
  int64_t m;
  Real* buffers;
};

// Position of order q among n values: (i, f, j) of the rule above.
struct Position {
  int64_t i;
  int64_t j;
};

inline Position position_of(double q, int64_t n, double* f) {
  const double h = q * static_cast<double>(n - 1);
  int64_t i = parameter_to_integer(h);
  if (i < 0) i = 0;
  if (i > n - 1) i = n - 1;
  *f = h - static_cast<double>(i);
  return {i, i + 1 > n - 1 ? n - 1 : i + 1};
}

inline Position position_of(float q, int64_t n, float* f) {
  const float r = q * static_cast<float>(n - 1);
  int64_t i = parameter_to_integer(r);
  if (i < 0) i = 0;
  if (i > n - 1) i = n - 1;
  *f = r - static_cast<float>(i);
  return {i, i < n - 1 ? i + 1 : n - 1};
}

// The two products of values below 2^digits times the least normal number
// lose bits to underflow, so that their sum may fall outside [a, b], as
// (1/2) d + (1/2) d = 0 for the least subnormal d. Only then is the same
// expression formed on the values scaled up by 2^digits, where no product
// underflows, and scaled back.
template <typename Real>
[[gnu::noinline]] Real tiny_combine(Real a, Real b, Real f, Real r) {
  constexpr Real kTiny =
      std::numeric_limits<Real>::min() * Real(uint64_t{1} << std::numeric_limits<Real>::digits);
  if (!(a > -kTiny && a < kTiny && b > -kTiny && b < kTiny)) return r;
  if (!(r < (a < b ? a : b) || r > (a < b ? b : a))) return r;
  constexpr int kDigits = std::numeric_limits<Real>::digits;
  const Real up = std::ldexp(Real(1), kDigits), down = std::ldexp(Real(1), -kDigits);
  return ((Real(1) - f) * (a * up) + f * (b * up)) * down;
}

// `nearest`: whether the thread rounds to nearest (read once per variable by
// the caller of the thread's work).
template <typename Real>
inline Real combine(Real a, Real b, Real f, bool nearest) {
  const Real lower = (Real(1) - f) * a;
  // At an exact rank (f = 0) the upper neighbour has no share in the result,
  // but 0 times an infinite neighbour would be a NaN: the maximum of {1, inf},
  // or the median of {0, 1, inf}. That share is the zero of the product's
  // sign that a finite neighbour gives. A NaN lower value keeps the NaN
  // product, so that the rule below picks the same NaN as before.
  const Real upper =
      f == Real(0) && std::isinf(b) && lower == lower ? f * std::copysign(Real(1), b) : f * b;
  // Of two NaN products the upper one is the result, whichever operand
  // order the sum is given.
  if (lower != lower && upper != upper) return upper;
  const Real r = lower + upper;
  // Results of tiny values are checked by the above; others, and NaN, stay.
  constexpr Real kTiny =
      std::numeric_limits<Real>::min() * Real(uint64_t{1} << std::numeric_limits<Real>::digits);
  const Real combined = r > -kTiny && r < kTiny ? tiny_combine(a, b, f, r) : r;
  // Under a caller's rounding toward an infinity or zero both products round
  // the same way, so the sum can leave [a, b] by an ulp: equal neighbours
  // (a constant column) give a quantile above its maximum or below its
  // minimum. There the result is held to its two neighbours; a NaN stays.
  // Rounding to nearest keeps the plain sum.
  if (!nearest) [[unlikely]] {
    const Real low = a < b ? a : b;
    const Real high = a < b ? b : a;
    if (combined < low) return low;
    if (combined > high) return high;
  }
  return combined;
}

// ---- Multiple selection ------------------------------------------------------------------
// Its steps are the insertion and partition of stats/order_steps.h.
using qor_order::insertion;
using qor_order::partition;

// Ranges of at most this many elements are finished by straight insertion.
constexpr int64_t kInsertionLimit = 16;
// Orders handled by one multiple selection; more orders take several, each
// on the buffer as the previous ones left it.
constexpr int64_t kOrdersPerPass = 256;

// Reorders a[0 .. n-1] so that a[r] holds the r-th smallest value for every
// r of ranks[0 .. count-1] (ascending, distinct, each below n). The part of a
// range without ranks is left alone; the smaller part with ranks is taken
// next and the larger waits, so at most log2 n ranges are pending.
template <typename Real>
void select_ranks(Real* a, int64_t n, const int64_t* ranks, int64_t count) {
  struct Range {
    int64_t l, ir, first, last;  // elements l..ir, ranks[first .. last-1]
  };
  Range pending[64];
  int32_t depth = 0;
  Range r{0, n - 1, 0, count};
  for (;;) {
    if (r.first < r.last && r.ir - r.l >= kInsertionLimit) {
      int64_t i = 0, j = 0;
      partition(a, r.l, r.ir, &i, &j);
      // Ranks below j lie left of the pivot, ranks from i on right of it;
      // ranks j .. i-1 hold the pivot's value already.
      const int64_t* lo = std::lower_bound(ranks + r.first, ranks + r.last, j);
      const int64_t* hi = std::lower_bound(lo, ranks + r.last, i);
      Range left{r.l, j - 1, r.first, lo - ranks};
      Range right{i, r.ir, hi - ranks, r.last};
      const bool leftHas = left.first < left.last, rightHas = right.first < right.last;
      if (leftHas && rightHas) {
        if (left.ir - left.l > right.ir - right.l) std::swap(left, right);
        pending[depth++] = right;
        r = left;
      } else if (leftHas) {
        r = left;
      } else if (rightHas) {
        r = right;
      } else {
        r.first = r.last;
      }
      continue;
    }
    if (r.first < r.last) insertion(a, r.l, r.ir);
    if (depth == 0) return;
    r = pending[--depth];
  }
}

template <typename Real>
void quantiles_body(int64_t k, int64_t t, int64_t, void* context) {
  const auto* c = static_cast<const QuantilesContext<Real>*>(context);
  const int64_t n = c->n, p = c->p, j = c->variables[k];
  const ObservationLayout in = ObservationLayout::make(c->observationsByVariable != 0, p, n);
  const Real* source = c->observations + j * in.variableStep;
  Real* buffer = c->buffers + t * n;
  // The rounding of this thread, which may not be the calling thread.
  const bool nearest = qor_fp::rounds_to_nearest();

  if (c->orderStatsWanted) {
    const int64_t step = c->orderStatsByVariable ? 1 : p;
    Real* column = c->orderStats + (c->orderStatsByVariable ? k * n : k);
    if (reinterpret_cast<uintptr_t>(column) % alignof(Real) != 0) {
      // A column at an odd address is sorted in the buffer and copied out.
      for (int64_t i = 0; i < n; ++i) buffer[i] = load(source + i * in.observationStep);
      OrderRoutines<Real>::sort(n, buffer);
      for (int64_t i = 0; i < n; ++i) store(column + i * step, buffer[i]);
    } else if (step != 1) {
      for (int64_t i = 0; i < n; ++i) store(column + i * p, load(source + i * in.observationStep));
      OrderRoutines<Real>::sort_step(n, column, p);
    } else {
      for (int64_t i = 0; i < n; ++i) store(column + i, load(source + i * in.observationStep));
      if (n <= INT32_MAX) OrderRoutines<Real>::radix(column, buffer, static_cast<int32_t>(n));
      else OrderRoutines<Real>::sort(n, column);
    }
    for (int64_t o = 0; o < c->m; ++o) {
      Real f;
      const Position at = position_of(load(c->orders + o), n, &f);
      store(c->quantiles + k * c->m + o,
            combine(load(column + at.i * step), load(column + at.j * step), f, nearest));
    }
    return;
  }
  for (int64_t i = 0; i < n; ++i) buffer[i] = load(source + i * in.observationStep);
  for (int64_t first = 0; first < c->m; first += kOrdersPerPass) {
    const int64_t last = std::min(c->m, first + kOrdersPerPass);
    int64_t ranks[2 * kOrdersPerPass];
    int64_t count = 0;
    for (int64_t o = first; o < last; ++o) {
      Real f;
      const Position at = position_of(load(c->orders + o), n, &f);
      ranks[count++] = at.i;
      ranks[count++] = at.j;
    }
    std::sort(ranks, ranks + count);
    count = std::unique(ranks, ranks + count) - ranks;
    select_ranks(buffer, n, ranks, count);
    for (int64_t o = first; o < last; ++o) {
      Real f;
      const Position at = position_of(load(c->orders + o), n, &f);
      store(c->quantiles + k * c->m + o, combine(buffer[at.i], buffer[at.j], f, nearest));
    }
  }
}

// Orders outside [0, 1], and orders that are not numbers, are refused.
template <typename Real>
inline bool order_refused(Real q) {
  return !(q >= Real(0) && q <= Real(1));
}

}  // namespace

template <typename Real>
int32_t quantiles_entry(JoxSSTask* task, int64_t estimates, int64_t method,
                        const ThreadingServiceTable* threading) {
  static constexpr TaskCheck kQuantileChecks[] = {
      QOR_SS_PRESENT(obsStorage, JOX_SS_ERROR_STORAGE_POINTER),
      QOR_SS_LAYOUT_BITS(0, obsStorage, JOX_SS_ERROR_STORAGE),
      QOR_SS_WANTED(kEstimateQuantiles, estQuantiles, JOX_SS_ERROR_QUANTILES),
      QOR_SS_WANTED(kEstimateQuantiles, quantOrders, JOX_SS_ERROR_QUANT_ORDERS),
      QOR_SS_WANTED(kEstimateQuantiles, quantOrderCount, JOX_SS_ERROR_QUANT_ORDER_COUNT),
      QOR_SS_AT_LEAST(kEstimateQuantiles, quantOrderCount, 0, JOX_SS_ERROR_QUANT_ORDER_COUNT),
  };
  static constexpr TaskCheck kOrderStatChecks[] = {
      QOR_SS_WANTED(kEstimateOrderStats, estOrderStats, JOX_SS_ERROR_ORDER_STATS),
      QOR_SS_WANTED(kEstimateOrderStats, orderStatsStorage, JOX_SS_ERROR_STORAGE_POINTER),
      QOR_SS_LAYOUT_BITS(kEstimateOrderStats, orderStatsStorage, JOX_SS_ERROR_STORAGE),
      QOR_SS_METHOD(kMethodRawSums),
  };
  const bool wantQuantiles = (estimates & kEstimateQuantiles) != 0;
  const bool wantOrderStats = (estimates & kEstimateOrderStats) != 0;
  int64_t m = 0;
  const Real* orders = static_cast<const Real*>(task->quantOrders);
  if (int32_t s = run_checks(task, estimates, method, kQuantileChecks)) return s;
  if (wantQuantiles) {
    m = storage_word(task, task->quantOrderCount);
    for (int64_t t = 0; t < m; ++t)
      if (order_refused(load(orders + t))) return JOX_SS_ERROR_QUANT_ORDER_COUNT;
  }
  if (int32_t s = run_checks(task, estimates, method, kOrderStatChecks)) return s;
  if (int32_t s = run_checks(task, estimates, method, kObservationChecks)) return s;
  const int64_t word = storage_word(task, task->obsStorage);
  const int64_t osWord = wantOrderStats ? storage_word(task, task->orderStatsStorage) : 0;
  const int64_t p = task_dimension(task), n = task_count(task);

  const int64_t T = offered_threads(threading);
  // A count past the budget gets one buffer; so does one whose buffer size
  // would not even fit 64 bits, which the allocation below then refuses.
  const int64_t budgetCount = kBufferBudget / static_cast<int64_t>(sizeof(Real));
  int64_t perBudget = n > budgetCount ? 0 : kBufferBudget / (static_cast<int64_t>(sizeof(Real)) * n);
  if (perBudget < 1) perBudget = 1;
  int64_t B = T < p ? T : p;
  if (perBudget < B) B = perBudget;

  uint64_t buffersBytes;
  if (__builtin_mul_overflow(static_cast<uint64_t>(n), static_cast<uint64_t>(B), &buffersBytes))
    return JOX_SS_ERROR_MEMORY;
  Real* buffers = nullptr;
  int64_t* list = nullptr;
  Workspace block;
  if (!carve(block, work_piece(buffers, buffersBytes), work_piece(list, static_cast<uint64_t>(p))))
    return JOX_SS_ERROR_MEMORY;

  const int64_t K = select_variables(task, p, list);
  QuantilesContext<Real> context{p,
                                 n,
                                 list,
                                 wantOrderStats,
                                 wantQuantiles,
                                 (word & kVariableMajor) != 0,
                                 (osWord & kVariableMajor) != 0,
                                 static_cast<const Real*>(task->observations),
                                 static_cast<Real*>(task->estOrderStats),
                                 static_cast<Real*>(task->estQuantiles),
                                 orders,
                                 m,
                                 buffers};
  if (wantQuantiles || wantOrderStats)
    parallel_loop(threading, K, B, &context, &quantiles_body<Real>);
  return JOX_SS_OK;
}

QOR_SS_ESTIMATOR_INSTANCES(quantiles_entry)

}  // namespace qor_ss
