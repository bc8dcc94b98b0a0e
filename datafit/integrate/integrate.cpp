// The integration entries and their driver, one template for both precisions.
//
// The entry chooses the evaluation kind from the spline order and type, one
// search method for each side of the pairs from the callbacks and hints, and
// the result layout. The driver checks that the arrays the kind reads are
// usable, derives the search parameters, builds the span cache when both
// sides carry peak hints far apart, and walks the pairs in chunks of 128 on
// the calling thread: both searches, then the plain row once per function
// (into the caller's array in layout 1, else a scratch copied out) or the
// callback row once for all functions (into the work buffer, copied out).
// A negative status of a search or a kernel ends the call at once, with the
// earlier chunks' results written; otherwise the call returns the status of
// its last kernel call.
#include <cmath>
#include <cstring>

#include "datafit/entries.h"
#include "datafit/integrate/integrate.h"
#include "datafit/search/search_rules.h"

namespace qor_df {
namespace {

// One side of the pairs: its limits (the caller's, or generated as i*step + a
// over the whole call), its search, and the cells of the current chunk.
template <typename T>
struct Side {
  const T* lim;
  const T* datahint;
  DfSearchMethodFn<T> search;
  T param = T(0);
  int64_t state = 0;
  bool generated = false;
  T a = T(0), step = T(0);
  T limits[kPairsPerCall];
  int64_t cells[kPairsPerCall];

  Side(int64_t method, const T* lim_in, int64_t hint, const T* datahint_in, int64_t nlim,
       int64_t nx, const T* x, T h)
      : lim(lim_in), datahint(datahint_in) {
    switch (method) {
      case kSearchUniform:
      case kSearchUserDefinedUniform:
        param = T(1) / h;
        break;
      case kSearchQuasiUniform:
        param = nx > 1 ? static_cast<T>(nx - 1) / (x[nx - 1] - x[0]) : T(0);
        break;
      case kSearchPeak:
        param = datahint[4];
        break;
      case kSearchHybrid:
        state = nx / 2;
        break;
      default:
        break;
    }
    search = driver_search_method<T>(static_cast<DfSearchMethod>(method), param);
    generated = (hint & kGeneratedSites) != 0;
    if (generated && nlim > 0) {
      a = lim[0];
      step = nlim > 1 ? (lim[1] - a) / static_cast<T>(nlim - 1) : T(0);
    }
  }

