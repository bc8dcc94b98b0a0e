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

// One row of the code table. The row holds no code of its own: edit() uses the code as the index,
// so a row's position decides which code reaches its field.
struct EditorCode {
  Editor editor;
  // The cast in QOR_SS_FIELD drops higher bits silently, so a field named in the table has to
  // start within the first 65536 bytes of the task.
  uint16_t offset;  // of the field in the task
  // Codes may share a status: a null for any of the storage codes, such as 4, 20 and 22, gives
  // JOX_SS_ERROR_STORAGE_POINTER, so the status alone does not tell which code was edited.
  int32_t missing;  // status for a null value
};

// Builds a row from the field's name, so the offsets follow the layout of JoxSSTask when fields
// are moved or added there.
#define QOR_SS_FIELD(kind, field, status) \
  EditorCode { Editor::kind, static_cast<uint16_t>(offsetof(JoxSSTask, field)), status }

// Row c is code c; row 0 is unused. Every code from 1 to 66 belongs to
// exactly one editor.
constexpr EditorCode kCodes[] = {
    {Editor::kNone, 0, 0},
    QOR_SS_FIELD(kInteger, dimension, JOX_SS_ERROR_DIMENSION),                        // 1
    QOR_SS_FIELD(kInteger, obsCount, JOX_SS_ERROR_OBS_COUNT),                         // 2
    QOR_SS_FIELD(kReal, observations, JOX_SS_ERROR_OBSERVATIONS),                     // 3
    QOR_SS_FIELD(kInteger, obsStorage, JOX_SS_ERROR_STORAGE_POINTER),                 // 4
    QOR_SS_FIELD(kInteger, varIndices, JOX_SS_ERROR_INDICES),                         // 5
    QOR_SS_FIELD(kReal, weights, JOX_SS_ERROR_WEIGHTS),                               // 6
    QOR_SS_FIELD(kReal, estMean, JOX_SS_ERROR_MEAN),                                  // 7
    QOR_SS_FIELD(kReal, estRaw2, JOX_SS_ERROR_RAW2),                                  // 8
    QOR_SS_FIELD(kReal, estRaw3, JOX_SS_ERROR_RAW3),                                  // 9
    QOR_SS_FIELD(kReal, estRaw4, JOX_SS_ERROR_RAW4),                                  // 10
    QOR_SS_FIELD(kReal, estCentral2, JOX_SS_ERROR_CENTRAL2),                          // 11
    QOR_SS_FIELD(kReal, estCentral3, JOX_SS_ERROR_CENTRAL3),                          // 12
    QOR_SS_FIELD(kReal, estCentral4, JOX_SS_ERROR_CENTRAL4),                          // 13
    QOR_SS_FIELD(kReal, estKurtosis, JOX_SS_ERROR_KURTOSIS),                          // 14
    QOR_SS_FIELD(kReal, estSkewness, JOX_SS_ERROR_SKEWNESS),                          // 15
    QOR_SS_FIELD(kReal, estMin, JOX_SS_ERROR_MIN),                                    // 16
    QOR_SS_FIELD(kReal, estMax, JOX_SS_ERROR_MAX),                                    // 17
    QOR_SS_FIELD(kReal, estVariation, JOX_SS_ERROR_VARIATION),                        // 18
    QOR_SS_FIELD(kReal, estCov, JOX_SS_ERROR_COV),                                    // 19
    QOR_SS_FIELD(kInteger, covStorage, JOX_SS_ERROR_STORAGE_POINTER),                 // 20
    QOR_SS_FIELD(kReal, estCor, JOX_SS_ERROR_COR),                                    // 21
    QOR_SS_FIELD(kInteger, corStorage, JOX_SS_ERROR_STORAGE_POINTER),                 // 22
    QOR_SS_FIELD(kReal, weightSums, JOX_SS_ERROR_WEIGHT_SUMS),                        // 23
    QOR_SS_FIELD(kInteger, quantOrderCount, JOX_SS_ERROR_QUANT_ORDER_COUNT),          // 24
    QOR_SS_FIELD(kReal, quantOrders, JOX_SS_ERROR_QUANT_ORDERS),                      // 25
    QOR_SS_FIELD(kReal, estQuantiles, JOX_SS_ERROR_QUANTILES),                        // 26
    QOR_SS_FIELD(kReal, estOrderStats, JOX_SS_ERROR_ORDER_STATS),                     // 27
    QOR_SS_FIELD(kInteger, groupIndices, JOX_SS_ERROR_BAD_GROUP_INDEX),               // 28
    QOR_SS_FIELD(kInteger, pooledCovStorage, JOX_SS_ERROR_STORAGE_POINTER),           // 29
    QOR_SS_FIELD(kReal, estPooledMean, JOX_SS_ERROR_POOLED_MEAN),                     // 30
    QOR_SS_FIELD(kReal, estPooledCov, JOX_SS_ERROR_POOLED_COV),                       // 31
    QOR_SS_FIELD(kInteger, groupCovIndices, JOX_SS_ERROR_BAD_GROUP_INDEX),            // 32
    QOR_SS_FIELD(kReal, estGroupMeans, JOX_SS_ERROR_GROUP_MEANS),                     // 33
    QOR_SS_FIELD(kInteger, groupCovStorage, JOX_SS_ERROR_STORAGE_POINTER),            // 34
    QOR_SS_FIELD(kReal, estGroupCovs, JOX_SS_ERROR_GROUP_COVS),                       // 35
    QOR_SS_FIELD(kInteger, robustCovStorage, JOX_SS_ERROR_STORAGE_POINTER),           // 36
    QOR_SS_FIELD(kInteger, robustParamCount, JOX_SS_ERROR_ROBUST_PARAM_COUNT),        // 37
    QOR_SS_FIELD(kReal, robustParams, JOX_SS_ERROR_ROBUST_PARAMS),                    // 38
    QOR_SS_FIELD(kReal, estRobustMean, JOX_SS_ERROR_ROBUST_MEAN),                     // 39
    QOR_SS_FIELD(kReal, estRobustCov, JOX_SS_ERROR_ROBUST_COV),                       // 40
    QOR_SS_FIELD(kInteger, outlierParamCount, JOX_SS_ERROR_OUTLIER_PARAM_COUNT),      // 41
    QOR_SS_FIELD(kReal, outlierParams, JOX_SS_ERROR_OUTLIER_PARAMS),                  // 42
    QOR_SS_FIELD(kReal, estOutlierWeights, JOX_SS_ERROR_OUTLIER_WEIGHTS),             // 43
    QOR_SS_FIELD(kInteger, orderStatsStorage, JOX_SS_ERROR_STORAGE_POINTER),          // 44
    QOR_SS_FIELD(kInteger, partialIndices, JOX_SS_ERROR_PARTIAL_INDICES),             // 45
    QOR_SS_FIELD(kReal, estPartialCov, JOX_SS_ERROR_PARTIAL_COV),                     // 46
    QOR_SS_FIELD(kInteger, partialCovStorage, JOX_SS_ERROR_STORAGE_POINTER),          // 47
    QOR_SS_FIELD(kReal, estPartialCor, JOX_SS_ERROR_PARTIAL_COR),                     // 48
    QOR_SS_FIELD(kInteger, partialCorStorage, JOX_SS_ERROR_STORAGE_POINTER),          // 49
    QOR_SS_FIELD(kInteger, mvParamCount, JOX_SS_ERROR_MV_PARAM_COUNT),                // 50
    QOR_SS_FIELD(kReal, mvParams, JOX_SS_ERROR_MV_PARAMS),                            // 51
    QOR_SS_FIELD(kInteger, initialEstCount, JOX_SS_ERROR_INITIAL_EST_COUNT),          // 52
    QOR_SS_FIELD(kReal, initialEst, JOX_SS_ERROR_INITIAL_EST),                        // 53
    QOR_SS_FIELD(kInteger, imputedCount, JOX_SS_ERROR_IMPUTED_COUNT),                 // 54
    QOR_SS_FIELD(kReal, estImputed, JOX_SS_ERROR_IMPUTED),                            // 55
    QOR_SS_FIELD(kInteger, estimatesCount, JOX_SS_ERROR_ESTIMATES_COUNT),             // 56
    QOR_SS_FIELD(kReal, estSequence, JOX_SS_ERROR_EST_SEQUENCE),                      // 57
    QOR_SS_FIELD(kInteger, priorCount, JOX_SS_ERROR_PRIOR_COUNT),                     // 58
    QOR_SS_FIELD(kReal, prior, JOX_SS_ERROR_PRIOR),                                   // 59
    QOR_SS_FIELD(kReal, paramCor, JOX_SS_ERROR_PARAM_COR),                            // 60
    QOR_SS_FIELD(kInteger, paramCorStorage, JOX_SS_ERROR_STORAGE_POINTER),            // 61
    QOR_SS_FIELD(kInteger, streamParamCount, JOX_SS_ERROR_STREAM_PARAM_COUNT_VALUE),  // 62
    QOR_SS_FIELD(kReal, streamParams, JOX_SS_ERROR_STREAM_PARAMS),                    // 63
    QOR_SS_FIELD(kInteger, streamOrderCount, JOX_SS_ERROR_STREAM_ORDER_COUNT),        // 64
    QOR_SS_FIELD(kReal, streamOrders, JOX_SS_ERROR_STREAM_ORDERS),                    // 65
    QOR_SS_FIELD(kReal, estStreamQuantiles, JOX_SS_ERROR_STREAM_QUANTILES),           // 66
};
// The 66 codes and the unused row 0 make 67. edit() relies on this size when it indexes with codes
// up to 66. A missing or extra row fails here, but two swapped rows do not: they would send each
// code to the other's field.
static_assert(sizeof kCodes / sizeof kCodes[0] == 67);

