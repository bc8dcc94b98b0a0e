// The interpolation entries and their driver, one template for both
// precisions.
//
// The entry chooses the evaluation kind from the spline order and type, the
// search method from the callbacks and hints, and the result layout; then it
// checks that the task's arrays are usable and derives the values of the
// call. Fewer than 32 sites run on the calling thread in one chunk with frame
// buffers. From 32 sites on, one workspace serves chunks of 64 sites; above
// 512 sites with more than one thread, blocks of 320 sites and then the
// remaining whole chunks go to the caller's table (slot 0), each body with
// its own buffers, search state and staging slice, and the last partial chunk
// runs on the calling thread.
//
// A chunk is one search call and then the kernels: the plain row once per
// function, into the caller's array (layout 1) or a staging slice copied out
// (layout 0); the callback row once for all functions, staged and copied into
// either layout. The result area is zeroed before each kernel call.
#include <atomic>
#include <cstring>

#include "datafit/entries.h"
#include "datafit/interpolate/interp.h"
#include "datafit/search/search.h"

namespace qor_df {
namespace {

constexpr int64_t kInlineLimit = 32;
constexpr int64_t kChunk = 64;
constexpr int64_t kChunksPerBlock = 5;
constexpr int64_t kBlock = kChunk * kChunksPerBlock;
constexpr int64_t kParallelAbove = 512;
constexpr int64_t kWorkspaceStaging = 2048;

// Everything a call derives before it evaluates; read-only from then on.
template <typename T>
struct Call {
  const DfTask* task;
  int64_t nx, ny, xhint, yhint, order, ictype;
  const T* x;
  const T* ic;
  const T* const* y;
  T* const* coeff;
  int64_t nsite;
  const T* site;
  bool generated;  // sites i*hs + a
  T a, hs;
  T step;   // uniform partition step, else 0
  T param;  // search parameter
  const T* datahint;
  DfSearchMethod method;
  DfSearchMethodFn<T> search;
  typename DfReal<T>::SearchCallback scb;
  void* sparams;
  DfInterpKernelT<T> kernel;
  bool callbacks;
  InterpCallbackOf<T> lcb, rcb, icb;
  void *lparams, *rparams, *iparams;
  int64_t cellflags;
  void* cells;  // the caller's, when the cells go to it
  bool cells_to_caller;
  int64_t ndorder;
  const void* dorder;
  int64_t nder;
  int64_t dflags[4];
  int layout;  // 0: function, order, site; 1: function, site, order
  T* result;
};

// A chunk's own buffers.
template <typename T>
struct ChunkBuffers {
  int64_t* cells;
  int32_t* flags;
  T* sites;
};

template <typename T>
int32_t call_kernel(const Call<T>& c, int64_t n, const T* sites, const void* cells, int64_t f,
                    T* area) {
  return c.kernel(c.nx, c.x, c.xhint, c.step, c.ic, c.ictype, n, sites, c.y, c.ny, f, c.yhint,
                  c.order, c.coeff, cells, c.cellflags, area, 0, c.ndorder, c.dorder, c.nder,
                  c.dflags, c.lcb, c.lparams, c.rcb, c.rparams, c.icb, c.iparams);
}

// One chunk of n sites from site `first`: search, then evaluate. `staging`
// holds the chunk's values where the layout or the row needs it; with
// `direct` the callback row writes the caller's array itself (one chunk of
// all the sites, layout 1). Returns the last call's status; a negative one
// stops the chunk.
template <typename T, bool Callback>
int32_t evaluate_chunk(const Call<T>& c, int64_t n, int64_t first, int64_t* state,
                       const ChunkBuffers<T>& buf, T* staging, bool direct) {
  const T* sites = c.site + first;
  if (c.generated) {
    for (int64_t i = 0; i < n; ++i)
      buf.sites[i] = (static_cast<T>(i) + static_cast<T>(first)) * c.hs + c.a;
    sites = buf.sites;
  }
  void* cells =
      c.cells_to_caller ? cells_from(c.cells, cells_are_32bit(c.cellflags), first) : buf.cells;
  if (c.scb != nullptr && n > 0)
    std::memset(buf.flags, 0, static_cast<size_t>(n) * sizeof(int32_t));
  int32_t status = c.search(c.nx, c.x, n, sites, state, c.param, c.datahint, cells, c.cellflags,
                            c.scb, c.sparams, buf.flags);
  if (status < 0 || c.ny <= 0) return status;
  const int64_t nder = c.nder;
  if (!Callback) {
    for (int64_t f = 0; f < c.ny; ++f) {
      T* area = c.layout == 1 ? c.result + (f * c.nsite + first) * nder : staging;
      if (n * nder > 0) std::memset(area, 0, static_cast<size_t>(n * nder) * sizeof(T));
      status = call_kernel(c, n, sites, cells, f, area);
      if (status < 0) return status;
      if (c.layout == 0)
        for (int64_t i = 0; i < n; ++i)
          for (int64_t k = 0; k < nder; ++k)
            c.result[(f * nder + k) * c.nsite + first + i] = area[i * nder + k];
    }
    return status;
  }
  T* block = direct ? c.result : staging;
  if (c.ny * n * nder > 0) std::memset(block, 0, static_cast<size_t>(c.ny * n * nder) * sizeof(T));
  status = call_kernel(c, n, sites, cells, 0, block);
  if (status < 0 || direct) return status;
  for (int64_t f = 0; f < c.ny; ++f)
    for (int64_t i = 0; i < n; ++i)
      for (int64_t k = 0; k < nder; ++k) {
        const T v = block[(f * n + i) * nder + k];
        if (c.layout == 0)
          c.result[(f * nder + k) * c.nsite + first + i] = v;
        else
          c.result[(f * c.nsite + first + i) * nder + k] = v;
      }
  return status;
}

template <typename T>
int32_t evaluate_chunk(const Call<T>& c, int64_t n, int64_t first, int64_t* state,
                       const ChunkBuffers<T>& buf, T* staging, bool direct) {
  return c.callbacks ? evaluate_chunk<T, true>(c, n, first, state, buf, staging, direct)
                     : evaluate_chunk<T, false>(c, n, first, state, buf, staging, direct);
}

// a*b*... without overflow, or -1.
int64_t checked_product(std::initializer_list<int64_t> factors) {
  int64_t p = 1;
  for (int64_t f : factors)
    if (f < 0 || __builtin_mul_overflow(p, f, &p)) return -1;
  return p;
}

// ---- Fewer than 32 sites ----------------------------------------------------------------
template <typename T>
int32_t inline_path(const Call<T>& c) {
  const int64_t n = c.nsite > 0 ? c.nsite : 0;
  int64_t cells[kInlineLimit];
  int32_t flags[kInlineLimit];
  T sites[kInlineLimit];
  const ChunkBuffers<T> buf{cells, flags, sites};
  // Staging: the plain row's values of one function, or the callback row's
  // values of every function, for layout 0; the callback row writes layout 1
  // directly.
  const int64_t need = c.layout == 1 ? 0 : checked_product({c.callbacks ? c.ny : 1, n, c.nder});
  T frame[DfReal<T>::kInlineStaging];
  Workspace heap;
  T* staging = frame;
  if (need < 0) return QOR_DF_STATUS_NO_MEMORY;
  if (need > DfReal<T>::kInlineStaging) {
    heap.take(static_cast<uint64_t>(need), sizeof(T));
    if (heap.get() == nullptr) return QOR_DF_STATUS_NO_MEMORY;
    staging = static_cast<T*>(heap.get());
  }
  int64_t state = 0;
  const int32_t status = evaluate_chunk(c, n, 0, &state, buf, staging, c.layout == 1);
  // Without functions the search's own result is not the call's.
  return c.ny <= 0 && status >= 0 ? QOR_DF_STATUS_OK : status;
}

// ---- 32 sites and more ------------------------------------------------------------------------
// The record the parallel bodies share: DfInterpContext (double) and
// DfsInterpBlockCtx (single). Only the status is written while bodies run.
template <typename T>
struct InterpContext {
  int64_t chunks_per_index;  // 5 in the block pass, 1 in the chunk pass
  int64_t first;             // first site of the pass
  const Call<T>* call;
  T* staging;          // base of the per-thread slices, or null
  int64_t slice_size;  // values per thread
  std::atomic<int32_t> status;
};
using DfInterpContext = InterpContext<double>;
using DfsInterpBlockCtx = InterpContext<float>;

template <typename T, bool Callback>
void interpolate_body(int64_t index, int64_t thread, int64_t, void* context) {
  auto& ctx = *static_cast<InterpContext<T>*>(context);
  const Call<T>& c = *ctx.call;
  int64_t cells[kChunk];
  int32_t flags[kChunk];
  T sites[kChunk];
  const ChunkBuffers<T> buf{cells, flags, sites};
  T* slice = ctx.staging != nullptr ? ctx.staging + thread * ctx.slice_size : nullptr;
  int64_t state = 0;
  const int64_t first = index * ctx.chunks_per_index * kChunk + ctx.first;
  for (int64_t k = 0; k < ctx.chunks_per_index; ++k) {
    const int32_t status =
        evaluate_chunk<T, Callback>(c, kChunk, first + k * kChunk, &state, buf, slice, false);
    if (status < 0) {
      ctx.status.store(status, std::memory_order_relaxed);
      return;
    }
  }
}

constexpr ThreadingBody dDFInterpolateBody1D = &interpolate_body<double, false>;
constexpr ThreadingBody dDFInterpolateBodyCb1D = &interpolate_body<double, true>;
constexpr ThreadingBody qor_df_kernel_sInterpolateBody = &interpolate_body<float, false>;
constexpr ThreadingBody qor_df_kernel_sInterpolateCbBody = &interpolate_body<float, true>;

template <typename T>
ThreadingBody body_of(bool callbacks);
template <>
ThreadingBody body_of<double>(bool callbacks) {
  return callbacks ? dDFInterpolateBodyCb1D : dDFInterpolateBody1D;
}
template <>
ThreadingBody body_of<float>(bool callbacks) {
  return callbacks ? qor_df_kernel_sInterpolateCbBody : qor_df_kernel_sInterpolateBody;
}

// The workspace: from its first 64-byte boundary, the calling thread's chunk
// cells, flags and generated sites, and a staging area of 2048 values.
template <typename T>
struct WorkspaceLayout {
  int64_t cells[kChunk];
  int32_t flags[kChunk];
  T sites[kChunk];
  T staging[kWorkspaceStaging];
};
static_assert(sizeof(WorkspaceLayout<double>) + 63 <= DfReal<double>::kWorkspaceBytes);
static_assert(sizeof(WorkspaceLayout<float>) + 63 <= DfReal<float>::kWorkspaceBytes);

int64_t min3(int64_t a, int64_t b, int64_t c) {
  const int64_t m = a < b ? a : b;
  return m < c ? m : c;
}

template <typename T>
int32_t block_path(const Call<T>& c, void* block, const ThreadingServiceTable* threading) {
  const uintptr_t base = (reinterpret_cast<uintptr_t>(block) + 63) & ~uintptr_t{63};
  WorkspaceLayout<T>& work = *reinterpret_cast<WorkspaceLayout<T>*>(base);
  const ChunkBuffers<T> buf{work.cells, work.flags, work.sites};
  const int64_t t = offered_threads(threading);

  // Staging: ny * 64 * nder values per thread, for layout 0 and for the
  // callback row; a separate block when the workspace's 2048 do not suffice.
  T* staging = nullptr;
  int64_t slice = 0;
  Workspace separate;
  if (c.layout == 0 || c.callbacks) {
    slice = checked_product({c.ny, kChunk, c.nder});
    const int64_t need = slice < 0 ? -1 : checked_product({slice, t});
    if (need < 0) return QOR_DF_STATUS_NO_MEMORY;
    staging = work.staging;
    if (need > kWorkspaceStaging) {
      separate.take(static_cast<uint64_t>(need), sizeof(T));
      if (separate.get() == nullptr) return QOR_DF_STATUS_NO_MEMORY;
      staging = static_cast<T*>(separate.get());
    }
  }

  const int64_t blocks = c.nsite / kBlock;
  const int64_t rest = c.nsite % kBlock;
  int64_t state = 0;
  int32_t status = QOR_DF_STATUS_OK;
  if (t > 1 && c.nsite > kParallelAbove) {
    InterpContext<T> ctx;
    ctx.chunks_per_index = kChunksPerBlock;
    ctx.first = 0;
    ctx.call = &c;
    ctx.staging = staging;
    ctx.slice_size = slice;
    ctx.status.store(QOR_DF_STATUS_OK, std::memory_order_relaxed);
    const ThreadingBody body = body_of<T>(c.callbacks);
    parallel_for(threading, blocks, t < blocks ? t : blocks, &ctx, body);
    if ((status = ctx.status.load(std::memory_order_relaxed)) < 0) return status;
    if (rest == 0) return QOR_DF_STATUS_OK;
    const int64_t chunks = rest / kChunk;
    ctx.chunks_per_index = 1;
    ctx.first = blocks * kBlock;
    parallel_for(threading, chunks, min3(t, blocks, chunks), &ctx, body);
    if ((status = ctx.status.load(std::memory_order_relaxed)) < 0) return status;
    const int64_t tail = rest % kChunk;
    if (tail == 0) return QOR_DF_STATUS_OK;
    return evaluate_chunk(c, tail, blocks * kBlock + chunks * kChunk, &state, buf, staging, false);
  }
  for (int64_t first = 0; first < c.nsite; first += kChunk) {
    const int64_t n = c.nsite - first < kChunk ? c.nsite - first : kChunk;
    status = evaluate_chunk(c, n, first, &state, buf, staging, false);
    if (status < 0) return status;
  }
  return status;
}

template <typename T>
int32_t interpolate(const DfTask* task, int64_t flags, int64_t nsite, const T* sites,
                    int64_t sitehint, int64_t ndorder, const void* dorder, const T* datahint,
                    T* result, int64_t resulthint, void* cells, InterpCallbackOf<T> lcb,
                    void* lparams, InterpCallbackOf<T> rcb, void* rparams, InterpCallbackOf<T> icb,
                    void* iparams, typename DfReal<T>::SearchCallback scb, void* sparams,
                    const ThreadingServiceTable* threading) {
  if (task == nullptr) return QOR_DF_STATUS_NULL_TASK;
  Call<T> c{};
  DfEvalKind kind;
  int32_t status = spline_kind(task->order, task->type,
                               lcb != nullptr && rcb != nullptr && icb != nullptr, true, &kind);
  if (status != QOR_DF_STATUS_OK) return status;
  status =
      select_search_method(task->xhint, task->nx, sitehint, datahint, scb != nullptr, &c.method);
  if (status != QOR_DF_STATUS_OK) return status;
  if (resulthint == 0 || resulthint == 0x20)
    c.layout = 0;
  else if (resulthint == 0x10 || resulthint == 0x80)
    c.layout = 1;
  else
    return QOR_DF_STATUS_BAD_RESULT_HINT;
  if (scb == nullptr && !partition_ends_ascend<T>(task)) return QOR_DF_STATUS_BAD_X;
  // The arrays the kind reads must be usable for every function.
  if (task->ny > 0) {
    if (kind == kEvalStepLeft || kind == kEvalStepRight || kind == kEvalLookup)
      status = check_values(task);
    else if (task->order > 0)
      status = check_coefficients(task);
    if (status != QOR_DF_STATUS_OK) return status;
  }

  Workspace workspace;
  if (nsite >= kInlineLimit) {
    workspace.take(DfReal<T>::kWorkspaceBytes, 1);
    if (workspace.get() == nullptr) return QOR_DF_STATUS_NO_MEMORY;
  }

  c.task = task;
  c.nx = task->nx;
  c.ny = task->ny;
  c.xhint = task->xhint;
  c.yhint = task->yhint;
  c.order = task->order;
  c.ictype = task->ictype;
  c.x = partition<T>(task);
  c.ic = static_cast<const T*>(task->ic);
  c.y = reinterpret_cast<const T* const*>(task->y);
  c.coeff = reinterpret_cast<T* const*>(task->coeff);
  c.nsite = nsite;
  c.site = sites;
  c.generated = (sitehint & kGeneratedSites) != 0;
  if (c.generated && nsite > 0) {
    c.a = sites[0];
    c.hs = nsite > 1 ? (sites[1] - c.a) / static_cast<T>(nsite - 1) : T(0);
  }
  c.step = (c.xhint & kUniformPartition) != 0 ? uniform_step(c.x, c.nx) : T(0);
  switch (c.method) {
    case kSearchUniform:
    case kSearchUserDefinedUniform:
      c.param = T(1) / c.step;
      break;
    case kSearchQuasiUniform:
      c.param = c.nx > 1 ? static_cast<T>(c.nx - 1) / (c.x[c.nx - 1] - c.x[0]) : T(0);
      break;
    case kSearchPeak:
      c.param = datahint[4];
      break;
    default:
      c.param = T(0);
      break;
  }
  c.datahint = datahint;
  c.search = driver_search_method<T>(c.method, c.param);
  c.scb = scb;
  c.sparams = sparams;
  c.callbacks = lcb != nullptr || rcb != nullptr || icb != nullptr;
  c.kernel = kernel_row<T>(c.callbacks)[kind];
  c.lcb = lcb;
  c.rcb = rcb;
  c.icb = icb;
  c.lparams = lparams;
  c.rparams = rparams;
  c.iparams = iparams;
  c.cellflags = cell_format(task, flags);
  c.cells = cells;
  c.cells_to_caller = (flags & kCellsToCaller) != 0;
  c.ndorder = ndorder;
  c.dorder = dorder;
  // nder: the sum of the ndorder entries (a negative sum counts as 0).
  const bool narrow = !wide_integers(task);
  uint64_t sum = 0;
  for (int64_t q = 0; q < ndorder; ++q) sum += static_cast<uint64_t>(read_cell(dorder, narrow, q));
  c.nder = static_cast<int64_t>(sum) > 0 ? static_cast<int64_t>(sum) : 0;
  for (int64_t q = 0; q < 4; ++q) c.dflags[q] = q < ndorder ? read_cell(dorder, narrow, q) : 0;
  c.result = result;

  if (nsite < kInlineLimit) return inline_path(c);
  return block_path(c, workspace.get(), threading);
}

}  // namespace

template <typename T>
int32_t interpolation_entry(QOR_DF_ENTRY_PARAMS(INTERPOLATION, T)) {
  return interpolate(task, flags, nsite, sites, sitehint, ndorder, dorder, datahint, result,
                     resulthint, cells, left, left_params, right, right_params, interior,
                     interior_params, search, search_params, threading);
}
QOR_DF_ENTRY_INSTANCES(INTERPOLATION, interpolation_entry)

}  // namespace qor_df
