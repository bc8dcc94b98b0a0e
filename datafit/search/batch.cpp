// Batch cell search: the entries choose a method from the task and the hints,
// search fewer than 32 sites themselves and hand larger batches to the batch
// kernel of the method. The kernels of methods 0 to 4 ask the caller's table
// once for its thread count and, above their size rule, split the sites among
// body calls through slot 0; the calling thread does what is left after slot 0
// returns. The user-defined kernels call the search callback on the calling
// thread, once per block of 128 sites and once for the remainder.
#include "datafit/search/search.h"
#include "datafit/search/search_rules.h"

namespace qor_df {
namespace {

template <typename T>
using SearchCallbackOf = typename DfReal<T>::SearchCallback;

// A batch kernel: the ten arguments of the batch entry, unchanged.
template <typename T>
using DfBatchKernel = int32_t (*)(const DfTask* task, int64_t reserved, int64_t nsite,
                                  const T* site, int64_t sitehint, const T* datahint, void* cell,
                                  SearchCallbackOf<T> search, void* params,
                                  const ThreadingServiceTable* threading);

// The record a batch kernel hands to its bodies; the bodies only read it.
template <typename T>
struct DfBatchContext {
  int64_t nx;
  int64_t per_call;
  int64_t blocks_per_call;
  int64_t peak_cell;
  int64_t start_cell;
  const T* x;
  const T* site;
  T inv_step;                // the quasi-uniform method's multiplier
  UniformScale<T> uniform;   // the uniform method's
  void* cell;
};

// ---- Sites ------------------------------------------------------------------------------
// With the site hint 4 the nsite sites i*h + a, h = (b - a)/(nsite - 1) (0 for
// one site), go into a frame array of 4096 or a heap block for more.
inline constexpr int64_t kFrameSites = 4096;

template <typename T>
class BatchSites {
 public:
  int32_t prepare(const T* site, int64_t nsite, int64_t sitehint) {
    if (sitehint != kGeneratedSites) {
      sites_ = site;
      return QOR_DF_STATUS_OK;
    }
    T* buffer = frame_;
    if (nsite > kFrameSites) {
      heap_.take(static_cast<uint64_t>(nsite), sizeof(T));
      if (heap_.get() == nullptr) return QOR_DF_STATUS_NO_MEMORY;
      buffer = static_cast<T*>(heap_.get());
    }
    const T a = site[0];
    const T h = nsite > 1 ? (site[1] - a) / static_cast<T>(nsite - 1) : T(0);
    for (int64_t i = 0; i < nsite; ++i) buffer[i] = static_cast<T>(i) * h + a;
    sites_ = buffer;
    return QOR_DF_STATUS_OK;
  }
  const T* get() const { return sites_; }

