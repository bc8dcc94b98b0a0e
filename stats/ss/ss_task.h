// The summary-statistics task and what every estimator of either precision
// needs to read it. This header offers:
//   - `JoxSSTask`, the task record, field by field (the caller's pointers,
//     untyped; the estimator of the task's precision interprets the reals);
//   - reading the caller's integers at the task's width (`read_integer`,
//     `task_dimension`, `task_count`, `storage_word`), the variable selection
//     of the index array (`variable_selected`) and the matrix storage words
//     (`matrix_layout`, positions in the packed orders);
//   - the rule that a status is spelled by its public name;
//   - element access that tolerates any alignment of the caller's arrays
//     (`load`, `store`);
//   - workspaces from the sibling allocator (`Workspace`, alignment 128) and
//     the slots of the caller's threading table that the engines use.
// The estimators check the task themselves; nothing here validates a value.
#pragma once

#include <cstdint>
#include <cstring>

#include "qor_ss.h"
#include "service/forwarders.h"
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
