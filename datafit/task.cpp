// The data-fitting task: creation, the five editors and deletion.
//
// A task owns three blocks (the record, the array of function-value pointers
// and the array of coefficient pointers) and points into the caller's memory
// for everything else. Each editor runs its checks in a fixed order and the
// first failing check decides the status; a pointer array is released before
// its replacement is allocated, so a failed replacement leaves the task
// without that array. Besides the pointers, each array keeps a note of what it
// was built for, which the construction and interpolation entries compare with
// the current fields before they use it.
#include <cstring>

#include "datafit/df_internal.h"

namespace qor_df {
namespace {

// Editor identifiers.
constexpr int64_t kIdPartition = 1;
constexpr int64_t kIdValues = 2;
constexpr int64_t kIdInternalConditions = 3;
constexpr int64_t kIdBoundaryConditions = 4;
constexpr int64_t kIdCoefficients = 5;
constexpr int64_t kIdNx = 14;
constexpr int64_t kIdXHint = 15;
constexpr int64_t kIdNy = 16;
constexpr int64_t kIdYHint = 17;
constexpr int64_t kIdOrder = 18;
constexpr int64_t kIdType = 19;
constexpr int64_t kIdIcType = 20;
constexpr int64_t kIdBcType = 21;
constexpr int64_t kIdCoeffHint = 22;

bool valid_xhint(int64_t h) { return h == 0 || h == 4 || h == 1 || h == 2; }
bool valid_ictype(int64_t t) { return t == 0 || t == 1 || t == 2 || (t & 0x8) != 0; }

void release(void* block) {
  if (block != nullptr) qor_serv_deallocate(block);
}

// A pointer array of `entries` pointers followed by their lengths, in one
// block; null when it cannot be had.
void** allocate_pointer_array(int64_t entries) {
  return static_cast<void**>(allocate_array(static_cast<uint64_t>(entries) * 2, sizeof(void*)));
}

// Builds the function-value pointer array from the caller's pointer p: one
// entry under point-major storage, else ny entries, nx elements apart (or,
// under 0x80, entry 0 only; the others wait for the indexed editor). Each
// entry's length is what it reaches of the caller's values: all nx*ny of
// them from entry 0 of one block, the rest of the block from entry j, nx from
// an entry of its own.
template <typename T>
int32_t build_values(DfTask* task, const T* p) {
  const bool pm = task->yhint == kPointMajor;
  const bool indexed = task->yhint == kIndexedEntries;
  const int64_t entries = pm ? 1 : task->ny;
  task->y = const_cast<const void**>(allocate_pointer_array(entries));
  if (task->y == nullptr) {
    task->y_built = DfBuiltArray{};
    return kNoMemory;
  }
  int64_t* lengths = entry_lengths(task->y, entries);
  const int64_t functions = task->ny < 1 ? 1 : task->ny;
  for (int64_t j = 0; j < entries; ++j) {
    task->y[j] = indexed && j > 0 ? nullptr : p + j * task->nx;
    lengths[j] = indexed ? task->nx : saturated_product(functions - j, task->nx);
  }
  task->y_built = DfBuiltArray{entries, task->nx, 0, 0, task->yhint};
  return kOk;
}

// Builds the coefficient pointer array: ny entries, each function's block of
// cells*order elements after the previous one (entry 0 only under bit 0x80),
// with the lengths they reach likewise.
template <typename T>
int32_t build_coefficients(DfTask* task, T* c, int64_t coeffhint) {
  const int64_t entries = task->ny;
  task->coeff = allocate_pointer_array(entries);
  if (task->coeff == nullptr) {
    task->coeff_built = DfBuiltArray{};
    return kNoMemory;
  }
  int64_t* lengths = entry_lengths(task->coeff, entries);
  const bool indexed = (coeffhint & kIndexedEntries) != 0;
  const int64_t stride = coefficient_stride(task->nx, task->order, task->type);
  for (int64_t j = 0; j < entries; ++j) {
    task->coeff[j] = (indexed && j > 0) ? nullptr : c + j * stride;
    lengths[j] = indexed ? stride : saturated_product(entries - j, stride);
  }
  task->coeff_built =
      DfBuiltArray{entries, task->nx, task->order, task->type, coeffhint & kIndexedEntries};
  return kOk;
}

template <typename T>
int32_t new_task(DfTask** handle, int64_t nx, const T* x, int64_t xhint, int64_t ny, const T* y,
                 int64_t yhint, uint32_t intwidth) {
  if (handle == nullptr) return kNullTask;
  if (nx < 2) return kBadNx;
  if (x == nullptr) return kBadX;
  if (!valid_xhint(xhint)) return kBadXHint;
  if (ny < 0) return kBadNy;
  if (ny != 0 && y == nullptr) return kBadY;
  if (ny == 0 && y != nullptr) return kBadNy;
  if (!valid_storage_hint(yhint)) return kBadYHint;

  DfTask* task = static_cast<DfTask*>(qor_serv_allocate(sizeof(DfTask), kAlignment));
  *handle = task;
  if (task == nullptr) return kNoMemory;
  std::memset(static_cast<void*>(task), 0, sizeof(DfTask));
  task->nx = nx;
  task->x = x;
  task->xhint = xhint;
  if (y != nullptr) {
    // The rule of the hint needs ny and yhint; they are stored for good only
    // once the array exists.
    task->ny = ny;
    task->yhint = yhint;
    const int32_t status = build_values(task, y);
    if (status != kOk) {
      task->ny = 0;
      task->yhint = 0;
      return status;
    }
  }
  task->ny = ny;
  task->yhint = yhint;
  task->intwidth = intwidth;
  task->complete = 1;
  return kOk;
}

template <typename T>
int32_t edit_spline(DfTask* task, int64_t order, int64_t type, int64_t bctype, const T* bc,
                    int64_t ictype, const T* ic, T* c, int64_t coeffhint) {
  if (task == nullptr) return kNullTask;
  if (order < 0) return kBadOrder;
  if (type < 0) return kBadType;
  task->order = order;
  task->type = type;
  if (bctype != 0 && bctype != 1 && bctype != 2 && bc == nullptr) return kBadBc;
  task->bctype = bctype;
  task->bc = bc;
  if (ictype != 0 && ic == nullptr) return kBadIc;
  if (ictype == 0 && ic != nullptr) return kBadIcType;
  task->ictype = ictype;
  task->ic = ic;
  if (c != nullptr) {
    if (task->ny == 0) return kBadNy;
    release(task->coeff);
    task->coeff = nullptr;
    const int32_t status = build_coefficients(task, c, coeffhint);
    if (status != kOk) return status;
  }
  task->coeffhint = coeffhint;
  return kOk;
}

template <typename T>
int32_t edit_pointer(DfTask* task, int64_t id, const T* p) {
  if (task == nullptr) return kNullTask;
  if (task->complete != 1) return kOk;
  switch (id) {
    case kIdPartition:
      if (p == nullptr) return kBadX;
      task->x = p;
      return kOk;
    case kIdValues:
      if (p == nullptr) return kBadY;
      release(task->y);
      task->y = nullptr;
      return build_values(task, p);
    case kIdInternalConditions:
      if (p == nullptr) return kBadIc;
      task->ic = p;
      return kOk;
    case kIdBoundaryConditions:
      if (p == nullptr) return kBadBc;
      task->bc = p;
      return kOk;
    case kIdCoefficients:
      if (p == nullptr) return kBadCoeff;
      if (task->ny == 0) return kBadNy;
      release(task->coeff);
      task->coeff = nullptr;
      return build_coefficients(task, const_cast<T*>(p), task->coeffhint);
    default:
      return kBadEditId;
  }
}

}  // namespace
}  // namespace qor_df