 private:
  const T* sites_ = nullptr;
  T frame_[kFrameSites];
  Workspace heap_;
};

// ---- Methods 0 to 3: a run of sites per body call ------------------------------------------
// Each method: its rule for a range of sites, from the record.
template <typename T>
struct UniformBatch {
  static void range(const DfBatchContext<T>& c, bool narrow, int64_t first, int64_t n) {
    if (n <= 0) return;
    uniform_cells(UniformRule<T>(c.x[0], c.uniform, c.nx), n, c.site + first,
                  cells_from(c.cell, narrow, first), narrow);
  }
};
template <typename T>
struct QuasiUniformBatch {
  static void range(const DfBatchContext<T>& c, bool narrow, int64_t first, int64_t n) {
    if (n <= 0) return;
    apply_rule_from_last(QuasiUniformRule<T>(c.x, c.nx, c.inv_step), c.x, c.nx, n, c.site + first,
                         cells_from(c.cell, narrow, first), narrow);
  }
};
// Every run of sorted sites starts from the start cell, whatever ran before it.
template <typename T>
struct SortedBatch {
  static void range(const DfBatchContext<T>& c, bool narrow, int64_t first, int64_t n) {
    search_sorted(c.nx, c.x, n, c.site + first, c.start_cell, cells_from(c.cell, narrow, first),
                  narrow);
  }
};
template <typename T>
struct PeakBatch {
  static void range(const DfBatchContext<T>& c, bool narrow, int64_t first, int64_t n) {
    if (n <= 0) return;
    apply_rule_from_last(PeakRule<T>{c.x, c.nx, c.peak_cell}, c.x, c.nx, n, c.site + first,
                         cells_from(c.cell, narrow, first), narrow);
  }
};

// Body call `index` handles sites index*per_call .. (index+1)*per_call - 1.
template <typename T, typename Method, bool Narrow>
void run_body(int64_t index, int64_t, int64_t, void* context) {
  const auto& c = *static_cast<const DfBatchContext<T>*>(context);
  if (c.per_call < 1) return;
  Method::range(c, Narrow, index * c.per_call, c.per_call);
}

// The common steps of methods 0 to 3: sites, one thread-count query, the size
// rule, t body calls of nsite/t sites and the remainder on the calling thread.
template <typename T, typename Method>
int32_t run_batch(const DfTask* task, int64_t nsite, const T* site, int64_t sitehint, void* cell,
                  const ThreadingServiceTable* threading, DfBatchContext<T>& c,
                  bool (*parallel)(int64_t nsite, int64_t nx, int64_t t), ThreadingBody body64,
                  ThreadingBody body32) {
  BatchSites<T> sites;
  const int32_t status = sites.prepare(site, nsite, sitehint);
  if (status != QOR_DF_STATUS_OK) return status;
  const int64_t t = offered_threads(threading);
  const bool narrow = !wide_integers(task);
  c.nx = task->nx;
  c.x = partition<T>(task);
  c.site = sites.get();
  c.cell = cell;
  int64_t first = 0;
  if (t > 1 && parallel(nsite, task->nx, t)) {
    c.per_call = nsite / t;
    parallel_for(threading, t, t, &c, narrow ? body32 : body64);
    first = t * c.per_call;
  }
  Method::range(c, narrow, first, nsite - first);
  return QOR_DF_STATUS_OK;
}

// Each precision's pair of bodies for a method: [0] 64-bit cells, [1] 32-bit.
template <typename T>
struct BatchBodies {
  static constexpr ThreadingBody uniform[2] = {&run_body<T, UniformBatch<T>, false>,
                                               &run_body<T, UniformBatch<T>, true>};
  static constexpr ThreadingBody quasi_uniform[2] = {&run_body<T, QuasiUniformBatch<T>, false>,
                                                     &run_body<T, QuasiUniformBatch<T>, true>};
  static constexpr ThreadingBody sorted[2] = {&run_body<T, SortedBatch<T>, false>,
                                              &run_body<T, SortedBatch<T>, true>};
  static constexpr ThreadingBody peak[2] = {&run_body<T, PeakBatch<T>, false>,
                                            &run_body<T, PeakBatch<T>, true>};
};

bool uniform_parallel(int64_t nsite, int64_t, int64_t) { return nsite > 1000; }
bool quasi_uniform_parallel(int64_t nsite, int64_t nx, int64_t t) {
  return nsite > 300 || (nsite > 150 && (nx >= 600 || (nx >= 40 && t >= 4)));
}
bool sorted_parallel(int64_t nsite, int64_t, int64_t) { return nsite > 3000; }
bool peak_parallel(int64_t nsite, int64_t nx, int64_t) { return nsite > 1200 || nx > 1200; }

template <typename T>
int32_t batch_uniform(const DfTask* task, int64_t, int64_t nsite, const T* site, int64_t sitehint,
                      const T*, void* cell, SearchCallbackOf<T>, void*,
                      const ThreadingServiceTable* threading) {
  const T* x = partition<T>(task);
  DfBatchContext<T> c{};
  c.uniform = task_uniform_scale(x, task->nx);
  return run_batch<T, UniformBatch<T>>(task, nsite, site, sitehint, cell, threading, c,
                                       &uniform_parallel, BatchBodies<T>::uniform[0],
                                       BatchBodies<T>::uniform[1]);
}
template <typename T>
int32_t batch_quasi_uniform(const DfTask* task, int64_t, int64_t nsite, const T* site,
                            int64_t sitehint, const T*, void* cell, SearchCallbackOf<T>, void*,
                            const ThreadingServiceTable* threading) {
  const T* x = partition<T>(task);
  DfBatchContext<T> c{};
  c.inv_step = static_cast<T>(task->nx - 1) / (x[task->nx - 1] - x[0]);
  return run_batch<T, QuasiUniformBatch<T>>(
      task, nsite, site, sitehint, cell, threading, c, &quasi_uniform_parallel,
      BatchBodies<T>::quasi_uniform[0], BatchBodies<T>::quasi_uniform[1]);
}
template <typename T>
int32_t batch_sorted(const DfTask* task, int64_t, int64_t nsite, const T* site, int64_t sitehint,
                     const T*, void* cell, SearchCallbackOf<T>, void*,
                     const ThreadingServiceTable* threading) {
  DfBatchContext<T> c{};
  c.start_cell = 0;
  return run_batch<T, SortedBatch<T>>(task, nsite, site, sitehint, cell, threading, c,
                                      &sorted_parallel, BatchBodies<T>::sorted[0],
                                      BatchBodies<T>::sorted[1]);
}
template <typename T>
int32_t batch_peak(const DfTask* task, int64_t, int64_t nsite, const T* site, int64_t sitehint,
                   const T* datahint, void* cell, SearchCallbackOf<T>, void*,
                   const ThreadingServiceTable* threading) {
  DfBatchContext<T> c{};
  c.peak_cell = peak_cell(datahint[4], task->nx);
  return run_batch<T, PeakBatch<T>>(task, nsite, site, sitehint, cell, threading, c, &peak_parallel,
                                    BatchBodies<T>::peak[0], BatchBodies<T>::peak[1]);
}

// ---- Method 4: blocks of sites ----------------------------------------------------------------
// A block's cells are gathered in a local array of 64-bit cells and copied out.
template <typename T>
void hybrid_sites(const DfBatchContext<T>& c, bool narrow, int64_t first, int64_t n) {
  constexpr int64_t B = DfReal<T>::kHybridBlock;
  int64_t block[B];
  hybrid_cells(c.x, c.nx, n, c.site + first, block, false);
  store_cells(block, n, cells_from(c.cell, narrow, first), narrow);
}

template <typename T, bool Narrow>
void hybrid_body(int64_t index, int64_t, int64_t, void* context) {
  constexpr int64_t B = DfReal<T>::kHybridBlock;
  const auto& c = *static_cast<const DfBatchContext<T>*>(context);
  for (int64_t k = index * c.blocks_per_call; k < (index + 1) * c.blocks_per_call; ++k)
    hybrid_sites(c, Narrow, k * B, B);
}

template <typename T>
struct HybridBodies {
  static constexpr ThreadingBody body[2] = {&hybrid_body<T, false>, &hybrid_body<T, true>};
};

bool hybrid_parallel(int64_t nsite, int64_t t) {
  return nsite > 1200 || (nsite > 600 && t <= 4) || (nsite > 300 && nsite <= 600 && t <= 2);
}

template <typename T>
int32_t batch_hybrid(const DfTask* task, int64_t, int64_t nsite, const T* site, int64_t sitehint,
                     const T*, void* cell, SearchCallbackOf<T>, void*,
                     const ThreadingServiceTable* threading) {
  constexpr int64_t B = DfReal<T>::kHybridBlock;
  BatchSites<T> sites;
  const int32_t status = sites.prepare(site, nsite, sitehint);
  if (status != QOR_DF_STATUS_OK) return status;
  const int64_t t = offered_threads(threading);
  const bool narrow = !wide_integers(task);
  const int64_t nx = task->nx;
  const T* x = partition<T>(task);
  if (nx <= DfReal<T>::kHybridSmallPartition) {
    if (nsite > 0) apply_rule(ScanRule<T>{x, nx}, nsite, sites.get(), cell, narrow);
    return QOR_DF_STATUS_OK;
  }
  DfBatchContext<T> c{};
  c.nx = nx;
  c.x = x;
  c.site = sites.get();
  c.cell = cell;
  const int64_t nblocks = nsite / B;
  int64_t next = 0;  // first block left to the calling thread
  if (t > 1 && hybrid_parallel(nsite, t) && nblocks > 0) {
    // More threads than blocks: one block per body call.
    const int64_t calls = t <= nblocks ? t : nblocks;
    c.blocks_per_call = nblocks / calls;
    parallel_for(threading, calls, calls, &c, HybridBodies<T>::body[narrow ? 1 : 0]);
    next = calls * c.blocks_per_call;
  }
  for (int64_t k = next; k < nblocks; ++k) hybrid_sites(c, narrow, k * B, B);
  hybrid_sites(c, narrow, nblocks * B, nsite - nblocks * B);
  return QOR_DF_STATUS_OK;
}

// ---- Methods 5 and 6: the caller's callback, block by block ---------------------------------
// Blocks of 128 sites, then the remainder (also when it is empty). The flags
// are cleared before each call; a negative result ends the kernel with the
// cells of the earlier blocks stored; the status is the last call's result
// (0 for 1000).
inline constexpr int64_t kUserBlock = 128;

template <typename T, bool Uniform>
int32_t batch_user(const DfTask* task, int64_t, int64_t nsite, const T* site, int64_t sitehint,
                   const T*, void* cell, SearchCallbackOf<T> search, void* params,
                   const ThreadingServiceTable*) {
  if (nsite < 0) nsite = 0;
  BatchSites<T> sites;
  int32_t status = sites.prepare(site, nsite, sitehint);
  if (status != QOR_DF_STATUS_OK) return status;
  const int64_t nx = task->nx;
  const T* x = partition<T>(task);
  const UniformScale<T> m = Uniform ? task_uniform_scale(x, nx) : UniformScale<T>{T(0), T(0)};
  const bool narrow = !wide_integers(task);
  int64_t block_cells[kUserBlock];
  int32_t block_flags[kUserBlock];
  const int64_t nblocks = nsite / kUserBlock;
  for (int64_t b = 0; b <= nblocks; ++b) {
    const int64_t first = b * kUserBlock;
    const int64_t n = b < nblocks ? kUserBlock : nsite - first;
    std::memset(block_cells, 0, sizeof(block_cells));
    std::memset(block_flags, 0, sizeof(block_flags));
    status = user_search_call<T, Uniform>(search, params, nx, x, m, n, sites.get() + first,
                                          block_cells, block_flags);
    if (status < 0) return status;
    store_cells(block_cells, n, cells_from(cell, narrow, first), narrow);
  }
  return status;
}

// ---- Tables ----------------------------------------------------------------------------------
// Indexed by DfSearchMethod.
template <typename T>
constexpr DfBatchKernel<T> kBatchSearchKernels[7] = {
    &batch_uniform<T>, &batch_quasi_uniform<T>, &batch_sorted<T>,       &batch_peak<T>,
    &batch_hybrid<T>,  &batch_user<T, false>,   &batch_user<T, true>,
};
template <typename T>
const DfBatchKernel<T>* batch_kernels() {
  return kBatchSearchKernels<T>;
}

// ---- The entry --------------------------------------------------------------------------------
// Fewer than 32 sites (and not method 5): searched here, on the calling thread,
// with no allocation, by the same per-site rules as the kernels.
inline constexpr int64_t kSmallBatch = 32;

template <typename T>
int32_t small_batch(const DfTask* task, DfSearchMethod method, int64_t nsite, const T* site,
                    int64_t sitehint, const T* datahint, void* cell, SearchCallbackOf<T> search,
                    void* params) {
  T generated[kSmallBatch];
  if (sitehint == kGeneratedSites && nsite > 0) {
    const T a = site[0];
    const T h = nsite > 1 ? (site[1] - a) / static_cast<T>(nsite - 1) : T(0);
    for (int64_t i = 0; i < nsite; ++i) generated[i] = static_cast<T>(i) * h + a;
    site = generated;
  }
  const int64_t nx = task->nx;
  const T* x = partition<T>(task);
  const bool narrow = !wide_integers(task);
  switch (method) {
    case kSearchUniform:
      search_uniform(nx, x, nsite, site, task_uniform_scale(x, nx), cell, narrow);
      return QOR_DF_STATUS_OK;
    case kSearchQuasiUniform:
      search_quasi_uniform(nx, x, nsite, site, static_cast<T>(nx - 1) / (x[nx - 1] - x[0]), cell,
                           narrow);
      return QOR_DF_STATUS_OK;
    case kSearchSorted:
      search_sorted(nx, x, nsite, site, 0, cell, narrow);
      return QOR_DF_STATUS_OK;
    case kSearchPeak:
      search_peak(nx, x, nsite, site, peak_cell(datahint[4], nx), cell, narrow);
      return QOR_DF_STATUS_OK;
    case kSearchHybrid:
      search_hybrid(nx, x, nsite, site, cell, narrow);
      return QOR_DF_STATUS_OK;
    default: {
      // Method 6: one callback call for the whole batch.
      const int64_t n = nsite > 0 ? nsite : 0;
      int64_t cells64[kSmallBatch] = {};
      int32_t flags[kSmallBatch] = {};
      const int32_t status = user_search_call<T, true>(
          search, params, nx, x, task_uniform_scale(x, nx), n, site, cells64, flags);
      if (status < 0) return status;
      store_cells(cells64, n, cell, narrow);
      return status;
    }
  }
}

template <typename T>
int32_t batch_search(const DfTask* task, int64_t reserved, int64_t nsite, const T* site,
                     int64_t sitehint, const T* datahint, void* cell, SearchCallbackOf<T> search,
                     void* params, const ThreadingServiceTable* threading) {
  if (task == nullptr) return QOR_DF_STATUS_NULL_TASK;
  DfSearchMethod method;
  const int32_t status =
      select_search_method(task->xhint, task->nx, sitehint, datahint, search != nullptr, &method);
  if (status != QOR_DF_STATUS_OK) return status;
  // The library's methods number the cells of an ascending partition: on one
  // whose ends descend they would give the cells of its mirror, and the
  // uniform rule, whose step is then negative, cells below 0. Refused as
  // interpolation and integration refuse it, before a cell is written.
  if (search == nullptr && !partition_ends_ascend<T>(task)) return QOR_DF_STATUS_BAD_X;
  if (nsite >= kSmallBatch || method == kSearchUserDefined)
    return batch_kernels<T>()[method](task, reserved, nsite, site, sitehint, datahint, cell, search,
                                      params, threading);
  return small_batch(task, method, nsite, site, sitehint, datahint, cell, search, params);
}

}  // namespace
}  // namespace qor_df

using namespace qor_df;

extern "C" {

QOR_EXPORT int32_t qor_df_kernel_dDFSearch1D(const DfTask* task, int64_t reserved, int64_t nsite,
                                             const double* sites, int64_t sitehint,
                                             const double* datahint, void* cells,
                                             DfSearchCallback search, void* params,
                                             const ThreadingServiceTable* threading) {
  return batch_search(task, reserved, nsite, sites, sitehint, datahint, cells, search, params,
                      threading);
}
QOR_EXPORT int32_t qor_df_kernel_sDFSearch1D(const DfTask* task, int64_t reserved, int64_t nsite,
                                             const float* sites, int64_t sitehint,
                                             const float* datahint, void* cells,
                                             DfsSearchCallback search, void* params,
                                             const ThreadingServiceTable* threading) {
  return batch_search(task, reserved, nsite, sites, sitehint, datahint, cells, search, params,
                      threading);
}

}  // extern "C"
