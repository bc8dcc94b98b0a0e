// The convolution and correlation task: creation, editing, copies, deletion
// and commit. A task owns copies of every array given to it (at most seven
// entries each) and keeps its last failure until the caller stores another
// status.
#include <cstring>

#include "stats/conv/conv_internal.h"

namespace {

using namespace qor_conv;

// Entries copied into a store: dims of them, none below 1, at most the
// store's seven (a larger dims is passed on unchanged; the kernels refuse it).
int32_t entries(int32_t dims) { return dims < 1 ? 0 : dims > kMaxDims ? kMaxDims : dims; }

// Points field at store and copies dims entries of source, or leaves the
// field null when no array is given.
void keep(int32_t*& field, int32_t* store, const int32_t* source, int32_t dims) {
  if (source == nullptr) {
    field = nullptr;
    return;
  }
  std::memmove(store, source, sizeof(int32_t) * static_cast<size_t>(entries(dims)));
  field = store;
}

int32_t create(JoxConvTask** out, int32_t kind, int32_t reservedArg, int32_t mode,
               int32_t dataKind, int32_t precision, int32_t dims, const int32_t* xShape,
               const int32_t* yShape, const int32_t* zShape, const void* x,
               const int32_t* xStride) {
  if (out == nullptr) return JOX_CC_STATUS_NULLARG;
  auto* task = static_cast<JoxConvTask*>(qor_serv_qor_malloc(sizeof(JoxConvTask), 1));
  if (task == nullptr) return JOX_CC_STATUS_NOTASKMEM;
  std::memset(task, 0, sizeof *task);
  task->kind = kind;
  task->reservedArg = reservedArg;
  task->mode = mode;
  task->dataKind = dataKind;
  task->dims = dims;
  task->dataPrecision = precision;
  task->internalPrecision = precision;
  keep(task->xShape, task->xShapeStore, xShape, dims);
  keep(task->yShape, task->yShapeStore, yShape, dims);
  keep(task->zShape, task->zShapeStore, zShape, dims);
  task->x = x;
  keep(task->xStride, task->xStrideStore, xStride, dims);
  *out = task;
  return JOX_CC_STATUS_OK;
}

// The internal block's copier and destructor are the caller's code. One that
// throws has failed like one that returns non-zero: the exception stops here,
// so the copy's record or the task's block is still released below and
// nothing unwinds through the exported call.
int32_t call_copier(JoxConvTask* task) noexcept {
  if (task->internalCopier == nullptr) return JOX_CC_STATUS_COPIERFAILED;
  try {
    return task->internalCopier(task, &task->internalData);
  } catch (...) {
    return JOX_CC_STATUS_COPIERFAILED;
  }
}

int32_t call_destructor(JoxConvTask* task) noexcept {
  if (task->internalDestructor == nullptr) return JOX_CC_STATUS_DESTRUCTORFAILED;
  try {
    return task->internalDestructor(task, task->internalData);
  } catch (...) {
    return JOX_CC_STATUS_DESTRUCTORFAILED;
  }
}

}  // namespace