#undef QOR_SS_FIELD

// Every field the editors set is one pointer.
void set_field(JoxSSTask* task, size_t offset, const void* value) {
  // Copies the pointer itself, not the data it points at. Working on bytes lets one function serve
  // fields of different pointer types. The offset is not checked, so it must come from offsetof on
  // a pointer field.
  std::memcpy(reinterpret_cast<unsigned char*>(task) + offset, &value, sizeof value);
}

// The common path of the generic editors. The checks run in the order task, range, kind, value, so
// a null value under a code of the other kind gives the bad-code status and not the row's own. The
// task changes only when all of them pass.
int32_t edit(JoxSSTask* task, int64_t code, const void* value, Editor editor, int64_t last) {
  if (task == nullptr) return JOX_SS_ERROR_NULL_TASK;
  // Codes 1 and 2 are integer fields, so the real editors start at 3. The lower bound also keeps
  // negative codes and the unused row 0 from being used as an index.
  const int64_t first = editor == Editor::kReal ? 3 : 1;
  if (code < first || code > last) return JOX_SS_ERROR_BAD_EDITOR_CODE;
  const EditorCode& row = kCodes[code];
  // The range alone does not separate the kinds, because their codes interleave: code 7 (estMean)
  // lies within the integer editor's 1 to 64, but its row is kReal and is refused here.
  if (row.editor != editor) return JOX_SS_ERROR_BAD_EDITOR_CODE;
  // A null is an error here and does not clear the field: a pointer stored earlier stays in place.
  if (value == nullptr) return row.missing;
  set_field(task, row.offset, value);
  return JOX_SS_OK;
}

