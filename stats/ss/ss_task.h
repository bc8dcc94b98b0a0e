// The summary-statistics task and what every estimator of either precision
// needs to read it. This header offers:
//   - `JoxSSTask`, the task record, field by field (the caller's pointers,
//     untyped; the estimator of the task's precision interprets the reals);
//   - reading the caller's integers at the task's width (`read_integer`,
//     `task_dimension`, `task_count`, `storage_word`), the observations'
//     layout (`observation_layout`), the variable selection of the index
//     array (`variable_selected`) and the matrix storage words
//     (`matrix_layout`, positions in the packed orders);
//   - the estimators' checks as data (`TaskCheck` rows, `run_checks`,
//     `kDimensionChecks`, `kObservationChecks`);
//   - the rule that a status is spelled by its public name;
//   - element access that tolerates any alignment of the caller's arrays
//     (`load`, `store`);
//   - workspaces from the sibling allocator (`Workspace`, alignment 128) and
//     the slots of the caller's threading table that the engines use.
// Each estimator lists its own checks; nothing here validates a value by
// itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "qor_ss.h"
#include "service/forwarders.h"
#include "service/precision.h"
#include "service/threading_table.h"
#include "service/work_memory.h"

// The task record. Integer pointers point to values of the task's width;
// real pointers to elements of the task's precision.
struct JoxSSTask {
  uint32_t intWidth;   // 0: 32-bit integers; any other value: 64-bit
  uint32_t precision;  // 1 double task, 0 single task
  const void* dimension;
  const void* obsCount;
  const void* varIndices;
  const void* observations;
  const void* weights;
  void* weightSums;
  const void* obsStorage;
  void* paramCor;
  const void* paramCorStorage;
  void* estMean;
  void* estRaw2;
  void* estRaw3;
  void* estRaw4;
  void* estCentral2;
  void* estCentral3;
  void* estCentral4;
  void* estKurtosis;
  void* estSkewness;
  void* estVariation;
  void* estMin;
  void* estMax;
  const void* covStorage;
  void* estCov;
  const void* corStorage;
  void* estCor;
  const void* groupIndices;
  const void* groupCovIndices;
  void* estGroupMeans;
  void* estGroupCovs;
  const void* groupCovStorage;
  void* estPooledMean;
  void* estPooledCov;
  const void* pooledCovStorage;
  const void* quantOrderCount;
  const void* quantOrders;
  void* estQuantiles;
  void* estOrderStats;
  const void* orderStatsStorage;
  const void* streamOrderCount;
  const void* streamOrders;
  void* estStreamQuantiles;
  void* streamState;  // made and owned by the streaming-quantile estimators
  const void* streamParamCount;
  const void* streamParams;
  const void* robustParamCount;
  const void* robustParams;
  void* estRobustMean;
  void* estRobustCov;
  const void* robustCovStorage;
  const void* outlierParamCount;
  const void* outlierParams;
  void* estOutlierWeights;
  const void* partialIndices;
  void* estPartialCov;
  const void* partialCovStorage;
  void* estPartialCor;
  const void* partialCorStorage;
  const void* mvParamCount;
  const void* mvParams;
  const void* initialEstCount;
  const void* initialEst;
  const void* priorCount;
  const void* prior;
  const void* imputedCount;
  void* estImputed;
  const void* estimatesCount;
  void* estSequence;
  // Set only by the advanced estimators, in private copies of a task.
  const void* mahFirst;
  const void* mahEnd;
  const void* mahMean;
  const void* mahInvCov;
  void* mahDistances;
  void* mahWork;
  const void* mahWorkSize;
  // Clean-up functions that deletion calls with the task (room for one).
  int32_t cleanupCount;
  void (*cleanupFns[1])(JoxSSTask* task);
};