extern "C" {

QOR_API int32_t __joxNewTask(JoxConvTask** task, int32_t kind, int32_t reservedArg, int32_t mode,
                             int32_t dataKind, int32_t precision, int32_t dims,
                             const int32_t* xShape, const int32_t* yShape, const int32_t* zShape) {
  return create(task, kind, reservedArg, mode, dataKind, precision, dims, xShape, yShape, zShape,
                nullptr, nullptr);
}

QOR_API int32_t __joxNewTaskX(JoxConvTask** task, int32_t kind, int32_t reservedArg,
                              int32_t mode, int32_t dataKind, int32_t precision, int32_t dims,
                              const int32_t* xShape, const int32_t* yShape,
                              const int32_t* zShape, const void* x, const int32_t* xStride) {
  return create(task, kind, reservedArg, mode, dataKind, precision, dims, xShape, yShape, zShape,
                x, xStride);
}

QOR_API int32_t __joxEditTask(JoxConvTask* task, int32_t code, const int32_t* value) {
  if (task == nullptr) return JOX_CC_STATUS_NULLARG;
  if (task->status != JOX_CC_STATUS_OK) return task->status;
  int32_t outcome = JOX_CC_STATUS_OK;
  if (value == nullptr) {
    outcome = JOX_CC_STATUS_NULLARG;
  } else {
    switch (code) {
      case JOX_CC_EDIT_MODE:
        task->mode = value[0];
        break;
      case JOX_CC_EDIT_RESERVED:
        task->reservedParam = value[0];
        break;
      case JOX_CC_EDIT_START:
        keep(task->start, task->startStore, value, task->dims);
        break;
      case JOX_CC_EDIT_DECIMATION:
        keep(task->decimation, task->decimationStore, value, task->dims);
        break;
      case JOX_CC_EDIT_INTERNAL_PRECISION:
        task->internalPrecision = value[0];
        break;
      default:
        outcome = code >= 1 && code <= 19 ? JOX_CC_STATUS_NOTEDITABLE : JOX_CC_STATUS_BADEDITCODE;
        break;
    }
  }
  task->committed = 0;
  task->status = outcome;
  return outcome;
}

QOR_API int32_t __joxCopyTask(JoxConvTask** copy, const JoxConvTask* source) {
  if (copy == nullptr || source == nullptr) return JOX_CC_STATUS_NULLARG;
  if (source->status != JOX_CC_STATUS_OK) return source->status;
  auto* task = static_cast<JoxConvTask*>(qor_serv_qor_malloc(sizeof(JoxConvTask), 1));
  if (task == nullptr) return JOX_CC_STATUS_NOTASKMEM;
  std::memset(task, 0, sizeof *task);
  task->reservedParam = source->reservedParam;
  task->reservedArg = source->reservedArg;
  task->kind = source->kind;
  task->mode = source->mode;
  task->dataKind = source->dataKind;
  task->dataPrecision = source->dataPrecision;
  task->internalPrecision = source->internalPrecision;
  task->dims = source->dims;
  const int32_t dims = source->dims;
  keep(task->start, task->startStore, source->start, dims);
  keep(task->decimation, task->decimationStore, source->decimation, dims);
  keep(task->xShape, task->xShapeStore, source->xShape, dims);
  keep(task->yShape, task->yShapeStore, source->yShape, dims);
  keep(task->zShape, task->zShapeStore, source->zShape, dims);
  keep(task->xStride, task->xStrideStore, source->xStride, dims);
  task->x = source->x;
  task->committed = source->committed;
  task->internalData = source->internalData;
  task->internalDestructor = source->internalDestructor;
  task->internalCopier = source->internalCopier;
  if (task->internalData != nullptr) {
    // The copier finds the source's block in the copy's field and must leave
    // a block of the copy's own there. A missing copier cannot do that.
    if (call_copier(task) != JOX_CC_STATUS_OK) {
      qor_serv_qor_free(task);
      return JOX_CC_STATUS_COPIERFAILED;
    }
  }
  task->status = JOX_CC_STATUS_OK;
  *copy = task;
  return JOX_CC_STATUS_OK;
}

QOR_API int32_t __joxDeleteTask(JoxConvTask** task) {
  if (task == nullptr) return JOX_CC_STATUS_NULLARG;
  JoxConvTask* record = *task;
  if (record == nullptr) return JOX_CC_STATUS_OK;
  int32_t outcome = JOX_CC_STATUS_OK;
  if (record->internalData != nullptr) {
    if (call_destructor(record) != JOX_CC_STATUS_OK) outcome = JOX_CC_STATUS_DESTRUCTORFAILED;
    qor_serv_qor_free(record->internalData);
    record->internalData = nullptr;
  }
  qor_serv_qor_free(record);
  *task = nullptr;
  return outcome;
}

QOR_API int32_t __joxCommitTask(JoxConvTask* task) {
  if (task == nullptr) return JOX_CC_STATUS_NULLARG;
  if (task->status != JOX_CC_STATUS_OK) return task->status;
  task->committed = 1;
  return JOX_CC_STATUS_OK;
}

QOR_API int32_t __joxccSetStatus(JoxConvTask* task, int32_t status) {
  if (task == nullptr) return JOX_CC_STATUS_NULLARG;
  const int32_t previous = task->status;
  task->status = status;
  return previous;
}

QOR_API int32_t __joxccGetStatus(const JoxConvTask* task) {
  if (task == nullptr) return JOX_CC_STATUS_NULLARG;
  return task->status;
}

}  // extern "C"