// ---- Named editors ------------------------------------------------------------------------
// Stores every non-null argument in its field, in the order given.
template <size_t N>
int32_t edit_named(JoxSSTask* task, const size_t (&offsets)[N], const void* const (&values)[N]) {
  if (task == nullptr) return JOX_SS_ERROR_NULL_TASK;
  // Unlike in edit(), a null argument is skipped without an error and the field keeps its earlier
  // pointer, so a caller can set part of a group. Both arrays share N, so a list of offsets and a
  // list of values of different lengths do not compile.
  for (size_t i = 0; i < N; ++i)
    if (values[i] != nullptr) set_field(task, offsets[i], values[i]);
  return JOX_SS_OK;
}

// The task of one precision: precision 1 for double, 0 for float.
template <typename Real>
int32_t new_task(JoxSSTask** handle, const void* p, const void* n, const void* xstorage,
                 const Real* x, const Real* w, const void* indices, uint32_t width) {
  constexpr uint32_t precision = sizeof(Real) == sizeof(double) ? 1 : 0;
  if (handle == nullptr) return JOX_SS_ERROR_NULL_TASK;
  // The dimension is read at creation, so the caller's variable must already hold its value. The
  // editors store a later pointer without reading it.
  if (p == nullptr || read_integer(p, width) <= 0) return JOX_SS_ERROR_DIMENSION;
  // A task may be created without observations. The count and the storage pointer are then stored
  // unread, even when null, and can be set later through codes 2 to 4.
  if (x != nullptr) {
    // A null storage pointer and an unknown storage word have different statuses. Both are tested
    // before the count, so a call with a bad layout and a bad count reports the layout.
    if (xstorage == nullptr) return JOX_SS_ERROR_STORAGE_POINTER;
    const int64_t word = read_integer(xstorage, width);
    if (word != JOX_SS_OBS_VARIABLE_MAJOR && word != JOX_SS_OBS_OBSERVATION_MAJOR)
      return JOX_SS_ERROR_STORAGE;
    if (n == nullptr || read_integer(n, width) <= 0) return JOX_SS_ERROR_OBS_COUNT;
  }
  void* block = qor_serv_allocate(sizeof(JoxSSTask), kTaskAlignment);
  *handle = static_cast<JoxSSTask*>(block);
  // The handle has already been assigned, so a failed allocation leaves it null. The argument
  // errors above return earlier and leave the caller's handle as it was.
  if (block == nullptr) return JOX_SS_ERROR_MEMORY;
  // Zeroing makes every field not set below a null pointer or a zero. In particular cleanupCount
  // starts at 0, so deleting a fresh task calls no cleanup function.
  JoxSSTask* task = static_cast<JoxSSTask*>(std::memset(block, 0, sizeof(JoxSSTask)));
  task->intWidth = width;
  task->precision = precision;
  // From here on the fields hold addresses, not values: the caller's variables for dimension,
  // count and storage must outlive their use by the task, just as the arrays must.
  task->dimension = p;
  task->obsCount = n;
  task->observations = x;
  task->obsStorage = xstorage;
  task->weights = w;
  task->varIndices = indices;
  return JOX_SS_OK;
}