  // The chunk's limits from pair `first` on.
  const T* chunk(int64_t first, int64_t n) {
    if (!generated) return lim + first;
    for (int64_t i = 0; i < n; ++i) limits[i] = static_cast<T>(first + i) * step + a;
    return limits;
  }
};

template <typename T>
struct DriverCall {
  const DfTask* task;
  int64_t kind;
  int64_t nx, ny;
  const T* x;
  int64_t xhint;
  T h;
  T* const* coeff;
  const T* ic;
  int64_t ictype;
  const T* const* y;  // kinds 5 and 6 only
  int64_t yhint;
  int64_t order;
  int64_t llimhint, rlimhint;
  const T* ldatahint;
  const T* rdatahint;
};

template <typename T>
int32_t call_plain(const DriverCall<T>& c, int64_t n, const T* llim, const int64_t* lcell,
                   const T* rlim, const int64_t* rcell, int64_t j, T* out, int64_t cached,
                   const int64_t* refs, const T* cache) {
  return IntegrRows<T>::plain[c.kind](
      c.nx, c.x, c.xhint, c.h, c.coeff, n, llim, lcell, rlim, rcell, c.ic, c.ictype, c.y, c.ny, j,
      c.yhint, c.order, c.llimhint, c.rlimhint, c.ldatahint, c.rdatahint, out, nullptr, nullptr,
      nullptr, nullptr, nullptr, nullptr, cached, refs[0], refs[1], refs[2], refs[3], cache);
}

// The span cache: with peak hints on both sides whose peak cells lie more than
// 3 apart, the integral of every function between the two reference points
// (from cell refs[0]'s point to that of refs[2] - 1) and one cell beyond each
// end. Returns -1001 when its storage cannot be had; *cached says whether it
// was built.
template <typename T>
int32_t build_span_cache(const DriverCall<T>& c, bool any_callback, T* frame, Workspace* block,
                         T** cache, int64_t* cached, int64_t refs[4]) {
  *cached = 0;
  const T* lh = c.ldatahint;
  const T* rh = c.rdatahint;
  if (c.nx < 6 || any_callback || lh == nullptr || rh == nullptr || !(lh[1] == T(1)) ||
      !(rh[1] == T(1)))
    return QOR_DF_STATUS_OK;
  if (c.kind == kIntegrQuadraticMidKnot || c.kind == kIntegrStepLeft ||
      c.kind == kIntegrStepRight)
    return QOR_DF_STATUS_OK;
  const T a = lh[4], b = rh[4], n = static_cast<T>(c.nx);
  if (IntegrReal<T>::kPeakCellsInPartition && !(a >= T(0) && a <= n && b >= T(0) && b <= n))
    return QOR_DF_STATUS_OK;
  if (!(std::fabs(a - b) > T(3))) return QOR_DF_STATUS_OK;
  if (c.ny > kCacheFrameFunctions) {
    block->take(2 * static_cast<uint64_t>(c.ny), sizeof(T));
    if (block->get() == nullptr) return QOR_DF_STATUS_NO_MEMORY;
    *cache = static_cast<T*>(block->get());
  } else {
    *cache = frame;
  }
  // The reference cells: the lower peak (2 for a peak not above 1) and the
  // upper one (at most nx - 2), truncated once both lie in 2 .. nx - 2.
  T lower = a < b ? a : b, upper = a < b ? b : a;
  if (!(lower > T(1))) lower = T(2);
  const T top = static_cast<T>(c.nx - 2);
  if (upper > top) upper = top;
  if (!(lower < upper)) {
    block->release();
    return QOR_DF_STATUS_OK;
  }
  const int64_t p = truncate_to_i64(lower), q1 = truncate_to_i64(upper);
  if (q1 - (p + 1) <= 2) {
    block->release();
    return QOR_DF_STATUS_OK;
  }
  refs[0] = p, refs[1] = p + 1, refs[2] = q1, refs[3] = q1 + 1;
  const bool uniform = (c.xhint & kUniformPartition) != 0;
  const auto point = [&](int64_t k) {
    return uniform ? static_cast<T>(k) * c.h + c.x[0] : c.x[k];
  };
  const T llim[3] = {point(p - 1), point(p), point(q1 - 1)};
  const T rlim[3] = {point(p), point(q1 - 1), point(q1)};
  const int64_t lcell[3] = {p, p + 1, q1};
  const int64_t rcell[3] = {p + 1, q1, q1 + 1};
  const int64_t none[4] = {0, 0, 0, 0};
  for (int64_t j = 0; j < c.ny; ++j) {
    T r[3];
    call_plain(c, 3, llim, lcell, rlim, rcell, j, r, 0, none, static_cast<const T*>(nullptr));
    (*cache)[2 * j] = r[1];
    (*cache)[2 * j + 1] = (r[0] + r[2]) + r[1];
  }
  *cached = 1;
  return QOR_DF_STATUS_OK;
}

template <typename T>
int32_t integrate_driver(const DfTask* task, int64_t kind, int64_t lmethod, int64_t rmethod,
                         int64_t layout, int64_t nlim, const T* llim, int64_t llimhint,
                         const T* rlim, int64_t rlimhint, const T* ldatahint, const T* rdatahint,
                         T* result, IntegrCallbackOf<T> lcb, void* lparams,
                         IntegrCallbackOf<T> rcb, void* rparams, IntegrCallbackOf<T> icb,
                         void* iparams, typename DfReal<T>::SearchCallback scb, void* sparams,
                         const void*) {
  DriverCall<T> c{};
  c.task = task;
  c.kind = kind;
  c.nx = task->nx;
  c.ny = task->ny;
  c.x = partition<T>(task);
  c.xhint = task->xhint;
  c.h = uniform_partition(task) ? uniform_step(c.x, c.nx) : T(0);
  c.coeff = reinterpret_cast<T* const*>(task->coeff);
  c.ic = static_cast<const T*>(task->ic);
  c.ictype = task->ictype;
  c.order = task->order;
  c.llimhint = llimhint;
  c.rlimhint = rlimhint;
  c.ldatahint = ldatahint;
  c.rdatahint = rdatahint;
  const bool any_callback = lcb != nullptr || rcb != nullptr || icb != nullptr;
  const bool all_callbacks = lcb != nullptr && rcb != nullptr && icb != nullptr;

  // Every array the kind will read must be usable for every function.
  int32_t status = QOR_DF_STATUS_OK;
  if (kind == kIntegrStepLeft || kind == kIntegrStepRight) {
    if ((status = check_values(task)) != QOR_DF_STATUS_OK) return status;
    c.y = reinterpret_cast<const T* const*>(task->y);
    c.yhint = task->yhint;
  } else if (!all_callbacks) {
    if ((status = check_coefficients(task)) != QOR_DF_STATUS_OK) return status;
  }
  if (nlim < 0) nlim = 0;

  Side<T> left(lmethod, llim, llimhint, ldatahint, nlim, c.nx, c.x, c.h);
  Side<T> right(rmethod, rlim, rlimhint, rdatahint, nlim, c.nx, c.x, c.h);

  T cache_frame[2 * kCacheFrameFunctions];
  Workspace cache_block;
  T* cache = nullptr;
  int64_t cached = 0, refs[4] = {0, 0, 0, 0};
  status = build_span_cache(c, any_callback, cache_frame, &cache_block, &cache, &cached, refs);
  if (status != QOR_DF_STATUS_OK) return status;

  // The work buffer: 129 values per function for the callback row (the
  // callbacks' scratch and 128 pairs), 128 for the plain row in layout 0.
  const int64_t per_function = any_callback ? kPairsPerCall + 1 : layout == 0 ? kPairsPerCall : 0;
  if (c.ny > INT64_MAX / (kPairsPerCall + 1)) return QOR_DF_STATUS_NO_MEMORY;
  const int64_t need = per_function * c.ny;
  T work_frame[kWorkFrame];
  Workspace work_block;
  T* work = work_frame;
  if (need > kWorkFrame) {
    work_block.take(static_cast<uint64_t>(need), sizeof(T));
    if (work_block.get() == nullptr) return QOR_DF_STATUS_NO_MEMORY;
    work = static_cast<T*>(work_block.get());
  }

  const int64_t flags = cell_format(task, 0);
  const auto locate = [&](Side<T>& side, const T* lims, int64_t n) {
    int32_t siteflags[kPairsPerCall];
    std::memset(siteflags, 0, sizeof(siteflags));
    const int32_t found = side.search(c.nx, c.x, n, lims, &side.state, side.param, side.datahint,
                                      side.cells, flags, scb, sparams, siteflags);
    if (found < 0) return found;
    for (int64_t i = 0; i < n; ++i)
      side.cells[i] = side.cells[i] < 0 ? 0 : (side.cells[i] > c.nx ? c.nx : side.cells[i]);
    return QOR_DF_STATUS_OK;
  };
  // The quasi-uniform, peak and hybrid methods give every limit its exact
  // cell and keep no state: a right limit in (or next to) its left limit's
  // cell takes that cell, and only the others are searched.
  const bool from_left = rmethod == kSearchQuasiUniform || rmethod == kSearchPeak ||
                         rmethod == kSearchHybrid;
  const auto locate_right = [&](const T* lims, int64_t n) {
    if (!from_left) return locate(right, lims, n);
    int64_t open[kPairsPerCall], m = 0;
    T sites[kPairsPerCall];
    for (int64_t i = 0; i < n; ++i) {
      const int64_t near = cell_near(c.x, c.nx, left.cells[i], lims[i]);
      right.cells[i] = near;
      if (near < 0) open[m] = i, sites[m++] = lims[i];
    }
    if (m == 0) return QOR_DF_STATUS_OK;
    int64_t found[kPairsPerCall];
    int32_t siteflags[kPairsPerCall];
    std::memset(siteflags, 0, sizeof(siteflags));
    const int32_t searched = right.search(c.nx, c.x, m, sites, &right.state, right.param,
                                          right.datahint, found, flags, scb, sparams, siteflags);
    if (searched < 0) return searched;
    for (int64_t k = 0; k < m; ++k)
      right.cells[open[k]] = found[k] < 0 ? 0 : (found[k] > c.nx ? c.nx : found[k]);
    return QOR_DF_STATUS_OK;
  };

  for (int64_t first = 0; first < nlim; first += kPairsPerCall) {
    const int64_t n = nlim - first < kPairsPerCall ? nlim - first : kPairsPerCall;
    const T* lims_l = left.chunk(first, n);
    const T* lims_r = right.chunk(first, n);
    if ((status = locate(left, lims_l, n)) < 0) return status;
    if ((status = locate_right(lims_r, n)) < 0) return status;
    if (any_callback) {
      status = IntegrRows<T>::callback[kind](
          c.nx, c.x, c.xhint, c.h, c.coeff, n, lims_l, left.cells, lims_r, right.cells, c.ic,
          c.ictype, c.y, c.ny, c.yhint, c.order, ldatahint, rdatahint, work, lcb, lparams, rcb,
          rparams, icb, iparams, static_cast<int64_t>(static_cast<int32_t>(task->intwidth)));
      if (status < 0) return status;
      const T* values = work + c.ny;
      for (int64_t i = 0; i < n; ++i)
        for (int64_t j = 0; j < c.ny; ++j) {
          const T v = values[i * c.ny + j];
          if (layout == 0)
            result[(first + i) * c.ny + j] = v;
          else
            result[j * nlim + first + i] = v;
        }
      continue;
    }
    for (int64_t j = 0; j < c.ny; ++j) {
      T* out = layout == 1 ? result + j * nlim + first : work;
      status = call_plain(c, n, lims_l, left.cells, lims_r, right.cells, j, out, cached, refs,
                          static_cast<const T*>(cache));
      if (status < 0) return status;
      if (layout == 0)
        for (int64_t i = 0; i < n; ++i) result[(first + i) * c.ny + j] = work[i];
    }
  }
  return status;
}

template <typename T>
int32_t integrate(const DfTask* task, int64_t nlim, const T* llim, int64_t llimhint, const T* rlim,
                  int64_t rlimhint, const T* ldatahint, const T* rdatahint, T* result,
                  int64_t resulthint, IntegrCallbackOf<T> lcb, void* lparams,
                  IntegrCallbackOf<T> rcb, void* rparams, IntegrCallbackOf<T> icb, void* iparams,
                  typename DfReal<T>::SearchCallback scb, void* sparams, const void* reserved) {
  if (task == nullptr) return QOR_DF_STATUS_NULL_TASK;
  DfIntegrKind kind;
  int32_t status = spline_kind(task->order, task->type,
                               lcb != nullptr && icb != nullptr && rcb != nullptr, false, &kind);
  if (status != QOR_DF_STATUS_OK) return status;
  DfSearchMethod lmethod, rmethod;
  status = select_search_method(task->xhint, task->nx, llimhint, ldatahint, scb != nullptr,
                                &lmethod);
  if (status != QOR_DF_STATUS_OK) return status;
  status = select_search_method(task->xhint, task->nx, rlimhint, rdatahint, scb != nullptr,
                                &rmethod);
  if (status != QOR_DF_STATUS_OK) return status;
  int64_t layout;
  if (resulthint == 0 || resulthint == 0x20)
    layout = 0;
  else if (resulthint == 0x10 || resulthint == 0x80)
    layout = 1;
  else
    return QOR_DF_STATUS_BAD_INTEGRAL_RESULT_HINT;
  if (scb == nullptr && !partition_ends_ascend<T>(task)) return QOR_DF_STATUS_BAD_X;
  return integrate_driver<T>(task, kind, lmethod, rmethod, layout, nlim, llim, llimhint, rlim,
                             rlimhint, ldatahint, rdatahint, result, lcb, lparams, rcb, rparams,
                             icb, iparams, scb, sparams, reserved);
}

}  // namespace

template <typename T>
int32_t integration_entry(QOR_DF_ENTRY_PARAMS(INTEGRATION, T)) {
  return integrate<T>(task, nlim, llim, llimhint, rlim, rlimhint, ldatahint, rdatahint, result,
                      resulthint, left, left_params, right, right_params, integration,
                      integration_params, search, search_params, reserved);
}
QOR_DF_ENTRY_INSTANCES(INTEGRATION, integration_entry)

}  // namespace qor_df
