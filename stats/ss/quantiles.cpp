// Quantiles and order statistics of the selected variables, both precisions.
//
// One body per selected variable runs through slot 0. With order statistics
// wanted, the variable is copied to its place in the results and sorted
// there (radix sort with the thread's buffer as the second array when the
// column is contiguous, a strided quick sort otherwise), and the quantiles
// are read off the sorted column. Without them, the variable is copied into
// the thread's buffer and each quantile takes two quick-selects.
//
// Quantile of order q over n sorted values s: position h = q (n - 1), i = h
// truncated, f = h - i, j = min(i + 1, n - 1), result (1 - f) s[i] + f s[j].
// The double estimator forms h in double; the single one in float, where the
// position is clamped to n - 1 because (float)(n - 1) may round up to n.
#include <cstdint>

#include "stats/ss/estimator_frame.h"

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

template <typename Real>
inline Real combine(Real a, Real b, Real f) {
  return (Real(1) - f) * a + f * b;
}

template <typename Real>
void quantiles_body(int64_t k, int64_t t, int64_t, void* context) {
  const auto* c = static_cast<const QuantilesContext<Real>*>(context);
  const int64_t n = c->n, p = c->p, j = c->variables[k];
  const ObservationLayout in = ObservationLayout::make(c->observationsByVariable != 0, p, n);
  const Real* source = c->observations + j * in.variableStep;
  Real* buffer = c->buffers + t * n;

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
            combine(load(column + at.i * step), load(column + at.j * step), f));
    }
    return;
  }
  for (int64_t i = 0; i < n; ++i) buffer[i] = load(source + i * in.observationStep);
  for (int64_t o = 0; o < c->m; ++o) {
    Real f;
    const Position at = position_of(load(c->orders + o), n, &f);
    const Real a = OrderRoutines<Real>::select(n, buffer, at.i);
    const Real b = OrderRoutines<Real>::select(n, buffer, at.j);
    store(c->quantiles + k * c->m + o, combine(a, b, f));
  }
}

// Orders outside [0, 1], and orders that are not numbers, are refused.
template <typename Real>
inline bool order_refused(Real q) {
  return !(q >= Real(0) && q <= Real(1));
}

template <typename Real>
int32_t quantiles_entry(JoxSSTask* task, int64_t estimates, int64_t method,
                        const ThreadingServiceTable* threading) {
  if (task == nullptr) return kNullTask;
  const FrameInput in(task);
  int64_t word;
  if (int32_t s = read_storage_word(task->obsStorage, in, &word)) return s;
  if ((word & (kVariableMajor | kObservationMajor) & 0xFFFFFFFF) == 0) return kBadStorage;

  const bool wantQuantiles = (estimates & kEstimateQuantiles) != 0;
  const bool wantOrderStats = (estimates & kEstimateOrderStats) != 0;
  int64_t m = 0;
  const Real* orders = static_cast<const Real*>(task->quantOrders);
  if (wantQuantiles) {
    if (task->estQuantiles == nullptr) return kNoQuantiles;
    if (orders == nullptr) return kNoQuantOrders;
    if (task->quantOrderCount == nullptr) return kBadQuantOrders;
    m = in.integer(task->quantOrderCount);
    if (m < 0) return kBadQuantOrders;
    for (int64_t t = 0; t < m; ++t)
      if (order_refused(load(orders + t))) return kBadQuantOrders;
  }
  int64_t osWord = 0;
  if (wantOrderStats) {
    if (task->estOrderStats == nullptr) return kNoOrderStats;
    if (int32_t s = read_storage_word(task->orderStatsStorage, in, &osWord)) return s;
    if ((osWord & (kVariableMajor | kObservationMajor) & 0xFFFFFFFF) == 0) return kBadStorage;
  }
  if ((method & kMethodRawSums) == 0) return kBadMethod;

  int64_t p, n;
  if (int32_t s = read_dimension(task, in, &p)) return s;
  if (int32_t s = read_count(task, in, &n)) return s;
  if (p < 1) return kBadDimension;
  if (n < 1) return kBadCount;
  if (task->observations == nullptr) return kNoObservations;

  const int64_t T = threads_offered(threading);
  int64_t perBudget = kBufferBudget / (static_cast<int64_t>(sizeof(Real)) * n);
  if (perBudget < 1) perBudget = 1;
  int64_t B = T < p ? T : p;
  if (perBudget < B) B = perBudget;

  WorkspaceCarver carver;
  uint64_t buffersBytes;
  if (__builtin_mul_overflow(static_cast<uint64_t>(n), static_cast<uint64_t>(B), &buffersBytes))
    return kNoMemory;
  const uint64_t buffersAt = carver.add(buffersBytes, sizeof(Real));
  const uint64_t listAt = carver.add(static_cast<uint64_t>(p), sizeof(int64_t));
  Workspace block;
  if (!carver.obtain(block)) return kNoMemory;

  int64_t* list = piece<int64_t>(block, listAt);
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
                                 piece<Real>(block, buffersAt)};
  if (wantQuantiles || wantOrderStats)
    parallel_loop(threading, K, B, &context, &quantiles_body<Real>);
  return kOk;
}

}  // namespace

extern "C" {

QOR_EXPORT int32_t _joxdSSQuantiles(JoxSSTask* task, int64_t estimates, int64_t method,
                                    const ThreadingServiceTable* threading) {
  return quantiles_entry<double>(task, estimates, method, threading);
}

QOR_EXPORT int32_t _joxsSSQuantiles(JoxSSTask* task, int64_t estimates, int64_t method,
                                    const ThreadingServiceTable* threading) {
  return quantiles_entry<float>(task, estimates, method, threading);
}

}  // extern "C"

}  // namespace qor_ss
