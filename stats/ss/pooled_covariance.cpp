// Pooled and group covariance in double and single precision. Every group
// (observations with the same group number) is one work item of slot 1 of
// the caller's threading table: the item computes the group's weighted sum
// s, scatter matrix S and weight sums W, Q, writes the group's mean s/W and
// covariance S/(W - Q/W) when asked, and adds s, S, W and W - Q/W into the
// pooled sums inside slot 3. The pooled sums are therefore added in the
// order in which the groups finish; with several threads the pooled results
// may differ in their last bits from run to run.
//
// A group is computed from raw sums when the task has at most 200000
// observations, by running updates of the mean and the scatter otherwise
// (one division per observation, no cancellation between large sums).
// Either way the group's matrix is complete in its lower triangle, which is
// all that the outputs read.
//
// Group numbers may leave gaps: a number that no observation carries is a
// group without observations (NaN mean and covariance, and a NaN pooled
// covariance). When there are more groups than observations, the work items
// are the groups that hold observations, each after one item for the run of
// empty groups before it, instead of one item per group number: an empty
// group adds the same zeros and NaNs to the pooled sums as any other, and
// adding them once more changes nothing, so the results are those of one
// item per group while the work stays bounded by the observations (a single
// group number near 2^31 or 2^62 would otherwise mean as many passes over
// the data).
#include <algorithm>

#include "stats/ss/estimators.h"
#include "stats/ss/matrix_estimators.h"

