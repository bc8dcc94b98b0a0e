// The frame shared by the advanced summary-statistics estimators of both
// precisions (order-based, robust, matrix and missing-value estimators).
//
// Every such estimator is a row of estimators.def, an entry of one form,
//   int32_t entry(JoxSSTask* task, int64_t estimates, int64_t method,
//                 const ThreadingServiceTable* threading)      (`EstimatorEntry`),
// called by its exported function once the task is known to be set, that
// checks the task in its own fixed order, takes all work memory from the
// sibling allocator (alignment 128, `Workspace`), computes on the caller's
// threads through the caller's table and returns 0 or a negative status.
// This header offers what they share:
//
//   Checks as data (ss_task.h)
//     `TaskCheck`, `run_checks`
//                           the rows of pointer, value and method tests
//                           (QOR_SS_PRESENT, QOR_SS_WANTED, QOR_SS_AT_LEAST,
//                           ..., QOR_SS_METHOD), made in their order;
//     `kObservationChecks`  the rows of the dimension, count and data.
//   Reading the task
//     `FrameInput`          the task's integer width with checked readers:
//                           `integer(ptr)` reads one integer at the width,
//                           `required(ptr, code, &v)` also refuses a null
//                           pointer with `code`.
//     `read_dimension`, `read_count`, `read_storage_word`
//                           the dimension (-4001), count (-4002) and a
//                           storage word (-4044) with the presence test.
//     `observation_stride`  where observation i of variable j lies for the
//                           two observation layouts (`ObservationLayout`).
//     `parameter_to_integer`
//                           a real parameter converted like the processor's
//                           truncating conversion (NaN and out-of-range give
//                           INT64_MIN), without undefined behaviour.
//   Selected variables
//     `select_variables`    the ascending list of selected variables (i64)
//                           into memory of the caller's, returning its length.
//   Work memory
//     `Workspace` (ss_task.h) one block, alignment 128, freed on destruction;
//     `WorkspaceCarver`     hands out consecutive 128-byte-aligned pieces of
//                           one size computation, so that one allocation
//                           serves all bodies of a parallel loop;
//     `carve`               one block for a list of `work_piece`s, each
//                           pointer set to its piece.
//   Running bodies
//     `RunStatus`           the status field of a loop context: bodies only
//                           ever store a failure code into it (relaxed
//                           atomic store, so concurrent writers are defined).
//     `offered_threads`     slot 4, a missing table or a count below 1
//                           counting as one thread (ss_task.h).
//     `parallel_loop`       slot 0 (count, threads, context, body), on the
//                           calling thread when the table lacks it; no
//                           call for an empty loop.
//     `run_on_threads`      slot 2 (ss_task.h).
//   Private tasks
//     `PrivateTask`         a zeroed `JoxSSTask` with room for its own
//                           integers, held as 64-bit values, for calling
//                           another estimator through its exported entry.
//   Routines of each precision
//     `OrderRoutines<Real>` the sorts, selection and radix sort of the
//                           statistical and signal-processing routines, and
//                           the square root taken in double.
//     `EstimatorCalls<Real>` the covariance rank test and inversion and the
//                           exported estimators called on private tasks.
//   Matrix results
//     `store_symmetric`     writes a full row-major p x p matrix into one of
//                           the three matrix storages.
//
// Nothing here checks more than it says; each estimator lists the tests of
// its pointers, integers, storage words and method word as data (`TaskCheck`
// rows, run by `run_checks`) in its own order, and returns the first failing
// code. Tests of real parameters and of relations between values stay code
// between the runs of rows.
#pragma once

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "qor_rng.h"
#include "sigproc/sigproc.h"
#include "stats/ss/ss_task.h"

namespace qor_ss {

using EstimatorEntry = int32_t (*)(JoxSSTask* task, int64_t estimates, int64_t method,
                                   const ThreadingServiceTable* threading);

// Estimate and method bits the advanced estimators read.
inline constexpr int64_t kEstimateMin = 0x400;
inline constexpr int64_t kEstimateMax = 0x800;
inline constexpr int64_t kEstimateCovariance = 0x1000;
inline constexpr int64_t kEstimateQuantiles = 0x10000;
inline constexpr int64_t kEstimateOrderStats = 0x20000;
inline constexpr int64_t kEstimateMahalanobis = 0x4000000;
inline constexpr int64_t kMethodRawSums = 0x1;
inline constexpr int64_t kMethodOnePass = 0x2;

inline constexpr int64_t kVariableMajor = JOX_SS_OBS_VARIABLE_MAJOR;
inline constexpr int64_t kObservationMajor = JOX_SS_OBS_OBSERVATION_MAJOR;

// ---- Reading the task ------------------------------------------------------------
struct FrameInput {
  uint32_t width;

  explicit FrameInput(const JoxSSTask* task) : width(task->intWidth) {}

