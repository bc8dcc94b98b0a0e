// Streaming quantiles of rank accuracy ε, both precisions, with the state
// kept in the task across calls and freed with it.
//
// Each variable's stream is cut into levels; level k absorbs
//   N_k = ⌊(2^(k+2) - 1) r⌋ - ⌊(2^(k+1) - 1) r⌋,   r = 1/ε,
// observations through a sorted block of b = ⌊r g⌋ values, g = log2(N_k ε),
// and L = ⌊g + 2⌋ summary slots working as a binary counter: a full block is
// halved (every second value) and carried up, merged with each occupied slot
// and halved again, into the first free slot. Every value carries the lowest
// and highest rank it can have in its list; merging two lists adds to each
// element the bounds of its neighbours in the other list. An estimate of
// order q is the first element of the merged summary of all levels whose
// mid rank (lower + upper) / 2 lies nearest to q N.
//
// The double estimator forms the level sizes in double, the single one in
// float (r, the products and the logarithm's result rounded to float), so a
// few sizes differ. Levels are added to every active variable or to none.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "stats/ss/estimators.h"
#include "stats/ss/stream_state.h"

namespace qor_ss {

extern "C" QOR_EXPORT void __joxSQuantilesFreeBuffers(JoxSSTask* task);

namespace {

constexpr int64_t kMethodEstimates = 0x40;
constexpr int64_t kMethodUpdate = 0x80;

// Levels past this index would need 2^(k+2) beyond 63 bits.
constexpr int64_t kMaxLevels = 60;

template <typename Real>
inline Real* row_values(const StreamLevel& R, int64_t l) {
  return static_cast<Real*>(R.values) + l * (R.b + 1);
}

// One list of a summary: values with their rank bounds.
template <typename Real>
struct RankedList {
  Real* v;
  int64_t* lo;
  int64_t* hi;
  int64_t size;
};

// Merges X and Y into out (room for both); on equal values Y's element goes
// first. Each element takes the bounds of its neighbours in the other list.
template <typename Real>
int64_t merge(const RankedList<Real>& X, const RankedList<Real>& Y, RankedList<Real>& out) {
  int64_t x = 0, y = 0, o = 0;
  int64_t lastXLower = 0, lastYLower = 0;
  const int64_t lastXUpper = X.size > 0 ? X.hi[X.size - 1] : 0;
  const int64_t lastYUpper = Y.size > 0 ? Y.hi[Y.size - 1] : 0;
  while (x < X.size || y < Y.size) {
    const bool takeX = y == Y.size || (x < X.size && X.v[x] < Y.v[y]);
    if (takeX) {
      out.v[o] = X.v[x];
      out.lo[o] = X.lo[x] + lastYLower;
      out.hi[o] = X.hi[x] + (y < Y.size ? Y.hi[y] - 1 : lastYUpper);
      lastXLower = X.lo[x];
      ++x;
    } else {
      out.v[o] = Y.v[y];
      out.lo[o] = Y.lo[y] + lastXLower;
      out.hi[o] = Y.hi[y] + (x < X.size ? X.hi[x] - 1 : lastXUpper);
      lastYLower = Y.lo[y];
      ++y;
    }
    ++o;
  }
  out.size = o;
  return o;
}

template <typename Real>
struct StreamContext {
  int64_t p;
  int64_t n;
  const Real* observations;
  int64_t first;
  JoxSSStreamQuantState* state;
  int64_t chunk;
  uint32_t byVariable;
  RunStatus status;
};

template <typename Real>
void stream_body(int64_t j, int64_t, int64_t, void* context) {
  auto* c = static_cast<StreamContext<Real>*>(context);
  StreamVariable& V = c->state->variables[j];
  if (!V.active) return;
  StreamLevel& R = V.levels[V.current];
  const int64_t b = R.b, h = b / 2, chunk = c->chunk;
  const ObservationLayout in = ObservationLayout::make(c->byVariable != 0, c->p, c->n);
  const Real* source = c->observations + j * in.variableStep;
  auto observation = [&](int64_t m) { return load(source + (c->first + m) * in.observationStep); };

  Real* block = row_values<Real>(R, 0);
  int64_t* blockLo = R.lower;
  int64_t* blockHi = R.upper;
  const int64_t t = chunk < b - R.fill ? chunk : b - R.fill;
  const bool fills = R.fill + t >= b;
  // All memory first, so that a failure leaves the level as it was.
  const uint64_t carried = fills ? static_cast<uint64_t>(h) : 0;
  Real *temp = nullptr, *carryValues = nullptr;
  int64_t *carryLower = nullptr, *carryUpper = nullptr;
  Workspace work;
  if (!carve(work, work_piece(temp, static_cast<uint64_t>(b)), work_piece(carryValues, carried),
             work_piece(carryLower, carried), work_piece(carryUpper, carried))) {
    c->status.fail(JOX_SS_ERROR_MEMORY);
    return;
  }
  auto take = [&](int64_t at, int64_t from, int64_t count) {
    for (int64_t u = 0; u < count; ++u) {
      block[at + u] = observation(from + u);
      blockLo[at + u] = blockHi[at + u] = at + u + 1;
    }
    // The radix sort counts in 32 bits; a longer block is sorted by
    // comparison, as the whole-array quantiles do.
    const int64_t filled = at + count;
    if (filled > INT32_MAX) OrderRoutines<Real>::sort(filled, block);
    else if (filled > 0) OrderRoutines<Real>::radix(block, temp, static_cast<int32_t>(filled));
  };
  take(R.fill, 0, t);
  if (!fills) {
    R.fill += t;
    R.taken += chunk;
    return;
  }
  RankedList<Real> carry{carryValues, carryLower, carryUpper, 0};
  RankedList<Real> rowZero{block, blockLo, blockHi, 0};
  auto compress = [&]() {
    for (int64_t e = 0; e < h; ++e) {
      carry.v[e] = rowZero.v[2 * e];
      carry.lo[e] = rowZero.lo[2 * e];
      carry.hi[e] = rowZero.hi[2 * e];
    }
    carry.size = h;
  };
  int64_t used = t, refill = b;
  while (refill == b) {
    compress();
    int64_t l = 1;
    while (l < R.L && R.flags[l]) {
      RankedList<Real> slot{row_values<Real>(R, l), R.lower + l * (b + 1), R.upper + l * (b + 1), h};
      merge(carry, slot, rowZero);
      compress();
      R.flags[l] = 0;
      ++l;
    }
    if (R.flags[l]) {
      // The last slot absorbs what a further carry would hold.
      RankedList<Real> slot{row_values<Real>(R, l), R.lower + l * (b + 1), R.upper + l * (b + 1), h};
      merge(carry, slot, rowZero);
      compress();
    }
    Real* sv = row_values<Real>(R, l);
    for (int64_t e = 0; e < h; ++e) {
      sv[e] = carry.v[e];
      R.lower[l * (b + 1) + e] = carry.lo[e];
      R.upper[l * (b + 1) + e] = carry.hi[e];
    }
    R.flags[l] = 1;
    if (R.top < l) R.top = l;
    refill = chunk - used < b ? chunk - used : b;
    take(0, used, refill);
    used += refill;
  }
  R.fill = refill;
  R.taken += chunk;
}

void free_level(StreamLevel& R) {
  if (R.flags != nullptr) qor_serv_deallocate(R.flags);
}

// Adds level k to every active variable, or to none when memory runs out.
template <typename Real>
int32_t add_level(JoxSSStreamQuantState* state, LevelSize size) {
  const int64_t p = state->p;
  const uint64_t rows = static_cast<uint64_t>(size.L) + 1, cols = static_cast<uint64_t>(size.b) + 1;
  WorkspaceCarver carver;
  const uint64_t flagsAt = carver.add(rows, 8);
  const uint64_t valuesAt = carver.add(rows * cols, sizeof(Real));
  const uint64_t lowerAt = carver.add(rows * cols, 8);
  const uint64_t upperAt = carver.add(rows * cols, 8);
  int32_t status = JOX_SS_OK;
  StreamLevel** arrays = nullptr;
  Workspace arraysBlock;
  if (!arraysBlock.take(static_cast<uint64_t>(p > 0 ? p : 1), sizeof(StreamLevel*)))
    return JOX_SS_ERROR_MEMORY;
  arrays = arraysBlock.as<StreamLevel*>();
  for (int64_t j = 0; j < p; ++j) arrays[j] = nullptr;
  for (int64_t j = 0; j < p; ++j) {
    StreamVariable& V = state->variables[j];
    if (!V.active) continue;
    auto* levels = static_cast<StreamLevel*>(
        qor_serv_allocate(sizeof(StreamLevel) * static_cast<uint64_t>(V.levelCount + 1), kWorkspaceAlignment));
    unsigned char* block =
        levels ? static_cast<unsigned char*>(qor_serv_allocate(carver.total(), kWorkspaceAlignment)) : nullptr;
    if (block == nullptr) {
      if (levels) qor_serv_deallocate(levels);
      status = JOX_SS_ERROR_MEMORY;
      break;
    }
    if (V.levelCount > 0) std::memcpy(levels, V.levels, sizeof(StreamLevel) * V.levelCount);
    StreamLevel& R = levels[V.levelCount];
    std::memset(&R, 0, sizeof R);
    R.b = size.b;
    R.L = size.L;
    R.flags = reinterpret_cast<uint64_t*>(block + flagsAt);
    R.values = block + valuesAt;
    R.lower = reinterpret_cast<int64_t*>(block + lowerAt);
    R.upper = reinterpret_cast<int64_t*>(block + upperAt);
    std::memset(R.flags, 0, rows * 8);
    arrays[j] = levels;
  }
  if (status != JOX_SS_OK) {
    for (int64_t j = 0; j < p; ++j)
      if (arrays[j] != nullptr) {
        free_level(arrays[j][state->variables[j].levelCount]);
        qor_serv_deallocate(arrays[j]);
      }
    return status;
  }
  for (int64_t j = 0; j < p; ++j) {
    if (arrays[j] == nullptr) continue;
    StreamVariable& V = state->variables[j];
    if (V.levels != nullptr) qor_serv_deallocate(V.levels);
    V.levels = arrays[j];
    ++V.levelCount;
    ++V.current;
  }
  return JOX_SS_OK;
}

// Orders outside [0, 1], and orders that are not numbers, are refused.
template <typename Real>
inline bool stream_order_refused(Real q) {
  return !(q >= Real(0) && q <= Real(1));
}
inline bool accuracy_refused(double e) { return !(e > 0.0 && e <= 1.0); }
inline bool accuracy_refused(float e) { return !(e > 0.0f && e <= 1.0f); }

// Distance of a mid rank from q N, truncated, in each precision.
inline int64_t rank_distance(int64_t lower, int64_t upper, double q, int64_t N) {
  const double d = static_cast<double>(lower + upper) * 0.5 - q * static_cast<double>(N);
  return parameter_to_integer(d < 0 ? -d : d);
}
inline int64_t rank_distance(int64_t lower, int64_t upper, float q, int64_t N) {
  const float d = static_cast<float>(lower + upper) * 0.5f - q * static_cast<float>(N);
  return parameter_to_integer(d < 0 ? -d : d);
}

template <typename Real>
int32_t write_estimates(const JoxSSStreamQuantState* state, const Real* orders, int64_t m, Real* results) {
  int64_t a = 0;
  for (int64_t j = 0; j < state->p; ++j) {
    const StreamVariable& V = state->variables[j];
    if (!V.active) continue;
    int64_t N = 0, M = 0;
    for (int64_t k = 0; k < V.levelCount; ++k) {
      const StreamLevel& R = V.levels[k];
      N += R.taken;
      M += R.fill;
      for (int64_t l = 1; l <= R.top; ++l)
        if (R.flags[l]) M += R.b / 2;
    }
    Workspace work;
    if (!work.take(static_cast<uint64_t>(M > 0 ? M : 1), 6 * 8)) return JOX_SS_ERROR_MEMORY;
    Real* base = work.as<Real>();
    int64_t* ints = reinterpret_cast<int64_t*>(work.as<unsigned char>() + 16 * (M > 0 ? M : 1));
    RankedList<Real> acc{base, ints, ints + M, 0};
    RankedList<Real> out{base + M, ints + 2 * M, ints + 3 * M, 0};
    auto absorb = [&](const RankedList<Real>& level) {
      merge(acc, level, out);
      for (int64_t e = 0; e < out.size; ++e) {
        acc.v[e] = out.v[e];
        acc.lo[e] = out.lo[e];
        acc.hi[e] = out.hi[e];
      }
      acc.size = out.size;
    };
    for (int64_t k = 0; k < V.levelCount; ++k) {
      const StreamLevel& R = V.levels[k];
      absorb({row_values<Real>(R, 0), R.lower, R.upper, R.fill});
      for (int64_t l = 1; l <= R.top; ++l)
        if (R.flags[l])
          absorb({row_values<Real>(R, l), R.lower + l * (R.b + 1), R.upper + l * (R.b + 1), R.b / 2});
    }
    for (int64_t t = 0; t < m; ++t) {
      const Real q = load(orders + t);
      int64_t best = 2 * N;
      for (int64_t e = 0; e < acc.size; ++e) {
        const int64_t d = rank_distance(acc.lo[e], acc.hi[e], q, N);
        if (d < best) {
          store(results + a * m + t, acc.v[e]);
          best = d;
        }
      }
    }
    ++a;
  }
  return JOX_SS_OK;
}

}  // namespace

template <typename Real>
int32_t stream_entry(JoxSSTask* task, int64_t, int64_t method,
                     const ThreadingServiceTable* threading) {
  static constexpr TaskCheck kCount[] = {
      QOR_SS_PRESENT(obsCount, JOX_SS_ERROR_OBS_COUNT),
      QOR_SS_AT_LEAST(0, obsCount, 0, JOX_SS_ERROR_OBS_COUNT),
  };
  // Only a block of observations needs them and their storage word.
  static constexpr TaskCheck kBlock[] = {
      QOR_SS_PRESENT(observations, JOX_SS_ERROR_OBSERVATIONS),
      QOR_SS_PRESENT(obsStorage, JOX_SS_ERROR_STORAGE_POINTER),
      QOR_SS_LAYOUT_BITS(0, obsStorage, JOX_SS_ERROR_STORAGE),
  };
  static constexpr TaskCheck kOrderChecks[] = {
      QOR_SS_PRESENT(estStreamQuantiles, JOX_SS_ERROR_STREAM_QUANTILES),
      QOR_SS_PRESENT(streamOrders, JOX_SS_ERROR_STREAM_ORDERS),
      QOR_SS_PRESENT(streamOrderCount, JOX_SS_ERROR_STREAM_ORDER_COUNT),
      QOR_SS_AT_LEAST(0, streamOrderCount, 0, JOX_SS_ERROR_STREAM_ORDER_COUNT),
      QOR_SS_PRESENT(streamParamCount, JOX_SS_ERROR_STREAM_PARAM_COUNT),
      QOR_SS_EQUALS(streamParamCount, 1, JOX_SS_ERROR_STREAM_PARAM_COUNT_VALUE),
  };
  static constexpr TaskCheck kParamChecks[] = {
      QOR_SS_PRESENT(streamParams, JOX_SS_ERROR_STREAM_PARAMS),
      QOR_SS_METHOD(kMethodEstimates | kMethodUpdate),
  };
  // A dimension below 1 is refused before any summary exists: a summary made
  // for no variable would refuse every later call on a valid dimension.
  static constexpr TaskCheck kDimension[] = {
      QOR_SS_PRESENT(dimension, JOX_SS_ERROR_DIMENSION),
      QOR_SS_AT_LEAST(0, dimension, 1, JOX_SS_ERROR_DIMENSION),
  };
  if (int32_t s = run_checks(task, 0, method, kCount)) return s;
  const FrameInput in(task);
  const int64_t n = in.integer(task->obsCount);
  if (n > 0) {
    if (int32_t s = run_checks(task, 0, method, kBlock)) return s;
  }
  const int64_t word = n > 0 ? in.integer(task->obsStorage) : 0;
  Real* results = static_cast<Real*>(task->estStreamQuantiles);
  const Real* orders = static_cast<const Real*>(task->streamOrders);
  if (int32_t s = run_checks(task, 0, method, kOrderChecks)) return s;
  const int64_t m = in.integer(task->streamOrderCount);
  for (int64_t t = 0; t < m; ++t)
    if (stream_order_refused(load(orders + t))) return JOX_SS_ERROR_STREAM_ORDER_COUNT;
  if (int32_t s = run_checks(task, 0, method, kParamChecks)) return s;
  const Real eps = load(static_cast<const Real*>(task->streamParams));
  // An ε whose first block could hold no value would never absorb any.
  if (accuracy_refused(eps) || level_size(eps, 0).b < 1) return JOX_SS_ERROR_STREAM_ACCURACY;
  if (int32_t s = run_checks(task, 0, method, kDimension)) return s;
  const int64_t p = task_dimension(task);

  auto* state = static_cast<JoxSSStreamQuantState*>(task->streamState);
  int64_t capacity = 0;
  if (state == nullptr) {
    const int64_t records = p > 0 ? p : 0;
    // A dimension whose records do not fit 64 bits cannot be had any more
    // than one the allocator refuses.
    uint64_t bytes;
    if (__builtin_mul_overflow(sizeof(StreamVariable), static_cast<uint64_t>(records), &bytes) ||
        __builtin_add_overflow(bytes, offsetof(JoxSSStreamQuantState, variables), &bytes))
      return JOX_SS_ERROR_MEMORY;
    state = static_cast<JoxSSStreamQuantState*>(qor_serv_allocate(bytes, kWorkspaceAlignment));
    if (state == nullptr) return JOX_SS_ERROR_MEMORY;
    std::memset(state, 0, offsetof(JoxSSStreamQuantState, variables));
    state->p = records;
    bool anySelected = false;
    for (int64_t j = 0; j < records; ++j) {
      const bool selected = variable_selected(task->varIndices, task->intWidth, j);
      state->variables[j] = {0, -1, selected ? 1 : 0, nullptr};
      anySelected = anySelected || selected;
    }
    // With no variable selected there is nothing to track and no estimate to
    // write: the task keeps no summary, so that the first call selecting
    // variables starts one, as on a fresh task.
    if (!anySelected) {
      qor_serv_deallocate(state);
      return JOX_SS_OK;
    }
    task->streamState = state;
    constexpr int32_t room = sizeof task->cleanupFns / sizeof task->cleanupFns[0];
    if (task->cleanupCount >= 0 && task->cleanupCount < room)
      task->cleanupFns[task->cleanupCount] = &__joxSQuantilesFreeBuffers;
    ++task->cleanupCount;
  } else {
    if (p != state->p) return JOX_SS_ERROR_INDICES;
    int64_t reference = -1;
    for (int64_t j = 0; j < state->p; ++j) {
      if (state->variables[j].active) reference = j;
      else if (task->varIndices != nullptr && variable_selected(task->varIndices, task->intWidth, j))
        return JOX_SS_ERROR_INDICES;
    }
    if (reference < 0) return JOX_SS_ERROR_INDICES;
    const StreamVariable& V = state->variables[reference];
    // The capacity follows the accuracy of this call. One made coarser since
    // the level opened may give it a share it has already taken: the level
    // is full, and the next one opens at the new sizes.
    if (V.levelCount > 0) capacity = level_size(eps, V.current).N - V.levels[V.current].taken;
    if (capacity < 0) capacity = 0;
  }

  bool anyActive = false;
  for (int64_t j = 0; j < state->p; ++j) anyActive = anyActive || state->variables[j].active;
  StreamContext<Real> context{state->p, n, static_cast<const Real*>(task->observations), 0, state, 0,
                              (word & kVariableMajor) != 0, {}};
  int64_t remaining = n;
  while (remaining > 0) {
    if (capacity == 0) {
      if (!anyActive) return JOX_SS_OK;
      int64_t k = -1;
      for (int64_t j = 0; j < state->p; ++j)
        if (state->variables[j].active) k = state->variables[j].current + 1;
      if (k >= kMaxLevels) return JOX_SS_ERROR_MEMORY;
      const LevelSize size = level_size(eps, k);
      if (int32_t s = add_level<Real>(state, size)) return s;
      capacity = size.N;
    }
    const int64_t chunk = remaining < capacity ? remaining : capacity;
    context.first = n - remaining;
    context.chunk = chunk;
    parallel_loop(threading, state->p, 0, &context, &stream_body<Real>);
    remaining -= chunk;
    capacity -= chunk;
    if (const int32_t s = context.status.value()) return s;
  }
  if (method & kMethodEstimates) return write_estimates(state, orders, m, results);
  return JOX_SS_OK;
}

QOR_SS_ESTIMATOR_INSTANCES(stream_entry)

extern "C" {

// Frees every level of every variable, then the state; clears the pointer.
QOR_EXPORT void __joxSQuantilesFreeBuffers(JoxSSTask* task) {
  if (task == nullptr) return;
  auto* state = static_cast<JoxSSStreamQuantState*>(task->streamState);
  if (state != nullptr) {
    for (int64_t j = 0; j < state->p; ++j) {
      StreamVariable& V = state->variables[j];
      for (int64_t k = 0; k < V.levelCount; ++k) free_level(V.levels[k]);
      if (V.levels != nullptr) qor_serv_deallocate(V.levels);
    }
    qor_serv_deallocate(state);
  }
  task->streamState = nullptr;
}

}  // extern "C"

}  // namespace qor_ss