namespace qor_ss {
namespace {

constexpr int64_t kRawSumsLimit = 200000;

// A work item of a numbering with gaps: the groups first .. end - 1, either
// one group with observations or a run of empty ones; rank is the number of
// groups written before first (selection indices 0 .. first - 1 not 0).
struct GroupItem {
  int64_t first, end, rank;
  bool empty;
};

template <typename Real>
struct PooledContext {
  int64_t n, p;
  const Real* x;
  const Real* weights;  // null: every weight 1
  bool variableMajor;   // x[j*n + i]; otherwise x[i*p + j]
  const void* varIndices;
  const void* groupIndices;
  Real* groupMeans;
  Real* groupCovs;
  Real* threadSums;     // T vectors of p
  Real* threadScatter;  // T matrices of p x p
  Real* pooledSum;      // p, when the pooled results are asked
  Real* pooledScatter;  // p x p
  Real* threadW;        // per thread: W and D of the group it computed last
  Real* threadD;
  Real totalW, totalD;
  uint32_t width;
  bool wantGroups, wantPooled;
  const void* groupCovIndices;
  MatrixLayout groupLayout;
  int64_t groupMatrixSize;  // p*p full, p(p+1)/2 packed
  void (*serialized)(int64_t, int64_t, int64_t, void*, ThreadingBody);
  const GroupItem* items;  // null: the item index is the group number
};

inline int64_t integer_at(const void* array, uint32_t width, int64_t i) {
  return read_integer(static_cast<const char*>(array) + i * (width == 0 ? 4 : 8), width);
}

// s, S (complete in its lower triangle) and the weight sums (W, Q) of group
// g, for group numbers of type Index, with or without weights (a weight of 1
// changes no product, so both read alike).
template <typename Real, typename Index, bool Weighted>
void group_scatter_of(const PooledContext<Real>& c, int64_t g, bool empty, Real* s, Real* S, Real* W,
                      Real* Q) {
  const int64_t n = c.n, p = c.p;
  // An empty group takes no observation: the loops below find none.
  const int64_t last = empty ? 0 : n;
  const Index* groups = static_cast<const Index*>(c.groupIndices);
  auto in_group = [&](int64_t i) { return static_cast<int64_t>(load(groups + i)) == g; };
  auto weight = [&](int64_t i) { return Weighted ? load(c.weights + i) : Real(1); };
  // Variable j of observation i at x[i*first + j*step].
  const int64_t first = c.variableMajor ? 1 : p, step = c.variableMajor ? n : 1;
  auto value = [&](int64_t i, int64_t j) { return load(c.x + i * first + j * step); };
  Real sw = 0, sq = 0;
  for (int64_t a = 0; a < p; ++a) s[a] = 0;
  for (int64_t a = 0; a < p * p; ++a) S[a] = 0;
  if (n <= kRawSumsLimit) {
    // Only the lower triangle S(a, b), b <= a, is ever read (the outputs and
    // the pooled outputs take (i, j) from row max(i, j)), so the upper one
    // is left at 0. The observation is gathered into the scratch row first.
    Real* xi = S + p * p;
    for (int64_t i = 0; i < last; ++i) {
      if (!in_group(i)) continue;
      const Real w = weight(i);
      for (int64_t a = 0; a < p; ++a) xi[a] = value(i, a);
      for (int64_t a = 0; a < p; ++a) {
        const Real xaw = xi[a] * w;
        s[a] += xaw;
        Real* __restrict row = S + a * p;
        const Real* __restrict x = xi;
        for (int64_t b = 0; b <= a; ++b) row[b] += x[b] * xaw;
      }
      sw += w;
      sq += w * w;
    }
    const Real r = Real(1) / sw;
    for (int64_t a = 0; a < p; ++a) {
      const Real sar = s[a] * r;
      Real* row = S + a * p;
      for (int64_t b = 0; b <= a; ++b) row[b] -= s[b] * sar;
    }
  } else {
    // s holds the running mean until the end.
    bool started = false;
    Real* d = S + p * p;  // the scratch row after S (see the workspace)
    for (int64_t i = 0; i < last; ++i) {
      if (!in_group(i)) continue;
      const Real w = weight(i);
      if (!started) {
        if (Weighted && !(w > Real(0))) continue;
        started = true;
      }
      const Real w1 = sw + w;
      const Real r = Real(1) / w1;
      const Real f = (sw * w) * r;
      for (int64_t a = 0; a < p; ++a) d[a] = value(i, a) - s[a];
      for (int64_t a = 0; a < p; ++a) {
        const Real daf = d[a] * f;
        for (int64_t b = a; b < p; ++b) S[a * p + b] += d[b] * daf;
      }
      for (int64_t a = 0; a < p; ++a) s[a] = (sw * s[a] + value(i, a) * w) * r;
      sw = w1;
      sq += w * w;
    }
    for (int64_t a = 0; a < p; ++a) s[a] = s[a] * sw;
    for (int64_t a = 0; a < p; ++a)
      for (int64_t b = a + 1; b < p; ++b) S[b * p + a] = S[a * p + b];
  }
  *W = sw;
  *Q = sq;
}

template <typename Real>
void group_scatter(const PooledContext<Real>& c, int64_t g, bool empty, Real* s, Real* S, Real* W,
                   Real* Q) {
  using Variant = void (*)(const PooledContext<Real>&, int64_t, bool, Real*, Real*, Real*, Real*);
  static constexpr Variant variants[2][2] = {
      {&group_scatter_of<Real, int32_t, false>, &group_scatter_of<Real, int32_t, true>},
      {&group_scatter_of<Real, int64_t, false>, &group_scatter_of<Real, int64_t, true>}};
  variants[c.width != 0][c.weights != nullptr](c, g, empty, s, S, W, Q);
}

// Writes scale * M for the selected variables in the given storage; the
// pair (i, j) is read from M's lower triangle.
template <typename Real>
void write_matrix(int64_t p, const void* indices, uint32_t width, MatrixLayout layout,
                  const Real* M, Real scale, Real* out) {
  int64_t at = 0;
  for (int64_t a = 0; a < p; ++a) {
    if (!variable_selected(indices, width, a)) continue;
    if (layout == MatrixLayout::kPackedColumns) {
      for (int64_t b = 0; b <= a; ++b)
        if (variable_selected(indices, width, b)) store(out + at++, M[a * p + b] * scale);
      continue;
    }
    for (int64_t b = a; b < p; ++b) {
      if (!variable_selected(indices, width, b)) continue;
      const Real v = M[b * p + a] * scale;
      if (layout == MatrixLayout::kFull) {
        store(out + a * p + b, v);
        store(out + b * p + a, v);
      } else {
        store(out + at++, v);
      }
    }
  }
}

template <typename Real>
void pooled_merge(int64_t, int64_t t, int64_t, void* context) {
  PooledContext<Real>& c = *static_cast<PooledContext<Real>*>(context);
  const int64_t p = c.p;
  const Real* s = c.threadSums + t * p;
  const Real* S = c.threadScatter + t * (p * p + p);
  for (int64_t a = 0; a < p; ++a) c.pooledSum[a] += s[a];
  for (int64_t a = 0; a < p * p; ++a) c.pooledScatter[a] += S[a];
  c.totalW += c.threadW[t];
  c.totalD += c.threadD[t];
}

template <typename Real>
void pooled_worker(int64_t item, int64_t t, int64_t v, void* context) {
  PooledContext<Real>& c = *static_cast<PooledContext<Real>*>(context);
  const int64_t p = c.p;
  int64_t g = item, end = item + 1, rank = -1;
  bool empty = false;
  if (c.items != nullptr) {
    const GroupItem& it = c.items[item];
    g = it.first;
    end = it.end;
    rank = it.rank;
    empty = it.empty;
  }
  Real* s = c.threadSums + t * p;
  Real* S = c.threadScatter + t * (p * p + p);
  Real W, Q;
  group_scatter(c, g, empty, s, S, &W, &Q);
  const Real D = W - Q / W;
  c.threadW[t] = W;
  c.threadD[t] = D;
  if (c.wantGroups) {
    const Real r1 = Real(1) / W;
    const Real r2 = Real(1) / D;
    // Every group of the item has these estimates.
    for (int64_t h = g; h < end; ++h) {
      if (integer_at(c.groupCovIndices, c.width, h) == 0) continue;
      if (rank < 0) {
        rank = 0;
        for (int64_t e = 0; e < h; ++e) rank += integer_at(c.groupCovIndices, c.width, e) != 0;
      }
      Real* mean = c.groupMeans + rank * p;
      for (int64_t a = 0; a < p; ++a)
        if (variable_selected(c.varIndices, c.width, a)) store(mean + a, s[a] * r1);
      write_matrix(p, c.varIndices, c.width, c.groupLayout, S, r2,
                   c.groupCovs + rank * c.groupMatrixSize);
      ++rank;
    }
  }
  if (c.wantPooled) {
    if (c.serialized != nullptr)
      c.serialized(g, t, v, context, &pooled_merge<Real>);
    else
      pooled_merge<Real>(g, t, v, context);
  }
}

// The items of a numbering with more groups than observations (see the
// top of the file): at most 2n of them, in ascending group order; ranks only
// when the groups are written. Returns the number of items.
int64_t group_items(const void* groupIndices, uint32_t width, int64_t n, int64_t* numbers,
                    GroupItem* items, const void* selection) {
  for (int64_t i = 0; i < n; ++i) numbers[i] = integer_at(groupIndices, width, i);
  std::sort(numbers, numbers + n);
  const int64_t distinct = std::unique(numbers, numbers + n) - numbers;
  int64_t count = 0, next = 0;
  for (int64_t k = 0; k < distinct; ++k) {
    if (numbers[k] > next) items[count++] = GroupItem{next, numbers[k], 0, true};
    items[count++] = GroupItem{numbers[k], numbers[k] + 1, 0, false};
    next = numbers[k] + 1;
  }
  if (selection != nullptr) {
    int64_t rank = 0;
    for (int64_t k = 0; k < count; ++k) {
      items[k].rank = rank;
      for (int64_t h = items[k].first; h < items[k].end; ++h)
        rank += integer_at(selection, width, h) != 0;
    }
  }
  return count;
}

}  // namespace

template <typename Real>
int32_t pooled_covariance(JoxSSTask* task, int64_t estimates, int64_t method,
                          const ThreadingServiceTable* threading) {
  bool variableMajor = false;
  if (int32_t s = observation_layout(task, &variableMajor)) return s;
  static constexpr TaskCheck kChecks[] = {
      QOR_SS_PRESENT(groupIndices, JOX_SS_ERROR_GROUP_INDICES),
      QOR_SS_WANTED(JOX_SS_POOLED_COVARIANCE, pooledCovStorage, JOX_SS_ERROR_STORAGE_POINTER),
      QOR_SS_WANTED(JOX_SS_POOLED_COVARIANCE, estPooledCov, JOX_SS_ERROR_POOLED_COV),
      QOR_SS_WANTED(JOX_SS_POOLED_COVARIANCE, estPooledMean, JOX_SS_ERROR_POOLED_MEAN),
      QOR_SS_WANTED(JOX_SS_GROUP_COVARIANCE, groupCovStorage, JOX_SS_ERROR_STORAGE_POINTER),
      QOR_SS_WANTED(JOX_SS_GROUP_COVARIANCE, groupCovIndices, JOX_SS_ERROR_GROUP_INDICES),
      QOR_SS_WANTED(JOX_SS_GROUP_COVARIANCE, estGroupCovs, JOX_SS_ERROR_GROUP_COVS),
      QOR_SS_WANTED(JOX_SS_GROUP_COVARIANCE, estGroupMeans, JOX_SS_ERROR_GROUP_MEANS),
      QOR_SS_METHOD(JOX_SS_METHOD_ONE_PASS),
      QOR_SS_PRESENT(dimension, JOX_SS_ERROR_DIMENSION),
      QOR_SS_PRESENT(obsCount, JOX_SS_ERROR_OBS_COUNT),
      QOR_SS_AT_LEAST(0, dimension, 1, JOX_SS_ERROR_DIMENSION),
  };
  if (int32_t s = run_checks(task, estimates, method, kChecks)) return s;
  const bool wantPooled = (estimates & JOX_SS_POOLED_COVARIANCE) != 0;
  const bool wantGroups = (estimates & JOX_SS_GROUP_COVARIANCE) != 0;
  const int64_t p = task_dimension(task);
  const int64_t n = task_count(task);
  if (n > 0 && task->observations == nullptr) return JOX_SS_ERROR_OBSERVATIONS;
  const uint32_t width = task->intWidth;
  const MatrixLayout pooledLayout =
      wantPooled ? matrix_layout(storage_word(task, task->pooledCovStorage)) : MatrixLayout::kFull;
  const MatrixLayout groupLayout =
      wantGroups ? matrix_layout(storage_word(task, task->groupCovStorage)) : MatrixLayout::kFull;

  // Slot 4 only for more than ten variables, its count taken as an i32.
  const int64_t T = p > 10 ? qor_threading::offered_threads_as_int32(threading) : 1;
  int64_t largest = -1;
  for (int64_t i = 0; i < n; ++i) {
    const int64_t g = integer_at(task->groupIndices, width, i);
    // A negative number names no group; nor does the largest 64-bit one, as
    // the count of groups up to it would not fit.
    if (g < 0 || g == INT64_MAX) return JOX_SS_ERROR_BAD_GROUP_INDEX;
    if (g > largest) largest = g;
  }
  const int64_t G = n <= 0 ? 1 : largest + 1;
  if (task->groupCovIndices != nullptr)
    for (int64_t g = 0; g < G; ++g) {
      const int64_t v = integer_at(task->groupCovIndices, width, g);
      if (v != 0 && v != 1) return JOX_SS_ERROR_BAD_GROUP_INDEX;
    }

  // Per thread: p sums, then a p x p scatter matrix followed by a p-element
  // scratch row; then the pooled sums; then W and D per thread.
  int64_t pp, row, threadPart, elements;
  if (!product(p, p, &pp) || !sum(pp, p, &row) || !product(row, 2, &threadPart) ||
      !product(threadPart, T, &elements) || !sum(elements, wantPooled ? row : 0, &elements) ||
      !sum(elements, 2 * T, &elements))
    return JOX_SS_ERROR_MEMORY;
  Workspace space;
  if (!space.take(static_cast<uint64_t>(elements), sizeof(Real))) return JOX_SS_ERROR_MEMORY;

  PooledContext<Real> c{};
  c.n = n;
  c.p = p;
  c.x = static_cast<const Real*>(task->observations);
  c.weights = static_cast<const Real*>(task->weights);
  c.variableMajor = variableMajor;
  c.varIndices = task->varIndices;
  c.groupIndices = task->groupIndices;
  c.groupMeans = static_cast<Real*>(task->estGroupMeans);
  c.groupCovs = static_cast<Real*>(task->estGroupCovs);
  c.threadSums = space.as<Real>();
  c.threadScatter = c.threadSums + T * p;
  c.pooledSum = c.threadScatter + T * row;
  c.pooledScatter = c.pooledSum + p;
  c.threadW = wantPooled ? c.pooledScatter + pp : c.pooledSum;
  c.threadD = c.threadW + T;
  c.totalW = 0;
  c.totalD = 0;
  c.width = width;
  c.wantGroups = wantGroups;
  c.wantPooled = wantPooled;
  c.groupCovIndices = task->groupCovIndices;
  c.groupLayout = groupLayout;
  c.groupMatrixSize = groupLayout == MatrixLayout::kFull ? pp : p * (p + 1) / 2;
  c.serialized = qor_threading::serializes_inside(threading);
  if (wantPooled)
    for (int64_t a = 0; a < row; ++a) c.pooledSum[a] = 0;

  int64_t count = G;
  Workspace itemSpace;
  if (n > 0 && G > n) {
    uint64_t numbersBytes, itemsBytes, bytes;
    if (__builtin_mul_overflow(static_cast<uint64_t>(n), sizeof(int64_t), &numbersBytes) ||
        __builtin_mul_overflow(static_cast<uint64_t>(n), 2 * sizeof(GroupItem), &itemsBytes) ||
        __builtin_add_overflow(numbersBytes, itemsBytes, &bytes) || !itemSpace.take(bytes, 1))
      return JOX_SS_ERROR_MEMORY;
    int64_t* numbers = itemSpace.as<int64_t>();
    GroupItem* items = reinterpret_cast<GroupItem*>(itemSpace.as<unsigned char>() + numbersBytes);
    count = group_items(task->groupIndices, width, n, numbers, items,
                        wantGroups ? task->groupCovIndices : nullptr);
    c.items = items;
  }

  // Every group adds into the one set of pooled sums, and only slot 3 keeps
  // those additions apart: a table whose slot 1 would run groups at once but
  // that has no slot 3 gets its groups run on the calling thread instead.
  const bool merges_unguarded = wantPooled && c.serialized == nullptr;
  qor_threading::parallel_for_value(merges_unguarded ? nullptr : threading, count, T, &c,
                                    &pooled_worker<Real>);

  if (wantPooled) {
    const Real r1 = Real(1) / c.totalW;
    const Real r2 = Real(1) / c.totalD;
    Real* mean = static_cast<Real*>(task->estPooledMean);
    for (int64_t a = 0; a < p; ++a)
      if (variable_selected(c.varIndices, width, a)) store(mean + a, c.pooledSum[a] * r1);
    write_matrix(p, c.varIndices, width, pooledLayout, c.pooledScatter, r2,
                 static_cast<Real*>(task->estPooledCov));
  }
  return JOX_SS_OK;
}

QOR_SS_ESTIMATOR_INSTANCES(pooled_covariance)

}  // namespace qor_ss