  int64_t integer(const void* p) const { return read_integer(p, width); }
  // Entry e of an integer array of the task's width.
  int64_t element(const void* array, int64_t e) const {
    const unsigned char* base = static_cast<const unsigned char*>(array);
    return read_integer(base + e * (width == 0 ? 4 : 8), width);
  }
  // Reads *p into `value`; `code` when p is null.
  int32_t required(const void* p, int32_t code, int64_t* value) const {
    if (p == nullptr) return code;
    *value = integer(p);
    return JOX_SS_OK;
  }
};

inline int32_t read_dimension(const JoxSSTask* task, const FrameInput& in, int64_t* p) {
  return in.required(task->dimension, JOX_SS_ERROR_DIMENSION, p);
}
inline int32_t read_count(const JoxSSTask* task, const FrameInput& in, int64_t* n) {
  return in.required(task->obsCount, JOX_SS_ERROR_OBS_COUNT, n);
}
inline int32_t read_storage_word(const void* word, const FrameInput& in, int64_t* value) {
  return in.required(word, JOX_SS_ERROR_STORAGE_POINTER, value);
}

// Observation i of variable j lies at j*n + i (variable-major) or i*p + j.
struct ObservationLayout {
  int64_t variableStep;     // from variable j to j + 1
  int64_t observationStep;  // from observation i to i + 1
  static ObservationLayout make(bool variableMajor, int64_t p, int64_t n) {
    return variableMajor ? ObservationLayout{n, 1} : ObservationLayout{1, p};
  }
  int64_t at(int64_t i, int64_t j) const { return j * variableStep + i * observationStep; }
};

// The processor's truncating conversion to a 64-bit integer: NaN and values
// outside the range give INT64_MIN.
inline int64_t parameter_to_integer(double v) {
  if (!(v >= -9223372036854775808.0 && v < 9223372036854775808.0)) return INT64_MIN;
  return static_cast<int64_t>(v);
}

// ---- Selected variables ------------------------------------------------------------
// Fills `list` (room for p entries) with the selected variables, ascending;
// returns their number.
inline int64_t select_variables(const JoxSSTask* task, int64_t p, int64_t* list) {
  int64_t k = 0;
  for (int64_t j = 0; j < p; ++j)
    if (variable_selected(task->varIndices, task->intWidth, j)) list[k++] = j;
  return k;
}

// ---- Work memory ---------------------------------------------------------------------
// Sizes pieces of one block: `add` returns the offset of a new piece of
// `bytes` bytes rounded up to 128; false once a size overflows.
class WorkspaceCarver {
 public:
  uint64_t add(uint64_t elements, uint64_t size) {
    uint64_t bytes = 0;
    const uint64_t at = total_;
    if (__builtin_mul_overflow(elements, size, &bytes) ||
        __builtin_add_overflow(bytes, uint64_t{127}, &bytes)) {
      overflow_ = true;
      return 0;
    }
    bytes &= ~uint64_t{127};
    if (__builtin_add_overflow(total_, bytes, &total_)) overflow_ = true;
    return at;
  }
  // The block for every piece added; false on overflow or no memory.
  bool obtain(Workspace& block) const {
    if (overflow_) return false;
    return block.take(total_ == 0 ? 1 : total_, 1) != nullptr;
  }
  uint64_t total() const { return total_; }

 private:
  uint64_t total_ = 0;
  bool overflow_ = false;
};

template <typename T>
inline T* piece(const Workspace& block, uint64_t offset) {
  return reinterpret_cast<T*>(block.as<unsigned char>() + offset);
}

// One piece for `carve`: the pointer that receives its address, its element
// count and the size of an element (that of T unless given).
template <typename T>
struct WorkPiece {
  T** address;
  uint64_t elements;
  uint64_t size;
};
template <typename T>
inline WorkPiece<T> work_piece(T*& address, uint64_t elements, uint64_t size = sizeof(T)) {
  return {&address, elements, size};
}

// One block for the pieces, in the order given (each from a 128-byte
// boundary, as the carver lays them), with each pointer set to its piece;
// false (no pointer set) when a size overflows or there is no memory.
template <typename... T>
inline bool carve(Workspace& block, WorkPiece<T>... pieces) {
  WorkspaceCarver carver;
  const uint64_t offsets[] = {carver.add(pieces.elements, pieces.size)...};
  if (!carver.obtain(block)) return false;
  const uint64_t* offset = offsets;
  ((*pieces.address = piece<T>(block, *offset++)), ...);
  return true;
}

// ---- Running bodies ---------------------------------------------------------------------
// The status field of a loop context: 0 until a body stores a failure.
struct RunStatus {
  std::atomic<int32_t> code{0};
  void fail(int32_t status) { code.store(status, std::memory_order_relaxed); }
  int32_t value() const { return code.load(std::memory_order_relaxed); }
};

// Slot 0 (service/threading_table.h): body(index, t, threads, context) for
// every index below count; an estimator makes no call for an empty loop.
inline void parallel_loop(const ThreadingServiceTable* table, int64_t count, int64_t threads,
                          void* context, ThreadingBody body) {
  if (count > 0) qor_threading::parallel_for(table, count, threads, context, body);
}

// ---- Private tasks --------------------------------------------------------------------------
// A task record of our own for calling another estimator through its entry.
// It carries the caller's integer width; its integers are 64-bit values, of
// which a callee reading at 32 bits takes the low halves.
struct PrivateTask {
  JoxSSTask task;
  int64_t p = 0, n = 0, storage = 0;
  int64_t integers[8] = {};  // further counts and storage words of the caller's choice