namespace qor_ss {

// The one of a double and a single-precision twin for the element type.
using qor_precision::by_precision;

// ---- Status codes ----------------------------------------------------------------
// Every status is spelled by its name in qor_ss.h (JOX_SS_OK, JOX_SS_ERROR_*).

inline constexpr int32_t kTaskAlignment = 128;
inline constexpr int32_t kWorkspaceAlignment = 128;

// ---- The caller's integers ---------------------------------------------------------
// A 32-bit value is sign-extended; any non-zero width word means 64 bits.
inline int64_t read_integer(const void* p, uint32_t width) {
  if (width == 0) {
    int32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
  int64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline int64_t task_dimension(const JoxSSTask* task) {
  return read_integer(task->dimension, task->intWidth);
}
inline int64_t task_count(const JoxSSTask* task) {
  return read_integer(task->obsCount, task->intWidth);
}
inline int64_t storage_word(const JoxSSTask* task, const void* word) {
  return read_integer(word, task->intWidth);
}
// The observations' layout from the task's storage word: true when it has
// the variable-major bit, false when it has only the observation-major one.
// A missing word is JOX_SS_ERROR_STORAGE_POINTER, one with neither bit
// JOX_SS_ERROR_STORAGE.
inline int32_t observation_layout(const JoxSSTask* task, bool* variableMajor) {
  if (task->obsStorage == nullptr) return JOX_SS_ERROR_STORAGE_POINTER;
  const int64_t word = storage_word(task, task->obsStorage);
  if (word & JOX_SS_OBS_VARIABLE_MAJOR)
    *variableMajor = true;
  else if (word & JOX_SS_OBS_OBSERVATION_MAJOR)
    *variableMajor = false;
  else
    return JOX_SS_ERROR_STORAGE;
  return JOX_SS_OK;
}

// ---- Checks as data ---------------------------------------------------------------
// An estimator declares the tests of its task's pointers, of the integers
// and storage words they point to and of the method word as constant lists
// of rows, which `run_checks` makes in their order, returning the code of
// the first that fails (0 when all pass). A row with estimate bits is made
// only when the estimates word has one of them.
//   QOR_SS_PRESENT(field, code)        the field is set
//   QOR_SS_WANTED(bits, field, code)   the field is set (when wanted)
//   QOR_SS_METHOD(mask)                the method word has one of `mask`, or
//                                      JOX_SS_ERROR_METHOD
// The value rows read the integer the field points to at the task's width
// (a field that is not set fails them too; a row before them says with
// which code):
//   QOR_SS_AT_LEAST(bits, field, least, code)
//                                      the integer is at least `least`
//   QOR_SS_EQUALS(field, value, code)  the integer is `value`
//   QOR_SS_LAYOUT_WORD(field, code)    it is one of the two layout words
//   QOR_SS_LAYOUT_BITS(bits, field, code)
//                                      its low 32 bits hold a layout bit
//   QOR_SS_MATRIX_WORD(field, code)    it is a matrix storage word (0 to 2)
struct TaskCheck {
  enum class Test : uint8_t { kPresent, kMethod, kAtLeast, kEquals, kLayoutWord, kLayoutBits, kMatrixWord };
  Test test;
  uint32_t field;  // offset of a pointer field of JoxSSTask
  int32_t code;
  int64_t bits;       // estimates bits that ask for the row (0: always); the method mask
  int64_t value = 0;  // the least or the only value accepted
};
#define QOR_SS_CHECK_ROW(test, bits, field, value, code)                               \
  ::qor_ss::TaskCheck {                                                                 \
    ::qor_ss::TaskCheck::Test::test, offsetof(JoxSSTask, field), code, bits, value      \
  }
#define QOR_SS_PRESENT(field, code) QOR_SS_CHECK_ROW(kPresent, 0, field, 0, code)
#define QOR_SS_WANTED(bits, field, code) QOR_SS_CHECK_ROW(kPresent, bits, field, 0, code)
#define QOR_SS_METHOD(mask) \
  ::qor_ss::TaskCheck { ::qor_ss::TaskCheck::Test::kMethod, 0, JOX_SS_ERROR_METHOD, mask }
#define QOR_SS_AT_LEAST(bits, field, least, code) QOR_SS_CHECK_ROW(kAtLeast, bits, field, least, code)
#define QOR_SS_EQUALS(field, value, code) QOR_SS_CHECK_ROW(kEquals, 0, field, value, code)
#define QOR_SS_LAYOUT_WORD(field, code) QOR_SS_CHECK_ROW(kLayoutWord, 0, field, 0, code)
#define QOR_SS_LAYOUT_BITS(bits, field, code) QOR_SS_CHECK_ROW(kLayoutBits, bits, field, 0, code)
#define QOR_SS_MATRIX_WORD(field, code) QOR_SS_CHECK_ROW(kMatrixWord, 0, field, 0, code)

inline const void* task_pointer(const JoxSSTask* task, uint32_t offset) {
  const void* value;
  std::memcpy(&value, reinterpret_cast<const unsigned char*>(task) + offset, sizeof value);
  return value;
}

// Whether the value row c accepts the integer v.
inline bool value_accepted(const TaskCheck& c, int64_t v) {
  switch (c.test) {
    case TaskCheck::Test::kAtLeast: return v >= c.value;
    case TaskCheck::Test::kEquals: return v == c.value;
    case TaskCheck::Test::kLayoutWord:
      return v == JOX_SS_OBS_VARIABLE_MAJOR || v == JOX_SS_OBS_OBSERVATION_MAJOR;
    case TaskCheck::Test::kLayoutBits:
      return (v & (JOX_SS_OBS_VARIABLE_MAJOR | JOX_SS_OBS_OBSERVATION_MAJOR) & 0xFFFFFFFF) != 0;
    case TaskCheck::Test::kMatrixWord: return v >= 0 && v <= 2;
    case TaskCheck::Test::kPresent:
    case TaskCheck::Test::kMethod: break;
  }
  return true;
}

template <size_t N>
inline int32_t run_checks(const JoxSSTask* task, int64_t estimates, int64_t method,
                          const TaskCheck (&checks)[N]) {
  for (const TaskCheck& c : checks) {
    if (c.test == TaskCheck::Test::kMethod) {
      if ((method & c.bits) == 0) return c.code;
      continue;
    }
    if (c.bits != 0 && (estimates & c.bits) == 0) continue;
    const void* p = task_pointer(task, c.field);
    if (p == nullptr) return c.code;
    if (c.test != TaskCheck::Test::kPresent && !value_accepted(c, read_integer(p, task->intWidth)))
      return c.code;
  }
  return JOX_SS_OK;
}

// The rows that the estimators wanting a dimension of at least 1 before
// anything else start with: the dimension set and at least 1, then the
// count set.
inline constexpr TaskCheck kDimensionChecks[] = {
    QOR_SS_PRESENT(dimension, JOX_SS_ERROR_DIMENSION),
    QOR_SS_AT_LEAST(0, dimension, 1, JOX_SS_ERROR_DIMENSION),
    QOR_SS_PRESENT(obsCount, JOX_SS_ERROR_OBS_COUNT),
};

// The rows that the estimators reading every observation end with: the
// dimension and count set (in this order), then both at least 1, then the
// observations set.
inline constexpr TaskCheck kObservationChecks[] = {
    QOR_SS_PRESENT(dimension, JOX_SS_ERROR_DIMENSION),
    QOR_SS_PRESENT(obsCount, JOX_SS_ERROR_OBS_COUNT),
    QOR_SS_AT_LEAST(0, dimension, 1, JOX_SS_ERROR_DIMENSION),
    QOR_SS_AT_LEAST(0, obsCount, 1, JOX_SS_ERROR_OBS_COUNT),
    QOR_SS_PRESENT(observations, JOX_SS_ERROR_OBSERVATIONS),
};

// Entry j of the index array selects variable j when the low 32 bits of the
// entry are non-zero; 64-bit entries are two 32-bit words, low word first.
inline bool variable_selected(const void* indices, uint32_t width, int64_t j) {
  if (indices == nullptr) return true;
  int32_t v;
  std::memcpy(&v, static_cast<const int32_t*>(indices) + j * (width == 0 ? 1 : 2), sizeof v);
  return v != 0;
}

// ---- Matrix storage ------------------------------------------------------------------
enum class MatrixLayout { kFull, kPackedColumns, kPackedRows };

// Bit 1 set: packed by rows; bit 0 alone: packed by columns; neither: full.
inline MatrixLayout matrix_layout(int64_t word) {
  if (word & 2) return MatrixLayout::kPackedRows;
  if (word & 1) return MatrixLayout::kPackedColumns;
  return MatrixLayout::kFull;
}

// ---- Elements of the caller's arrays, at any alignment ---------------------------------
template <typename Real>
inline Real load(const Real* p) {
  Real v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <typename Real>
inline void store(Real* p, Real v) {
  std::memcpy(p, &v, sizeof v);
}

// ---- Workspaces ---------------------------------------------------------------------------
// One block from the sibling allocator (alignment 128), released on destruction.
using Workspace = qor_service::WorkMemory<kWorkspaceAlignment>;

// ---- The caller's threading table ------------------------------------------------------------
using qor_threading::offered_threads;
using qor_threading::run_on_threads;

}  // namespace qor_ss
