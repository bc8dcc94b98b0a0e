// Task execution: commit, the defaults for strides, start and decimation, the
// choice of one exported kernel from a constant table, and the status kept in
// the task.
#include "stats/conv/conv_internal.h"
#include "stats/conv/untyped_kernels.h"

namespace {

using namespace qor_conv;

enum Pair { CC, CZ, ZZ, SS, SD, DD, kPairs };
enum Method { Direct1D, Fft1D, DirectAll, FftAll, kMethods };
enum Op { Conv, Corr, kOps };

struct KernelSlot {
  Untyped1D one = nullptr;  // one-dimensional methods
  UntypedAll all = nullptr;  // multidimensional methods
};

struct KernelTable {
  KernelSlot with_decimation[kOps][kPairs][kMethods];
  Untyped1D without_decimation[kOps];  // the SS Direct1D _nodec kernels
};

#define QOR_CONV_SLOT_Direct1D(name, T) KernelSlot{&call_1d<T, &name>, nullptr}
#define QOR_CONV_SLOT_Fft1D(name, T) KernelSlot{&call_1d<T, &name>, nullptr}
#define QOR_CONV_SLOT_DirectAll(name, T) KernelSlot{nullptr, &call_all<T, &name>}
#define QOR_CONV_SLOT_FftAll(name, T) KernelSlot{nullptr, &call_all<T, &name>}

constexpr KernelTable make_kernel_table() {
  KernelTable table{};
#define QOR_CONV_KERNEL(op, pair, method)     \
  table.with_decimation[op][pair][method] = \
      QOR_CONV_SLOT_##method(_jox##op##pair##method##_dec, Element_##pair);
#define QOR_CONV_NODEC(op, pair, method) \
  table.without_decimation[op] = &call_1d_nodec<Element_##pair, &_jox##op##pair##method##_nodec>;
#include "stats/conv/kernels.def"
  return table;
}

constexpr KernelTable kKernels = make_kernel_table();

// The names of the table's kernels, for reports and tests.
struct KernelNames {
  const char* with_decimation[kOps][kPairs][kMethods];
  const char* without_decimation[kOps];
};

constexpr KernelNames make_kernel_names() {
  KernelNames names{};
#define QOR_CONV_KERNEL(op, pair, method) \
  names.with_decimation[op][pair][method] = "_jox" #op #pair #method "_dec";
#define QOR_CONV_NODEC(op, pair, method) \
  names.without_decimation[op] = "_jox" #op #pair #method "_nodec";
#include "stats/conv/kernels.def"
  return names;
}

constexpr KernelNames kKernelNames = make_kernel_names();

// The type pair of a task, or kPairs when there is none (one dimension with
// double data and single arithmetic).
Pair pair_of(const JoxConvTask* task) {
  const bool complex_data = task->dataKind == JOX_CC_DATA_COMPLEX;
  const bool single_data = task->dataPrecision == JOX_CC_PRECISION_SINGLE;
  const bool single_arithmetic = task->internalPrecision == JOX_CC_PRECISION_SINGLE;
  if (single_data) {
    if (single_arithmetic) return complex_data ? CC : SS;
    return complex_data ? CZ : SD;
  }
  if (single_arithmetic && task->dims == 1) return kPairs;
  return complex_data ? ZZ : DD;
}

struct Choice {
  Op op;
  Pair pair;  // kPairs: no kernel, -2000
  Method method;
  bool without_decimation;
};

// Operation by kind, method by mode and dimension count, the pair by data
// kind and precisions; one-dimensional direct SS tasks without a decimation
// take the _nodec kernel.
Choice choose(const JoxConvTask* task) {
  Choice c;
  c.op = task->kind == JOX_CC_KIND_CONVOLUTION ? Conv : Corr;
  c.pair = pair_of(task);
  const bool direct = task->mode == JOX_CC_MODE_DIRECT;
  c.method = task->dims == 1 ? (direct ? Direct1D : Fft1D) : (direct ? DirectAll : FftAll);
  c.without_decimation = c.method == Direct1D && c.pair == SS && task->decimation == nullptr;
  return c;
}

// Dense strides over a shape for a stride array the caller left out. A
// stride past the i32 range refuses the call with the operand's shape status.
int32_t default_strides(const int32_t* given, const int32_t* shape, int32_t entries,
                        int32_t refusal, int32_t* built, const int32_t** used) {
  if (given != nullptr) {
    *used = given;
    return JOX_CC_STATUS_OK;
  }
  int64_t step = 1;
  for (int32_t d = 0; d < entries; ++d) {
    if (step > INT32_MAX || step < INT32_MIN) return refusal;
    built[d] = static_cast<int32_t>(step);
    step *= shape[d];
  }
  *used = built;
  return JOX_CC_STATUS_OK;
}

int32_t execute(JoxConvTask* task, const void* x, const int32_t* xstride, const void* y,
                const int32_t* ystride, void* z, const int32_t* zstride) {
  // Written only when it changes: a committed task is then only read, and
  // several threads may execute it at once.
  if (task->committed != 1) task->committed = 1;
  const int32_t dims = task->dims;
  const int32_t entries = dims < 1 ? 0 : dims > kMaxDims ? kMaxDims : dims;

  // A shape the task does not have reads as zero extents: the kernel refuses
  // it with its own status, in its own order.
  static constexpr int32_t kNoShape[kMaxDims] = {};
  const int32_t* xshape = task->xShape != nullptr ? task->xShape : kNoShape;
  const int32_t* yshape = task->yShape != nullptr ? task->yShape : kNoShape;
  const int32_t* zshape = task->zShape != nullptr ? task->zShape : kNoShape;

  int32_t built[3][kMaxDims] = {};
  int32_t status =
      default_strides(xstride, xshape, entries, JOX_CC_STATUS_BADXSHAPE, built[0], &xstride);
  if (status == JOX_CC_STATUS_OK)
    status = default_strides(ystride, yshape, entries, JOX_CC_STATUS_BADYSHAPE, built[1], &ystride);
  if (status == JOX_CC_STATUS_OK)
    status = default_strides(zstride, zshape, entries, JOX_CC_STATUS_BADZSHAPE, built[2], &zstride);
  if (status != JOX_CC_STATUS_OK) return status;

  // The first position of the full correlation, 1 - xShape, formed in 64
  // bits: an extent below 1, which the kernel refuses before it reads the
  // start, gives 0 instead of a value past the i32 range.
  int32_t ones[kMaxDims];
  int32_t first[kMaxDims];
  for (int32_t d = 0; d < kMaxDims; ++d) {
    ones[d] = 1;
    const bool correlation = task->kind == JOX_CC_KIND_CORRELATION && d < entries;
    first[d] = correlation && xshape[d] >= 1 ? static_cast<int32_t>(1 - int64_t{xshape[d]}) : 0;
  }
  const int32_t* decimation = task->decimation != nullptr ? task->decimation : ones;
  const int32_t* start = task->start != nullptr ? task->start : first;

  const Choice c = choose(task);
  if (c.pair == kPairs) return JOX_CC_STATUS_UNSUPPORTED;
  if (dims == 1) {
    const Untyped1D kernel = c.without_decimation
                                 ? kKernels.without_decimation[c.op]
                                 : kKernels.with_decimation[c.op][c.pair][c.method].one;
    return kernel(x, xstride[0], y, ystride[0], z, zstride[0], xshape[0], yshape[0], start[0],
                  zshape[0], decimation[0]);
  }
  return kKernels.with_decimation[c.op][c.pair][c.method].all(
      dims, x, xshape, xstride, y, yshape, ystride, z, zshape, zstride, start, decimation);
}

}  // namespace