  PrivateTask(uint32_t width, uint32_t precision) {
    std::memset(&task, 0, sizeof task);
    task.intWidth = width;
    task.precision = precision;
  }
  PrivateTask(const PrivateTask&) = delete;
  PrivateTask& operator=(const PrivateTask&) = delete;

  // Dimension, count, observations and their storage word.
  void set_data(int64_t dimension, int64_t count, const void* observations, int64_t word) {
    p = dimension;
    n = count;
    storage = word;
    task.dimension = &p;
    task.obsCount = &n;
    task.obsStorage = &storage;
    task.observations = observations;
  }
  // Slot e of `integers` set to v; returns its address for a task field.
  const int64_t* integer(int e, int64_t v) {
    integers[e] = v;
    return &integers[e];
  }
  JoxSSTask* get() { return &task; }
};

// ---- Routines of each precision ----------------------------------------------------------
template <typename Real>
struct OrderRoutines {
  static constexpr uint32_t kPrecision = by_precision<Real>(1u, 0u);
  static void sort(int64_t n, Real* a) { by_precision<Real>(__joxdQSort, __joxsQSort)(n, a); }
  static void sort_step(int64_t n, Real* a, int64_t step) {
    by_precision<Real>(__joxdQSortStep, __joxsQSortStep)(n, a, step);
  }
  static Real select(int64_t n, Real* a, int64_t k) {
    return by_precision<Real>(__joxdQSortSelect, __joxsQSortSelect)(n, a, k);
  }
  static void radix(Real* a, Real* temp, int32_t n) {
    by_precision<Real>(sigp_dSortRadixAscend, sigp_sSortRadixAscend)(a, temp, n);
  }
  static Real root(Real x) { return static_cast<Real>(__joxdSqrt(static_cast<double>(x))); }
};

// The covariance routines and the exported estimators of each precision
// that the robust estimators call on their private tasks.
template <typename Real>
struct EstimatorCalls {
  static int32_t rank(int64_t p, Real* a) {
    return by_precision<Real>(__joxdTestCovRank, __joxsTestCovRank)(p, a);
  }
  static int32_t invert(int64_t p, Real* a) {
    return by_precision<Real>(__joxdInvCov, __joxsInvCov)(p, a);
  }
  static constexpr EstimatorEntry basic = by_precision<Real>(&_joxdSSBasic, &_joxsSSBasic);
  static constexpr EstimatorEntry quantiles = by_precision<Real>(&_joxdSSQuantiles, &_joxsSSQuantiles);
  static constexpr EstimatorEntry wmedian = by_precision<Real>(&_joxdSSWMedian, &_joxsSSWMedian);
  static constexpr EstimatorEntry distance =
      by_precision<Real>(&_joxdSSMahDistance, &_joxsSSMahDistance);
};

// ---- Matrix results ------------------------------------------------------------------------------
// Writes the symmetric p x p matrix `full` (row-major, both triangles valid)
// into `out` in the given storage.
template <typename Real>
inline void store_symmetric(int64_t p, const Real* full, MatrixLayout layout, Real* out) {
  int64_t k = 0;
  switch (layout) {
    case MatrixLayout::kFull:
      for (int64_t e = 0; e < p * p; ++e) store(out + e, full[e]);
      break;
    case MatrixLayout::kPackedColumns:  // row i holds (i, 0) .. (i, i)
      for (int64_t i = 0; i < p; ++i)
        for (int64_t j = 0; j <= i; ++j) store(out + k++, full[i * p + j]);
      break;
    case MatrixLayout::kPackedRows:  // row i holds (i, i) .. (i, p-1)
      for (int64_t i = 0; i < p; ++i)
        for (int64_t j = i; j < p; ++j) store(out + k++, full[i * p + j]);
      break;
  }
}

// Whether observation weights can weigh anything: every weight a finite
// number not below 0, and one at least above 0. A negative, infinite or
// undefined weight, or weights that are all zero, leave a weighted quantile
// without meaning (its target lambda W has none).
template <typename Real>
bool weights_have_meaning(int64_t n, const Real* w) {
  bool anyPositive = false;
  for (int64_t i = 0; i < n; ++i) {
    const Real wi = load(w + i);
    if (!(wi >= Real(0)) || !(std::fabs(wi) <= std::numeric_limits<Real>::max())) return false;
    anyPositive = anyPositive || wi > Real(0);
  }
  return anyPositive;
}

}  // namespace qor_ss
