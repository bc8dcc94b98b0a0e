// The evaluation-kernel contract shared by the interpolation drivers and the
// kernels of every spline kind, in both precisions.
//
// A kernel evaluates one block of at most 2048 sites whose cells are known.
// The plain row evaluates function f into result[i*nder + k]; the callback row
// hands each site to the callback of its region (left of x[0]; at or right of
// the right end; inside, NaN included) or, where that callback is null,
// evaluates every function into result[(f*n + i)*nder + k], and copies what a
// callback wrote for function 0 to the slot of every other function. The
// caller zeroes the result area first; a kernel writes only the orders its
// kind has, packed in increasing order, at most nder values per site.
#pragma once

#include <cstdint>

#include "datafit/df_internal.h"

namespace qor_df {

// Values a callback may write when no value is asked for (the value and the
// first three derivatives); they land in a scratch slot and are dropped.
inline constexpr int kInterpCallbackScratch = 4;

// The evaluation kind, the index of the kernel rows (datafit/kinds.def).
enum DfEvalKind : int64_t {
#define QOR_DF_KIND(Name) kEval##Name,
#define QOR_DF_LOOKUP_KIND(Name) kEval##Name,
#include "datafit/kinds.def"
  kEvalKinds
};

template <typename T>
using InterpCallbackOf = typename DfReal<T>::InterpCallback;

// DfInterpKernel (double) and DfsInterpKernel (single): 28 arguments; plain
// kernels do not read the last six.
template <typename T>
using DfInterpKernelT = int32_t (*)(int64_t nx, const T* x, int64_t xhint, T step, const T* ic,
                                    int64_t ictype, int64_t n, const T* site, const T* const* y,
                                    int64_t ny, int64_t f, int64_t yhint, int64_t order,
                                    T* const* coeff, const void* cell, int64_t cellflags, T* result,
                                    int64_t reserved, int64_t ndorder, const void* dorder,
                                    int64_t nder, const int64_t* dflags, InterpCallbackOf<T> lcb,
                                    void* lparams, InterpCallbackOf<T> rcb, void* rparams,
                                    InterpCallbackOf<T> icb, void* iparams);
using DfInterpKernel = DfInterpKernelT<double>;
using DfsInterpKernel = DfInterpKernelT<float>;

// The arguments of one kernel call as a record.
template <typename T>
struct KernelArgs {
  int64_t nx;
  const T* x;
  int64_t xhint;
  T step;
  const T* ic;
  int64_t ictype;
  int64_t n;
  const T* site;
  const T* const* y;
  int64_t ny;
  int64_t f;
  int64_t yhint;
  int64_t order;
  T* const* coeff;
  const void* cell;
  int64_t cellflags;
  T* result;
  int64_t ndorder;
  const void* dorder;
  int64_t nder;
  const int64_t* dflags;
  InterpCallbackOf<T> lcb;
  void* lparams;
  InterpCallbackOf<T> rcb;
  void* rparams;
  InterpCallbackOf<T> icb;
  void* iparams;