namespace qor_conv {

const char* kernel_name_for(const JoxConvTask* task) {
  const Choice c = choose(task);
  if (c.pair == kPairs) return nullptr;
  if (c.without_decimation) return kKernelNames.without_decimation[c.op];
  return kKernelNames.with_decimation[c.op][c.pair][c.method];
}

}  // namespace qor_conv

extern "C" {

QOR_API int32_t __joxExec(JoxConvTask* task, const void* x, const int32_t* xstride, const void* y,
                          const int32_t* ystride, void* z, const int32_t* zstride) {
  if (task == nullptr) return JOX_CC_STATUS_NULLARG;
  if (task->status != JOX_CC_STATUS_OK) return task->status;
  // The task keeps a failure; a success leaves it untouched, so concurrent
  // executions of one task each return their own status.
  const int32_t status = execute(task, x, xstride, y, ystride, z, zstride);
  if (status != JOX_CC_STATUS_OK) task->status = status;
  return status;
}

QOR_API int32_t __joxExecX(JoxConvTask* task, const void* y, const int32_t* ystride, void* z,
                           const int32_t* zstride) {
  if (task == nullptr) return JOX_CC_STATUS_NULLARG;
  if (task->status != JOX_CC_STATUS_OK) return task->status;
  // The task keeps a failure; a success leaves it untouched, so concurrent
  // executions of one task each return their own status.
  const int32_t status = execute(task, task->x, task->xStride, y, ystride, z, zstride);
  if (status != JOX_CC_STATUS_OK) task->status = status;
  return status;
}

}  // extern "C"
