// The summary-statistics task: creation, the generic editors with their code
// table, the named editors and deletion. The task keeps the caller's
// pointers; nothing here reads the data behind them except the creator's
// checks of dimension, count and storage word.
#include <cstddef>

#include "stats/ss/ss_task.h"

namespace {

using namespace qor_ss;

// ---- Editor codes ----------------------------------------------------------------------
enum class Editor : uint8_t { kNone, kReal, kInteger };

struct EditorCode {
  Editor editor;
  uint16_t offset;  // of the field in the task
  int32_t missing;  // status for a null value
};

#define QOR_SS_FIELD(kind, field, status) \
  EditorCode { Editor::kind, static_cast<uint16_t>(offsetof(JoxSSTask, field)), status }

// Row c is code c; row 0 is unused. Every code from 1 to 66 belongs to
// exactly one editor.
constexpr EditorCode kCodes[] = {
    {Editor::kNone, 0, 0},
    QOR_SS_FIELD(kInteger, dimension, -4001),           // 1
    QOR_SS_FIELD(kInteger, obsCount, -4002),            // 2
    QOR_SS_FIELD(kReal, observations, -4032),           // 3
    QOR_SS_FIELD(kInteger, obsStorage, -4044),          // 4
    QOR_SS_FIELD(kInteger, varIndices, -4004),          // 5
    QOR_SS_FIELD(kReal, weights, -4005),                // 6
    QOR_SS_FIELD(kReal, estMean, -4006),                // 7
    QOR_SS_FIELD(kReal, estRaw2, -4007),                // 8
    QOR_SS_FIELD(kReal, estRaw3, -4008),                // 9
    QOR_SS_FIELD(kReal, estRaw4, -4009),                // 10
    QOR_SS_FIELD(kReal, estCentral2, -4010),            // 11
    QOR_SS_FIELD(kReal, estCentral3, -4011),            // 12
    QOR_SS_FIELD(kReal, estCentral4, -4012),            // 13
    QOR_SS_FIELD(kReal, estKurtosis, -4013),            // 14
    QOR_SS_FIELD(kReal, estSkewness, -4014),            // 15
    QOR_SS_FIELD(kReal, estMin, -4015),                 // 16
    QOR_SS_FIELD(kReal, estMax, -4016),                 // 17
    QOR_SS_FIELD(kReal, estVariation, -4017),           // 18
    QOR_SS_FIELD(kReal, estCov, -4018),                 // 19
    QOR_SS_FIELD(kInteger, covStorage, -4044),          // 20
    QOR_SS_FIELD(kReal, estCor, -4019),                 // 21
    QOR_SS_FIELD(kInteger, corStorage, -4044),          // 22
    QOR_SS_FIELD(kReal, weightSums, -4020),             // 23
    QOR_SS_FIELD(kInteger, quantOrderCount, -4022),     // 24
    QOR_SS_FIELD(kReal, quantOrders, -4021),            // 25
    QOR_SS_FIELD(kReal, estQuantiles, -4023),           // 26
    QOR_SS_FIELD(kReal, estOrderStats, -4024),          // 27
    QOR_SS_FIELD(kInteger, groupIndices, -4038),        // 28
    QOR_SS_FIELD(kInteger, pooledCovStorage, -4044),    // 29
    QOR_SS_FIELD(kReal, estPooledMean, -4035),          // 30
    QOR_SS_FIELD(kReal, estPooledCov, -4034),           // 31
    QOR_SS_FIELD(kInteger, groupCovIndices, -4038),     // 32
    QOR_SS_FIELD(kReal, estGroupMeans, -4037),          // 33
    QOR_SS_FIELD(kInteger, groupCovStorage, -4044),     // 34
    QOR_SS_FIELD(kReal, estGroupCovs, -4036),           // 35
    QOR_SS_FIELD(kInteger, robustCovStorage, -4044),    // 36
    QOR_SS_FIELD(kInteger, robustParamCount, -4043),    // 37
    QOR_SS_FIELD(kReal, robustParams, -4042),           // 38
    QOR_SS_FIELD(kReal, estRobustMean, -4028),          // 39
    QOR_SS_FIELD(kReal, estRobustCov, -4027),           // 40
    QOR_SS_FIELD(kInteger, outlierParamCount, -4040),   // 41
    QOR_SS_FIELD(kReal, outlierParams, -4039),          // 42
    QOR_SS_FIELD(kReal, estOutlierWeights, -4041),      // 43
    QOR_SS_FIELD(kInteger, orderStatsStorage, -4044),   // 44
    QOR_SS_FIELD(kInteger, partialIndices, -4045),      // 45
    QOR_SS_FIELD(kReal, estPartialCov, -4046),          // 46
    QOR_SS_FIELD(kInteger, partialCovStorage, -4044),   // 47
    QOR_SS_FIELD(kReal, estPartialCor, -4047),          // 48
    QOR_SS_FIELD(kInteger, partialCorStorage, -4044),   // 49
    QOR_SS_FIELD(kInteger, mvParamCount, -4049),        // 50
    QOR_SS_FIELD(kReal, mvParams, -4048),               // 51
    QOR_SS_FIELD(kInteger, initialEstCount, -4052),     // 52
    QOR_SS_FIELD(kReal, initialEst, -4053),             // 53
    QOR_SS_FIELD(kInteger, imputedCount, -4055),        // 54
    QOR_SS_FIELD(kReal, estImputed, -4054),             // 55
    QOR_SS_FIELD(kInteger, estimatesCount, -4056),      // 56
    QOR_SS_FIELD(kReal, estSequence, -4057),            // 57
    QOR_SS_FIELD(kInteger, priorCount, -4061),          // 58
    QOR_SS_FIELD(kReal, prior, -4062),                  // 59
    QOR_SS_FIELD(kReal, paramCor, -4071),               // 60
    QOR_SS_FIELD(kInteger, paramCorStorage, -4044),     // 61
    QOR_SS_FIELD(kInteger, streamParamCount, -4066),    // 62
    QOR_SS_FIELD(kReal, streamParams, -4065),           // 63
    QOR_SS_FIELD(kInteger, streamOrderCount, -4069),    // 64
    QOR_SS_FIELD(kReal, streamOrders, -4068),           // 65
    QOR_SS_FIELD(kReal, estStreamQuantiles, -4070),     // 66
};
static_assert(sizeof kCodes / sizeof kCodes[0] == 67);

#undef QOR_SS_FIELD

// Every field the editors set is one pointer.
void set_field(JoxSSTask* task, size_t offset, const void* value) {
  std::memcpy(reinterpret_cast<unsigned char*>(task) + offset, &value, sizeof value);
}

int32_t edit(JoxSSTask* task, int64_t code, const void* value, Editor editor, int64_t last) {
  if (task == nullptr) return kNullTask;
  const int64_t first = editor == Editor::kReal ? 3 : 1;
  if (code < first || code > last) return kBadEditorCode;
  const EditorCode& row = kCodes[code];
  if (row.editor != editor) return kBadEditorCode;
  if (value == nullptr) return row.missing;
  set_field(task, row.offset, value);
  return kOk;
}

// ---- Named editors ------------------------------------------------------------------------
// Stores every non-null argument in its field, in the order given.
template <size_t N>
int32_t edit_named(JoxSSTask* task, const size_t (&offsets)[N], const void* const (&values)[N]) {
  if (task == nullptr) return kNullTask;
  for (size_t i = 0; i < N; ++i)
    if (values[i] != nullptr) set_field(task, offsets[i], values[i]);
  return kOk;
}

#define QOR_SS_AT(field) offsetof(JoxSSTask, field)

int32_t new_task(JoxSSTask** handle, const void* p, const void* n, const void* xstorage,
                 const void* x, const void* w, const void* indices, uint32_t width,
                 uint32_t precision) {
  if (handle == nullptr) return kNullTask;
  if (p == nullptr || read_integer(p, width) <= 0) return kBadDimension;
  if (x != nullptr) {
    if (xstorage == nullptr) return kNoStorage;
    const int64_t word = read_integer(xstorage, width);
    if (word != JOX_SS_OBS_VARIABLE_MAJOR && word != JOX_SS_OBS_OBSERVATION_MAJOR)
      return kBadStorage;
    if (n == nullptr || read_integer(n, width) <= 0) return kBadCount;
  }
  void* block = qor_serv_allocate(sizeof(JoxSSTask), kTaskAlignment);
  *handle = static_cast<JoxSSTask*>(block);
  if (block == nullptr) return kNoMemory;
  JoxSSTask* task = static_cast<JoxSSTask*>(std::memset(block, 0, sizeof(JoxSSTask)));
  task->intWidth = width;
  task->precision = precision;
  task->dimension = p;
  task->obsCount = n;
  task->observations = x;
  task->obsStorage = xstorage;
  task->weights = w;
  task->varIndices = indices;
  return kOk;
}

}  // namespace