  bool uniform() const { return (xhint & kUniformPartition) != 0; }
  // The search cell of site i, clamped to 0 .. nx: a user's search callback
  // may deliver any value.
  int64_t cell_of(int64_t i) const {
    int64_t c = read_cell(cell, cells_are_32bit(cellflags), i);
    return c < 0 ? 0 : (c > nx ? nx : c);
  }
  // Partition point k, computed from the step on a uniform partition.
  T point(int64_t k) const { return uniform() ? x[0] + static_cast<T>(k) * step : x[k]; }
  // Entry q of the caller's derivative-order array.
  int64_t dorder_at(int64_t q) const { return read_cell(dorder, (cellflags & 1) == 0, q); }
  // The two requests with fast paths.
  bool values_only() const { return nder == 1 && dflags[0] != 0; }
  bool values_and_slopes() const { return nder == 2 && dflags[0] != 0 && dflags[1] != 0; }
  // Function f's value at point k.
  T value_at(int64_t fn, int64_t k) const {
    return function_value(y, ny, yhint == kPointMajor, fn, k);
  }
};

// The row index of a polynomial kind from a (clamped) cell: 0 for cells 0 and
// 1, c - 1 inside, nx - 2 for cell nx.
inline int64_t row_of(int64_t c, int64_t nx) { return (c >= 1 ? c - 1 : 0) - (c > nx - 1 ? 1 : 0); }

// The regions of the callback row.
enum class Region { kLeft, kRight, kInterior };
template <typename T>
inline Region region_of(const KernelArgs<T>& a, T s) {
  if (s < a.x[0]) return Region::kLeft;
  if (s >= (a.uniform() ? a.x[1] : a.x[a.nx - 1])) return Region::kRight;
  return Region::kInterior;
}
template <typename T>
inline InterpCallbackOf<T> callback_of(const KernelArgs<T>& a, Region r, void** params) {
  switch (r) {
    case Region::kLeft:
      *params = a.lparams;
      return a.lcb;
    case Region::kRight:
      *params = a.rparams;
      return a.rcb;
    default:
      *params = a.iparams;
      return a.icb;
  }
}

// One site's callback: called with the site's index and its slot in the block
// of function 0; what it wrote goes to the same slot of every other function.
// With no value asked for the site has no slot (the result array may be
// empty), so the callback gets a scratch slot whose contents are dropped.
// Returns the callback's result.
template <typename T>
inline int32_t site_callback(const KernelArgs<T>& a, InterpCallbackOf<T> cb, void* params,
                             int64_t i, int64_t index) {
  T scratch[kInterpCallbackScratch] = {};
  T* slot = a.nder > 0 ? a.result + i * a.nder : scratch;
  const int32_t r = call_interp_callback(cb, index, a.site[i], slot, params);
  if (r >= 0)
    for (int64_t fn = 1; fn < a.ny; ++fn)
      for (int64_t k = 0; k < a.nder; ++k) a.result[(fn * a.n + i) * a.nder + k] = slot[k];
  return r;
}
// The status a callback kernel keeps after a non-negative callback result.
template <typename T>
inline int32_t callback_status(int32_t kept, int32_t result) {
  return DfReal<T>::kCallbackResultIsStatus ? result : kept;
}

// The callback row's walk over the sites [first, first + n): a site whose
// region has a callback goes to it with the index index_of(i); any other
// site is evaluated by evaluate(i), 0 or a negative status. The first
// negative result ends the walk and is returned; *status keeps what the
// callbacks leave (their last result in single precision, else 0).
template <typename T, typename IndexOf, typename Evaluate>
inline int32_t callback_sites(const KernelArgs<T>& a, int64_t first, int64_t n, int32_t* status,
                              IndexOf index_of, Evaluate evaluate) {
  for (int64_t i = first; i < first + n; ++i) {
    void* params = nullptr;
    const auto cb = callback_of(a, region_of(a, a.site[i]), &params);
    if (cb != nullptr) {
      const int32_t r = site_callback(a, cb, params, i, index_of(i));
      if (r < 0) return r;
      *status = callback_status<T>(*status, r);
      continue;
    }
    const int32_t e = evaluate(i);
    if (e < 0) return e;
  }
  return QOR_DF_STATUS_OK;
}

// Per-call tables of the kernels: row indices and left ends of up to 2048 sites.
inline constexpr int64_t kKernelSites = 2048;

// The kernels' walk over the sites in batches of up to kKernelSites:
// locate(first, n, site) fills the kernel's tables for the batch
// [first, first + n) (site = a.site + first); then the plain row evaluates it
// with plain(first, n, site), the callback row site by site through
// callback_sites, index_of(i, j) and evaluate(i, j) given the site i and its
// place j = i - first in the batch. Returns the callback row's status, or its
// first negative result.
template <bool Callback, typename T, typename Locate, typename Plain, typename IndexOf, typename Evaluate>
inline int32_t site_batches(const KernelArgs<T>& a, Locate&& locate, Plain&& plain, IndexOf&& index_of,
                            Evaluate&& evaluate) {
  int32_t status = QOR_DF_STATUS_OK;
  for (int64_t first = 0; first < a.n; first += kKernelSites) {
    const int64_t n = a.n - first < kKernelSites ? a.n - first : kKernelSites;
    const T* site = a.site + first;
    locate(first, n, site);
    if constexpr (Callback) {
      const int32_t failed = callback_sites(
          a, first, n, &status, [&](int64_t i) { return index_of(i, i - first); },
          [&](int64_t i) { return evaluate(i, i - first); });
      if (failed < 0) return failed;
    } else {
      plain(first, n, site);
    }
  }
  return status;
}

// The two kernel rows of each precision, plain and with the user's
// interpolation callbacks, indexed by DfEvalKind (rows.cpp).
template <typename T>
struct InterpRows {
  static const DfInterpKernelT<T> plain[kEvalKinds];
  static const DfInterpKernelT<T> callback[kEvalKinds];
};
template <typename T>
inline const DfInterpKernelT<T>* kernel_row(bool callbacks) {
  return callbacks ? InterpRows<T>::callback : InterpRows<T>::plain;
}

// Defines one kernel of the contract, of precision Real, as the record form
// `body`; within body, T is the precision and Callback whether the kernel is
// the callback row's.
#define QOR_DF_INTERP_KERNEL(name, Real, with_callbacks, body)                                     \
  int32_t name(int64_t nx, const Real* x, int64_t xhint, Real step, const Real* ic,               \
               int64_t ictype, int64_t n, const Real* site, const Real* const* y, int64_t ny,     \
               int64_t f, int64_t yhint, int64_t order, Real* const* coeff, const void* cell,     \
               int64_t cellflags, Real* result, int64_t, int64_t ndorder, const void* dorder,     \
               int64_t nder, const int64_t* dflags, InterpCallbackOf<Real> lcb, void* lparams,    \
               InterpCallbackOf<Real> rcb, void* rparams, InterpCallbackOf<Real> icb,             \
               void* iparams) {                                                                   \
    using T = Real;                                                                               \
    [[maybe_unused]] constexpr bool Callback = with_callbacks;                                    \
    const KernelArgs<T> args{nx,   x,         xhint,  step,    ic,     ictype, n,                 \
                             site, y,         ny,     f,       yhint,  order,  coeff,             \
                             cell, cellflags, result, ndorder, dorder, nder,   dflags,            \
                             lcb,  lparams,   rcb,    rparams, icb,    iparams};                  \
    return body(args);                                                                            \
  }
// The four kernels of the row `Name` of datafit/kinds.def: both precisions,
// plain and with callbacks.
#define QOR_DF_INTERP_KERNELS(Name, body)                              \
  QOR_DF_INTERP_KERNEL(dInterpolate##Name, double, false, body)        \
  QOR_DF_INTERP_KERNEL(dInterpolate##Name##Callback, double, true, body) \
  QOR_DF_INTERP_KERNEL(sInterpolate##Name, float, false, body)         \
  QOR_DF_INTERP_KERNEL(sInterpolate##Name##Callback, float, true, body)

// The kernels of every row, declared.
#define QOR_DF_INTERP_KERNEL_DECL(name, T)                                                  \
  int32_t name(int64_t, const T*, int64_t, T, const T*, int64_t, int64_t, const T*,         \
               const T* const*, int64_t, int64_t, int64_t, int64_t, T* const*, const void*, \
               int64_t, T*, int64_t, int64_t, const void*, int64_t, const int64_t*,         \
               InterpCallbackOf<T>, void*, InterpCallbackOf<T>, void*, InterpCallbackOf<T>, \
               void*);
#define QOR_DF_KIND(Name)                                      \
  QOR_DF_INTERP_KERNEL_DECL(dInterpolate##Name, double)          \
  QOR_DF_INTERP_KERNEL_DECL(dInterpolate##Name##Callback, double) \
  QOR_DF_INTERP_KERNEL_DECL(sInterpolate##Name, float)           \
  QOR_DF_INTERP_KERNEL_DECL(sInterpolate##Name##Callback, float)
#define QOR_DF_LOOKUP_KIND(Name) QOR_DF_KIND(Name)
#include "datafit/kinds.def"
#undef QOR_DF_INTERP_KERNEL_DECL

}  // namespace qor_df