// Real only gives the argument its type. edit() receives an untyped pointer and does not compare
// it with the task's precision, so the caller has to use the editor that matches the task.
template <typename Real>
int32_t edit_real(JoxSSTask* task, int64_t code, const Real* value) {
  return edit(task, code, value, Editor::kReal, 66);
}

// The parts of a named editor made from its row's (type, field) pairs: the
// parameters, the fields' offsets and the arguments.
#define QOR_SS_EDITOR_PARAMETER(type, field) , type field
// The comma follows each entry. A braced list may end in one, so the last pair needs no special
// case.
#define QOR_SS_EDITOR_OFFSET(type, field) offsetof(JoxSSTask, field),
// The parameter bears the field's name, so the same pair yields both the offset and the value
// stored there.
#define QOR_SS_EDITOR_VALUE(type, field) field,

// Up to ten pairs, each given to macro m.
#define QOR_SS_EACH(m, ...) \
  QOR_SS_EACH_PICK(__VA_ARGS__, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1)(m, __VA_ARGS__)
// The pairs push the numbers 10 to 1 to the right until the eleventh place holds how many pairs
// there are. With three pairs, a1 to a3 are the pairs, a4 to a10 are 10 down to 4, and count is 3,
// which picks QOR_SS_EACH_3. An eleventh pair would itself land in count, and the pasted name
// would not compile.
#define QOR_SS_EACH_PICK(a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, count, ...) QOR_SS_EACH_##count
// A pair keeps its parentheses, so writing it after m turns it into the argument list of m.
#define QOR_SS_EACH_1(m, a) m a
// Handles the first pair and hands the rest to the next smaller macro. The preprocessor does not
// expand a macro again within its own expansion, so each count needs one of its own.
#define QOR_SS_EACH_2(m, a, ...) m a QOR_SS_EACH_1(m, __VA_ARGS__)
#define QOR_SS_EACH_3(m, a, ...) m a QOR_SS_EACH_2(m, __VA_ARGS__)
#define QOR_SS_EACH_4(m, a, ...) m a QOR_SS_EACH_3(m, __VA_ARGS__)
#define QOR_SS_EACH_5(m, a, ...) m a QOR_SS_EACH_4(m, __VA_ARGS__)
#define QOR_SS_EACH_6(m, a, ...) m a QOR_SS_EACH_5(m, __VA_ARGS__)
#define QOR_SS_EACH_7(m, a, ...) m a QOR_SS_EACH_6(m, __VA_ARGS__)
#define QOR_SS_EACH_8(m, a, ...) m a QOR_SS_EACH_7(m, __VA_ARGS__)
#define QOR_SS_EACH_9(m, a, ...) m a QOR_SS_EACH_8(m, __VA_ARGS__)
// A longer list needs a further macro here, another parameter in QOR_SS_EACH_PICK and the next
// number at the head of the list in QOR_SS_EACH.
#define QOR_SS_EACH_10(m, a, ...) m a QOR_SS_EACH_9(m, __VA_ARGS__)