extern "C" {

QOR_EXPORT int32_t __joxdSSNewTask(JoxSSTask** task, const void* p, const void* n,
                                   const void* xstorage, const double* x, const double* w,
                                   const void* indices, uint32_t intWidth) {
  return new_task(task, p, n, xstorage, x, w, indices, intWidth, 1);
}
QOR_EXPORT int32_t __joxsSSNewTask(JoxSSTask** task, const void* p, const void* n,
                                   const void* xstorage, const float* x, const float* w,
                                   const void* indices, uint32_t intWidth) {
  return new_task(task, p, n, xstorage, x, w, indices, intWidth, 0);
}

QOR_EXPORT int32_t __joxSSDeleteTask(JoxSSTask** handle) {
  if (handle == nullptr || *handle == nullptr) return kNullTask;
  JoxSSTask* task = *handle;
  // The count is re-read after every call; the list has room for one.
  constexpr int32_t capacity = sizeof task->cleanupFns / sizeof task->cleanupFns[0];
  for (int32_t i = 0; i < task->cleanupCount && i < capacity; ++i) task->cleanupFns[i](task);
  qor_serv_deallocate(task);
  *handle = nullptr;
  return kOk;
}

QOR_EXPORT int32_t __joxdSSEditTask(JoxSSTask* task, int64_t code, const double* value) {
  return edit(task, code, value, Editor::kReal, 66);
}
QOR_EXPORT int32_t __joxsSSEditTask(JoxSSTask* task, int64_t code, const float* value) {
  return edit(task, code, value, Editor::kReal, 66);
}
QOR_EXPORT int32_t __joxiSSEditTask(JoxSSTask* task, int64_t code, const void* value) {
  return edit(task, code, value, Editor::kInteger, 64);
}

// The named editors: one operation under a d and an s name each.
#define QOR_SS_DEFINE_NAMED_EDITORS(L, Real)                                                     \
  QOR_EXPORT int32_t __jox##L##SSEditMoments(JoxSSTask* task, Real* mean, Real* raw2,            \
                                             Real* raw3, Real* raw4, Real* central2,             \
                                             Real* central3, Real* central4) {                   \
    return edit_named(task,                                                                       \
                      {QOR_SS_AT(estMean), QOR_SS_AT(estRaw2), QOR_SS_AT(estRaw3),               \
                       QOR_SS_AT(estRaw4), QOR_SS_AT(estCentral2), QOR_SS_AT(estCentral3),       \
                       QOR_SS_AT(estCentral4)},                                                   \
                      {mean, raw2, raw3, raw4, central2, central3, central4});                    \
  }                                                                                               \
  QOR_EXPORT int32_t __jox##L##SSEditCovCor(JoxSSTask* task, Real* mean, Real* cov,              \
                                            const void* covStorage, Real* cor,                   \
                                            const void* corStorage) {                            \
    return edit_named(task,                                                                       \
                      {QOR_SS_AT(estMean), QOR_SS_AT(estCov), QOR_SS_AT(covStorage),             \
                       QOR_SS_AT(estCor), QOR_SS_AT(corStorage)},                                \
                      {mean, cov, covStorage, cor, corStorage});                                  \
  }                                                                                               \
  QOR_EXPORT int32_t __jox##L##SSEditQuantiles(JoxSSTask* task, const void* quantOrderCount,     \
                                               const Real* quantOrders, Real* quantiles,         \
                                               Real* orderStats,                                 \
                                               const void* orderStatsStorage) {                  \
    return edit_named(task,                                                                       \
                      {QOR_SS_AT(quantOrderCount), QOR_SS_AT(quantOrders),                       \
                       QOR_SS_AT(estQuantiles), QOR_SS_AT(estOrderStats),                        \
                       QOR_SS_AT(orderStatsStorage)},                                             \
                      {quantOrderCount, quantOrders, quantiles, orderStats, orderStatsStorage});  \
  }                                                                                               \
  QOR_EXPORT int32_t __jox##L##SSEditStreamQuantiles(                                            \
      JoxSSTask* task, const void* streamOrderCount, const Real* streamOrders,                   \
      Real* streamQuantiles, const void* streamParamCount, const Real* streamParams) {           \
    return edit_named(task,                                                                       \
                      {QOR_SS_AT(streamOrderCount), QOR_SS_AT(streamOrders),                     \
                       QOR_SS_AT(estStreamQuantiles), QOR_SS_AT(streamParamCount),               \
                       QOR_SS_AT(streamParams)},                                                  \
                      {streamOrderCount, streamOrders, streamQuantiles, streamParamCount,         \
                       streamParams});                                                            \
  }                                                                                               \
  QOR_EXPORT int32_t __jox##L##SSEditPooledCovariance(                                           \
      JoxSSTask* task, const void* groupIndices, Real* pooledMean, Real* pooledCov,              \
      const void* groupCovIndices, Real* groupMeans, Real* groupCovs) {                          \
    return edit_named(task,                                                                       \
                      {QOR_SS_AT(groupIndices), QOR_SS_AT(estPooledMean),                        \
                       QOR_SS_AT(estPooledCov), QOR_SS_AT(groupCovIndices),                      \
                       QOR_SS_AT(estGroupMeans), QOR_SS_AT(estGroupCovs)},                       \
                      {groupIndices, pooledMean, pooledCov, groupCovIndices, groupMeans,          \
                       groupCovs});                                                               \
  }                                                                                               \
  QOR_EXPORT int32_t __jox##L##SSEditPartialCovCor(                                              \
      JoxSSTask* task, const void* partialIndices, Real* cov, const void* covStorage, Real* cor, \
      const void* corStorage, Real* partialCov, const void* partialCovStorage, Real* partialCor, \
      const void* partialCorStorage) {                                                            \
    return edit_named(task,                                                                       \
                      {QOR_SS_AT(partialIndices), QOR_SS_AT(estCov), QOR_SS_AT(covStorage),      \
                       QOR_SS_AT(estCor), QOR_SS_AT(corStorage), QOR_SS_AT(estPartialCov),       \
                       QOR_SS_AT(partialCovStorage), QOR_SS_AT(estPartialCor),                   \
                       QOR_SS_AT(partialCorStorage)},                                             \
                      {partialIndices, cov, covStorage, cor, corStorage, partialCov,              \
                       partialCovStorage, partialCor, partialCorStorage});                        \
  }                                                                                               \
  QOR_EXPORT int32_t __jox##L##SSEditRCov(JoxSSTask* task, const void* robustCovStorage,         \
                                          const void* robustParamCount,                          \
                                          const Real* robustParams, Real* robustMean,            \
                                          Real* robustCov) {                                     \
    return edit_named(task,                                                                       \
                      {QOR_SS_AT(robustCovStorage), QOR_SS_AT(robustParamCount),                 \
                       QOR_SS_AT(robustParams), QOR_SS_AT(estRobustMean),                        \
                       QOR_SS_AT(estRobustCov)},                                                  \
                      {robustCovStorage, robustParamCount, robustParams, robustMean, robustCov}); \
  }                                                                                               \
  QOR_EXPORT int32_t __jox##L##SSEditOutDetect(JoxSSTask* task, const void* outlierParamCount,   \
                                               const Real* outlierParams,                        \
                                               Real* outlierWeights) {                           \
    return edit_named(task,                                                                       \
                      {QOR_SS_AT(outlierParamCount), QOR_SS_AT(outlierParams),                   \
                       QOR_SS_AT(estOutlierWeights)},                                             \
                      {outlierParamCount, outlierParams, outlierWeights});                        \
  }                                                                                               \
  QOR_EXPORT int32_t __jox##L##SSEditMissingVals(                                                \
      JoxSSTask* task, const void* mvParamCount, const Real* mvParams,                           \
      const void* initialEstCount, const Real* initialEst, const void* priorCount,               \
      const Real* prior, const void* imputedCount, Real* imputed, const void* estimatesCount,    \
      Real* estSequence) {                                                                        \
    return edit_named(task,                                                                       \
                      {QOR_SS_AT(mvParamCount), QOR_SS_AT(mvParams), QOR_SS_AT(initialEstCount), \
                       QOR_SS_AT(initialEst), QOR_SS_AT(priorCount), QOR_SS_AT(prior),           \
                       QOR_SS_AT(imputedCount), QOR_SS_AT(estImputed),                           \
                       QOR_SS_AT(estimatesCount), QOR_SS_AT(estSequence)},                       \
                      {mvParamCount, mvParams, initialEstCount, initialEst, priorCount, prior,    \
                       imputedCount, imputed, estimatesCount, estSequence});                      \
  }                                                                                               \
  QOR_EXPORT int32_t __jox##L##SSEditMtxParametrz(JoxSSTask* task, Real* cor,                    \
                                                  const void* corStorage, Real* paramCor,        \
                                                  const void* paramCorStorage) {                 \
    return edit_named(task,                                                                       \
                      {QOR_SS_AT(estCor), QOR_SS_AT(corStorage), QOR_SS_AT(paramCor),            \
                       QOR_SS_AT(paramCorStorage)},                                               \
                      {cor, corStorage, paramCor, paramCorStorage});                              \
  }

QOR_SS_DEFINE_NAMED_EDITORS(d, double)
QOR_SS_DEFINE_NAMED_EDITORS(s, float)

}  // extern "C"