using namespace qor_df;

extern "C" {

QOR_EXPORT int32_t qor_df_kernel_dNewTask1D(DfTask** task, int64_t nx, const double* x,
                                            int64_t xhint, int64_t ny, const double* y,
                                            int64_t yhint, uint32_t intwidth) {
  return new_task(task, nx, x, xhint, ny, y, yhint, intwidth);
}
QOR_EXPORT int32_t qor_df_kernel_sNewTask1D(DfTask** task, int64_t nx, const float* x,
                                            int64_t xhint, int64_t ny, const float* y,
                                            int64_t yhint, uint32_t intwidth) {
  return new_task(task, nx, x, xhint, ny, y, yhint, intwidth);
}

QOR_EXPORT int32_t qor_df_kernel_dEditPPSpline1D(DfTask* task, int64_t order, int64_t type,
                                                 int64_t bctype, const double* bc, int64_t ictype,
                                                 const double* ic, double* coeff,
                                                 int64_t coeffhint) {
  return edit_spline(task, order, type, bctype, bc, ictype, ic, coeff, coeffhint);
}
QOR_EXPORT int32_t qor_df_kernel_sEditPPSpline1D(DfTask* task, int64_t order, int64_t type,
                                                 int64_t bctype, const float* bc, int64_t ictype,
                                                 const float* ic, float* coeff, int64_t coeffhint) {
  return edit_spline(task, order, type, bctype, bc, ictype, ic, coeff, coeffhint);
}

QOR_EXPORT int32_t qor_df_kernel_dEditPtr(DfTask* task, int64_t id, const double* pointer) {
  return edit_pointer(task, id, pointer);
}
QOR_EXPORT int32_t qor_df_kernel_sEditPtr(DfTask* task, int64_t id, const float* pointer) {
  return edit_pointer(task, id, pointer);
}

// One routine for both precisions: it stores a pointer and computes none. An
// index must lie below ny and below the length of the array as it was built.
// The entry's length becomes what the current nx (ny, order, type) needs.
QOR_EXPORT int32_t qor_df_kernel_dEditIdxPtr(DfTask* task, int64_t id, int64_t index,
                                             const void* pointer) {
  if (task == nullptr) return kNullTask;
  if (task->complete != 1) return kOk;
  if (id != kIdValues && id != kIdCoefficients) return kBadEditId;
  const bool values = id == kIdValues;
  const int64_t built = values ? (task->y != nullptr ? task->y_built.entries : 0)
                               : (task->coeff != nullptr ? task->coeff_built.entries : 0);
  if (index < 0 || index >= task->ny || index >= built) return kBadIndex;
  if (pointer == nullptr) return values ? kBadY : kBadCoeff;
  // The caller's array is taken to hold what the current fields ask for.
  if (values) {
    task->y[index] = pointer;
    entry_lengths(task->y, built)[index] = values_length(task);
  } else {
    task->coeff[index] = const_cast<void*>(pointer);
    entry_lengths(task->coeff, built)[index] =
        coefficient_stride(task->nx, task->order, task->type);
  }
  return kOk;
}
QOR_EXPORT int32_t qor_df_kernel_sEditIdxPtr(DfTask* task, int64_t id, int64_t index,
                                             const void* pointer)
    __attribute__((alias("qor_df_kernel_dEditIdxPtr")));

QOR_EXPORT int32_t qor_df_kernel_iEditVal(DfTask* task, int64_t id, int64_t value) {
  if (task == nullptr) return kNullTask;
  if (task->complete != 1) return kOk;
  switch (id) {
    case kIdNx:
      if (value < 2) return kBadNx;
      task->nx = value;
      return kOk;
    case kIdXHint:
      if (!valid_xhint(value)) return kBadXHint;
      task->xhint = value;
      return kOk;
    case kIdNy:
      if (value < 1) return kBadNy;
      task->ny = value;
      return kOk;
    case kIdYHint:
      if (!valid_storage_hint(value)) return kBadYHint;
      task->yhint = value;
      return kOk;
    case kIdOrder:
      if (value < 0) return kBadOrder;
      task->order = value;
      return kOk;
    case kIdType:
      if (value < 0 || value > 5) return kBadType;
      task->type = value;
      return kOk;
    case kIdIcType:
      if (!valid_ictype(value)) return kBadIcType;
      task->ictype = value;
      return kOk;
    case kIdBcType:
      if (value < 0) return kBadBcType;
      task->bctype = value;
      return kOk;
    case kIdCoeffHint:
      if (!valid_storage_hint(value)) return kBadCoeffHint;
      task->coeffhint = value;
      return kOk;
    default:
      return kBadEditId;
  }
}

QOR_EXPORT int32_t qor_df_kernel_DeleteTask(DfTask** handle) {
  if (handle == nullptr || *handle == nullptr) return kNullTask;
  DfTask* task = *handle;
  release(task->y);
  release(task->coeff);
  qor_serv_deallocate(task);
  *handle = nullptr;
  return kOk;
}

}  // extern "C"