// The double and single exports of the list's task rows, each in a
// namespace of its precision where Real names its element type.
#define QOR_SS_TWIN_PAIR(dname, sname, body) \
  namespace qor_ss::double_twins {            \
  using Real = double;                        \
  extern "C" QOR_EXPORT int32_t dname body    \
  }                                           \
  namespace qor_ss::single_twins {            \
  using Real = float;                         \
  extern "C" QOR_EXPORT int32_t sname body    \
  }
// Real is not a macro parameter: it is looked up in the namespace that QOR_SS_TWIN_PAIR opens, so
// the same text calls impl<double> in one twin and impl<float> in the other. params and args
// arrive with their parentheses.
#define QOR_SS_TWIN_BODY(impl, params, args) params { return impl<Real> args; }
// For the single pair (const Real*, estMean) this gives a function of task and estMean that calls
// edit_named with the offset of estMean and the argument estMean. Both lists come from the same
// pairs, so their order cannot drift apart.
#define QOR_SS_EDITOR_BODY(...)                                              \
  (JoxSSTask* task QOR_SS_EACH(QOR_SS_EDITOR_PARAMETER, __VA_ARGS__)) {       \
    return edit_named(task, {QOR_SS_EACH(QOR_SS_EDITOR_OFFSET, __VA_ARGS__)}, \
                      {QOR_SS_EACH(QOR_SS_EDITOR_VALUE, __VA_ARGS__)});       \
  }

}  // namespace

extern "C" {

QOR_EXPORT int32_t __joxSSDeleteTask(JoxSSTask** handle) {
  // The handle is set to null at the end, so a second deletion through it ends here. Another copy
  // of the task pointer is not reset and must not be used afterwards.
  if (handle == nullptr || *handle == nullptr) return JOX_SS_ERROR_NULL_TASK;
  JoxSSTask* task = *handle;
  // The count is re-read after every call; the list has room for one.
  constexpr int32_t capacity = sizeof task->cleanupFns / sizeof task->cleanupFns[0];
  // The cleanup functions receive the task, so they have to run while its block still exists. The
  // capacity test keeps the index inside the list whatever the count says.
  for (int32_t i = 0; i < task->cleanupCount && i < capacity; ++i) task->cleanupFns[i](task);
  // Only the task's own block is released here. The caller's arrays are left alone, and other
  // memory attached to the task has to be released by a cleanup function.
  qor_serv_deallocate(task);
  *handle = nullptr;
  return JOX_SS_OK;
}

// The limit 64 is the last integer row, streamOrderCount; codes 65 and 66 are real fields.
QOR_EXPORT int32_t __joxiSSEditTask(JoxSSTask* task, int64_t code, const void* value) {
  return edit(task, code, value, Editor::kInteger, 64);
}

}  // extern "C"

// The name is pasted after each prefix, so NewTask gives __joxdSSNewTask and __joxsSSNewTask. C
// linkage keeps these plain names although the twins sit in namespaces. The list has to be
// included at file scope, since each row opens those namespaces itself.
#define QOR_SS_TWIN(name, impl, params, args) \
  QOR_SS_TWIN_PAIR(__joxdSS##name, __joxsSS##name, QOR_SS_TWIN_BODY(impl, params, args))
// Takes one to ten (type, field) pairs. Each field must be a pointer member of JoxSSTask, because
// set_field overwrites the size of one pointer at its offset.
#define QOR_SS_EDITOR(name, ...) \
  QOR_SS_TWIN_PAIR(__joxdSS##name, __joxsSS##name, QOR_SS_EDITOR_BODY(__VA_ARGS__))
#include "stats/ss/estimators.def"
